// The layout shared by the Help and Credits windows: one HTML window
// filling the dialog with a 5-pixel border. Escape and Ctrl+W close them.
#pragma once

#include <wx/dialog.h>
#include <wx/html/htmlwin.h>

class HtmlPageDlg : public wxDialog {
public:
    HtmlPageDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);

    wxHtmlWindow* GetHtmlWindow() const { return htmlWindow; }

protected:
    wxHtmlWindow* htmlWindow = nullptr;

private:
    // Links to web pages open in the desktop's browser; the HTML window
    // itself only shows local pages.
    void OnLinkClicked(wxHtmlLinkEvent& event);
    void OnCharHook(wxKeyEvent& event);
};
