// The "About Sidora..." box: name, version and licence, and the credits.
#pragma once

#include "ui/dialogs/AboutDlg.h"

class AboutDialog : public AboutDlg {
public:
    explicit AboutDialog(wxWindow* parent);

private:
    void OnCredits(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnInitDialog(wxInitDialogEvent& event);

    wxDECLARE_EVENT_TABLE();
};
