/*
 * Passes its arguments on to HtmlPageDlg, which builds the whole window.
 */
#include "ui/dialogs/HelpDlg.h"

HelpDlg::HelpDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                 const wxSize& size, long style)
    : HtmlPageDlg(parent, id, title, pos, size, style)
{
}
