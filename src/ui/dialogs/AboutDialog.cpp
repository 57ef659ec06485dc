/*
 * Fills the labels that the layout class created and handles the box's buttons and keys. The
 * credits open as a nested modal dialog, so this box stays open beneath them. The OK button ends
 * the modal loop directly, whereas Ctrl+W goes through Close.
 */
#include "ui/dialogs/AboutDialog.h"

#include "ui/dialogs/CloseKey.h"
#include "ui/dialogs/CreditsDlg.h"

// clang-format off
wxBEGIN_EVENT_TABLE(AboutDialog, AboutDlg)
    EVT_BUTTON(kCreditsButtonId, AboutDialog::OnCredits)
    EVT_BUTTON(wxID_OK, AboutDialog::OnOK)
    EVT_CHAR_HOOK(AboutDialog::OnCharHook)
    EVT_INIT_DIALOG(AboutDialog::OnInitDialog)
wxEND_EVENT_TABLE()
// clang-format on

AboutDialog::AboutDialog(wxWindow* parent) : AboutDlg(parent)
{
    nameLabel->SetLabel("Sidora");
    versionLabel->SetLabel("Version " SIDORA_VERSION);
    noticeLabel->SetLabel(
        "Finds the visual differences between two sets of PDF documents, page by page.\n\n"
        "Sidora is free software: you can redistribute it and/or modify it under the terms "
        "of the GNU General Public License as published by the Free Software Foundation, "
        "either version 3 of the License, or (at your option) any later version.\n"
        "It comes with ABSOLUTELY NO WARRANTY.");
    // Wrapping breaks the text already set into lines of at most 460 pixels, so it must follow
    // SetLabel; Layout then makes room for the taller label.
    noticeLabel->Wrap(460);
    Layout();
}

void AboutDialog::OnInitDialog(wxInitDialogEvent& event)
{
    event.Skip();
    // "Credits..." comes first in the tab order and would take the focus,
    // and with it Enter; Enter is meant to close the box.
    okButton->SetFocus();
}

void AboutDialog::OnCredits(wxCommandEvent&)
{
    CreditsDlg credits(this);
    credits.CentreOnParent(wxBOTH);
    credits.ShowModal();
}

void AboutDialog::OnOK(wxCommandEvent&)
{
    // Valid only while the box is shown with ShowModal, which then returns 0.
    EndModal(0);
}

void AboutDialog::OnCharHook(wxKeyEvent& event)
{
    // Other keys must be skipped, or the focused control would never receive them.
    if (IsCloseWindowKey(event))
        Close();
    else
        event.Skip();
}
