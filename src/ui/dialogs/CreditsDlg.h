// The "Credits" window, opened from the About box: the libraries Sidora is
// built on and their licences, and a "Close" button.
#pragma once

#include "ui/dialogs/HtmlPageDlg.h"

class wxButton;

class CreditsDlg : public HtmlPageDlg {
public:
    CreditsDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Credits",
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(406, 336),
               long style = wxDEFAULT_DIALOG_STYLE);

    wxButton* GetCloseButton() const { return closeButton; }

private:
    wxButton* closeButton = nullptr;
};
