#include "viewer/ViewerDlg.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/wrapsizer.h>

namespace {
constexpr int kBorder = 5;
constexpr int kLowerSashDistance = 105;
}  // namespace

ViewerDlg::ViewerDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    SetSizeHints(wxSize(500, 500), wxDefaultSize);

    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->SetMinSize(wxSize(500, 400));

    splitter = new wxSplitterWindow(this, kSplitterId, wxDefaultPosition, wxDefaultSize,
                                    wxSP_3D | wxSP_BORDER | wxSP_NO_XP_THEME, "splitter");
    splitter->SetSashGravity(0.5);
    splitter->SetMinimumPaneSize(130);
    splitter->Bind(wxEVT_IDLE, &ViewerDlg::OnSplitterIdle, this);
    splitter->Bind(wxEVT_SIZE, &ViewerDlg::OnSplitterResized, this);

    // Upper pane: two equal columns of a detail pane over a page pane over
    // a label.
    upperPanel =
        new wxPanel(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* leftColumn = new wxBoxSizer(wxVERTICAL);
    auto* rightColumn = new wxBoxSizer(wxVERTICAL);

    overviewPane = new CustomScrWnd_1(upperPanel);
    leftPagePane = new CustomScrWnd_3(upperPanel);
    // A long path is shortened in its middle, so that the file name and the
    // page number at its end stay in view in a narrow window.
    leftLabel =
        new wxStaticText(upperPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE, "MyLabel");
    leftLabel->Wrap(-1);
    leftLabel->SetMinSize(wxSize(20, -1));
    diffDetailPane = new CustomScrWnd_2(upperPanel);
    rightPagePane = new CustomScrWnd_3(upperPanel);
    rightLabel =
        new wxStaticText(upperPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE, "MyLabel");
    rightLabel->Wrap(-1);
    rightLabel->SetMinSize(wxSize(20, -1));

    leftColumn->Add(overviewPane, 1, wxEXPAND | wxALL, kBorder);
    leftColumn->Add(leftPagePane, 1, wxEXPAND | wxALL, kBorder);
    leftColumn->Add(leftLabel, 0, wxEXPAND | wxALL, kBorder);
    rightColumn->Add(diffDetailPane, 1, wxEXPAND | wxALL, kBorder);
    rightColumn->Add(rightPagePane, 1, wxEXPAND | wxALL, kBorder);
    rightColumn->Add(rightLabel, 0, wxEXPAND | wxALL, kBorder);
    columns->Add(leftColumn, 1, wxEXPAND, 0);
    columns->Add(rightColumn, 1, wxEXPAND, 0);
    upperPanel->SetSizer(columns);

    // Lower pane: the button row over the page list.
    lowerPanel =
        new wxPanel(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* lowerSizer = new wxBoxSizer(wxVERTICAL);
    lowerSizer->SetMinSize(wxSize(500, 100));
    // The controls flow in groups over as many lines as the width needs, so
    // that every one stays visible in a narrow window (800 pixels).
    controlRows = new wxWrapSizer(wxHORIZONTAL, wxREMOVE_LEADING_SPACES);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* changeButtons = new wxBoxSizer(wxHORIZONTAL);
    previousButton = new wxButton(lowerPanel, kPreviousId, "Previous");
    previousButton->Enable(false);
    nextButton = new wxButton(lowerPanel, kNextId, "Next");
    nextButton->Enable(false);
    openButton = new wxButton(lowerPanel, kOpenInAcrobatId, "Open in Acrobat...");
    recompareButton = new wxButton(lowerPanel, kRecompareId, "Recompare...");
    // Alt with the underlined letter presses them; the flip of the left
    // page pane still answers every key, Alt included.
    previousChangeButton = new wxButton(lowerPanel, kPreviousChangeId, "&Previous change");
    previousChangeButton->Enable(false);
    nextChangeButton = new wxButton(lowerPanel, kNextChangeId, "&Next change");
    nextChangeButton->Enable(false);
    exportButton = new wxButton(lowerPanel, kExportReportId, "Export report...");
    for (wxButton* button : {previousButton, nextButton, openButton, recompareButton})
        buttons->Add(button, 0, wxALL, kBorder);
    for (wxButton* button : {previousChangeButton, nextChangeButton, exportButton})
        changeButtons->Add(button, 0, wxALL, kBorder);
    controlRows->Add(buttons, 0, wxRIGHT, 3 * kBorder);
    controlRows->Add(changeButtons, 0, wxRIGHT, 3 * kBorder);

    // Then the review mark of the page, and the masks.
    reviewControls = new wxBoxSizer(wxHORIZONTAL);
    reviewedBox = new wxCheckBox(lowerPanel, kReviewedId, "&Reviewed");
    reviewedBox->Enable(false);
    nextUnreviewedButton = new wxButton(lowerPanel, kNextUnreviewedId, "Next &unreviewed");
    nextUnreviewedButton->Enable(false);
    reviewControls->Add(reviewedBox, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    reviewControls->Add(nextUnreviewedButton, 0, wxALL, kBorder);
    controlRows->Add(reviewControls, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3 * kBorder);

    maskControls = new wxBoxSizer(wxHORIZONTAL);
    masksButton = new wxToggleButton(lowerPanel, kMasksModeId, "&Masks");
    masksButton->SetToolTip("Draw rectangles on the overview in which differences are ignored");
    maskScopeChoice = new wxChoice(lowerPanel, kMaskScopeId);
    maskScopeChoice->Append(kMaskThisPage);
    maskScopeChoice->Append(kMaskEveryPage);
    maskScopeChoice->SetSelection(0);
    deleteMaskButton = new wxButton(lowerPanel, kDeleteMaskId, "Delete mask");
    applyMasksButton = new wxButton(lowerPanel, kApplyMasksId, "Apply");
    applyMasksButton->SetToolTip("Compare the project again with these masks");
    masksStatus = new wxStaticText(lowerPanel, wxID_ANY, wxEmptyString);
    masksStatus->SetForegroundColour(*wxRED);
    maskScopeChoice->Enable(false);
    deleteMaskButton->Enable(false);
    applyMasksButton->Enable(false);
    maskControls->Add(masksButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    maskControls->Add(maskScopeChoice, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    maskControls->Add(deleteMaskButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    maskControls->Add(applyMasksButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    maskControls->Add(masksStatus, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    controlRows->Add(maskControls, 0, wxALIGN_CENTER_VERTICAL, 0);
    lowerSizer->Add(controlRows, 0, wxEXPAND, 0);
    changeWords =
        new wxStaticText(lowerPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE, "changeWords");
    // One line high even while empty: the label does not resize itself.
    changeWords->SetMinSize(wxSize(-1, changeWords->GetCharHeight() + 2));
    lowerSizer->Add(changeWords, 0, wxEXPAND | wxLEFT | wxRIGHT, kBorder);

    listCtrl = new MyListCtrl(lowerPanel, kPageListId, wxDefaultPosition, wxDefaultSize,
                              wxLC_REPORT | wxLC_SINGLE_SEL, "listCtrl");
    lowerSizer->Add(listCtrl, 1, wxEXPAND | wxALL, kBorder);
    lowerPanel->SetSizer(lowerSizer);

    splitter->SplitHorizontally(upperPanel, lowerPanel);
    mainSizer->Add(splitter, 1, wxEXPAND, 0);
    SetSizer(mainSizer);
    Layout();
    Centre(wxBOTH);
}

ViewerDlg::~ViewerDlg() = default;

void ViewerDlg::PlaceSashAboveBottom(int distance)
{
    const int height = splitter->GetClientSize().y;
    const int lowerMinimum = splitter->GetMinimumPaneSize() + splitter->GetSashSize();
    const int position = height - std::max(distance, lowerMinimum);
    if (position < splitter->GetMinimumPaneSize())
        return;  // too small for both panes yet; the splitter keeps its sash
    splitter->SetSashPosition(position);
}

int ViewerDlg::LowerPaneHeightWanted()
{
    // The control lines as they wrap at the present width, and room for
    // several rows of the page list: at least four, and up to about a third
    // of the height on a large screen.
    lowerPanel->Layout();
    const int controls = controlRows->GetSize().y;
    const int row = listCtrl->GetCharHeight() + 10;
    const int height = splitter->GetClientSize().y;
    return std::max(
        {LowerPaneHeightNeeded(), std::min(controls + 13 * row + 2 * kBorder, height * 35 / 100)});
}

int ViewerDlg::LowerPaneHeightNeeded()
{
    lowerPanel->Layout();
    const int controls = controlRows->GetSize().y;
    const int row = listCtrl->GetCharHeight() + 10;
    return std::max(kLowerSashDistance, controls + 5 * row + 2 * kBorder);
}

void ViewerDlg::OnSplitterResized(wxSizeEvent& event)
{
    event.Skip();
    // Once the splitter has shared out the new size.
    CallAfter([this] {
        if (splitter->IsSplit() && lowerPanel->GetSize().y < LowerPaneHeightNeeded())
            PlaceSashAboveBottom(LowerPaneHeightWanted());
    });
}

void ViewerDlg::OnSplitterIdle(wxIdleEvent& event)
{
    PlaceSashAboveBottom(LowerPaneHeightWanted());
    splitter->Unbind(wxEVT_IDLE, &ViewerDlg::OnSplitterIdle, this);
    event.Skip();
}
