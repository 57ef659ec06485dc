// Layout of the Help window.
#pragma once

#include "ui/dialogs/HtmlPageDlg.h"

// Adds only defaults to HtmlPageDlg: a title, a size and a style that lets the window be resized
// and maximised.
class HelpDlg : public HtmlPageDlg {
public:
    HelpDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Help",
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(511, 430),
            long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX |
                         wxRESIZE_BORDER);
};
