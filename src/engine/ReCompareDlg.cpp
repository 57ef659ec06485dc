/*
 * Builds the dialog's controls once, as its child windows, and stacks them in one vertical sizer.
 * No events are handled here: ReCompareDialog derives from this class and ties its handlers to the
 * ids given to the switch, slider and value box.
 */
#include "engine/ReCompareDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>

namespace {
constexpr int kBorder = 5;
}  // namespace

ReCompareDlg::ReCompareDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    auto* column = new wxBoxSizer(wxVERTICAL);

    preview = new CustomScrWnd_4(this);
    column->Add(preview, 1, wxEXPAND | wxALL, kBorder);

    auto* switchRow = new wxBoxSizer(wxHORIZONTAL);
    reduceErrorsBox = new wxCheckBox(this, kReduceErrorsBoxId, "Reduce errors");
    switchRow->Add(reduceErrorsBox, 0, wxALL, kBorder);
    column->Add(switchRow, 0, wxEXPAND, 0);

    auto* thresholdRow = new wxBoxSizer(wxHORIZONTAL);
    thresholdLabel = new wxStaticText(this, wxID_ANY, "Threshold");
    thresholdRow->Add(thresholdLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // The 50 is only a starting value: ReCompareDialog's constructor sets the stored threshold,
    // then copies the slider's value into the box.
    thresholdSlider = new wxSlider(this, kThresholdSliderId, 50, 0, 100, wxDefaultPosition,
                                   wxSize(200, -1), wxSL_HORIZONTAL);
    thresholdRow->Add(thresholdSlider, 0, wxALL, kBorder);
    thresholdText =
        new wxTextCtrl(this, kThresholdTextId, wxEmptyString, wxDefaultPosition, wxSize(40, -1));
    // 40 pixels, or as wide as three digits need where the platform's text
    // fields have wide margins (GTK), so that "100" is never cut.
    const int digitsWidth = thresholdText->GetSizeFromTextSize(GetTextExtent("1000")).x;
    // A measured width of 52 gives 52, one of 31 gives 40; -1 leaves the height to the control.
    thresholdText->SetMinSize(wxSize(std::max(40, digitsWidth), -1));
    thresholdRow->Add(thresholdText, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    column->Add(thresholdRow, 0, wxEXPAND, 0);

    // The preview takes the spare height; the button row stays at the bottom.
    auto* buttons = new wxStdDialogButtonSizer();
    okButton = new wxButton(this, wxID_OK);
    cancelButton = new wxButton(this, wxID_CANCEL);
    buttons->AddButton(okButton);
    buttons->AddButton(cancelButton);
    // Must follow both AddButton calls, since it lays out the buttons added so far in the
    // platform's order.
    buttons->Realize();
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    column->Add(5, 5, 0, wxALL, kBorder);

    // The dialog now owns the column and its nested sizers.
    SetSizer(column);
    Layout();
    // Centring overrides the position passed as `pos`.
    Centre(wxBOTH);
}

ReCompareDlg::~ReCompareDlg() = default;
