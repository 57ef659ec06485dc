/*
 * Builds a dialog around one HTML window and handles its links and closing keys. The constructor
 * binds both handlers: links on the HTML window, and the key hook on the dialog, so that it sees a
 * key before the focused child does.
 */
#include "ui/dialogs/HtmlPageDlg.h"

#include <wx/sizer.h>
#include <wx/utils.h>

#include "ui/dialogs/CloseKey.h"

HtmlPageDlg::HtmlPageDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    htmlWindow = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxHW_SCROLLBAR_AUTO, "htmlWindow");
    // Proportion 1 with wxEXPAND makes the page follow the dialog's size in both directions.
    sizer->Add(htmlWindow, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
    Layout();
    htmlWindow->Bind(wxEVT_HTML_LINK_CLICKED, &HtmlPageDlg::OnLinkClicked, this);
    Bind(wxEVT_CHAR_HOOK, &HtmlPageDlg::OnCharHook, this);
}

void HtmlPageDlg::OnCharHook(wxKeyEvent& event)
{
    // These windows have no button that Escape could press.
    if (IsCloseWindowKey(event) ||
        (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE))
        Close();
    else
        event.Skip();
}

void HtmlPageDlg::OnLinkClicked(wxHtmlLinkEvent& event)
{
    const wxString href = event.GetLinkInfo().GetHref();
    // Other links, such as an anchor within the manual, are skipped so that the HTML window loads
    // them itself.
    if (href.StartsWith("http://") || href.StartsWith("https://"))
        wxLaunchDefaultBrowser(href);
    else
        event.Skip();
}
