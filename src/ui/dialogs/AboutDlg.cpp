/*
 * Creates the controls of the About box and arranges them in nested sizers, leaving the name,
 * version and notice labels empty for the derived class to fill. The group of labels takes the
 * spare height, while the separator and the button row below it keep their own.
 */
#include "ui/dialogs/AboutDlg.h"

#include <wx/sizer.h>

AboutDlg::AboutDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    // Sets only a minimum size; wxDefaultSize leaves the maximum open.
    SetSizeHints(wxSize(510, 310), wxDefaultSize);
    auto* top = new wxBoxSizer(wxVERTICAL);

    // Created before the labels because they are its children, not the dialog's.
    groupBox = new wxStaticBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                               "groupBox");
    auto* group = new wxStaticBoxSizer(groupBox, wxVERTICAL);
    nameLabel = new wxStaticText(groupBox, kAboutNameId, wxEmptyString);
    nameLabel->SetFont(wxFont(wxFontInfo(14).Family(wxFONTFAMILY_SWISS).FaceName("Arial").Bold()));
    group->Add(nameLabel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    versionLabel = new wxStaticText(groupBox, kAboutVersionId, wxEmptyString);
    versionLabel->SetFont(wxFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS).FaceName("Arial")));
    group->Add(versionLabel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    noticeLabel = new wxStaticText(groupBox, kAboutNoticeId, wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, wxALIGN_CENTER_HORIZONTAL);
    // Proportion 1 gives the notice the height that the two labels above it leave over.
    group->Add(noticeLabel, 1, wxALL | wxEXPAND, 5);
    top->Add(group, 1, wxALL | wxEXPAND, 5);

    separator = new wxStaticLine(this, wxID_ANY);
    top->Add(separator, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    creditsButton = new wxButton(this, kCreditsButtonId, "Credits...");
    buttons->Add(creditsButton, 0, wxALL, 5);
    // Takes up the spare width, which keeps the credits button at the left edge and OK at the
    // right.
    buttons->AddStretchSpacer();
    okButton = new wxButton(this, wxID_OK);
    okButton->SetDefault();
    buttons->Add(okButton, 0, wxALL, 5);
    top->Add(buttons, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
}
