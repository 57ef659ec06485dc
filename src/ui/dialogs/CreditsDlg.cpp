/*
 * Turns a constant table of libraries into one HTML page and shows it in the HTML window inherited
 * from HtmlPageDlg. The constructor relies on the base constructor having already created that
 * window and the sizer, to which it adds a close button. Escape, Ctrl+W and the button all end in
 * the same handler.
 */
#include "ui/dialogs/CreditsDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/version.h>

namespace {

// One paragraph of the page. The texts go into the HTML unescaped, so they must not contain markup
// characters such as "<" or "&".
struct Credit {
    const char* name;
    const char* role;
    const char* licence;
    // Must not be null, since its first character is read; an empty string gives a paragraph
    // without a link.
    const char* site;
};

constexpr Credit kCredits[] = {
    {"wxWidgets", "the windows, images and HTML help of the program",
     "wxWindows Library Licence, version 3.1", "https://www.wxwidgets.org"},
    {"GTK", "the desktop toolkit under wxWidgets",
     "GNU Lesser General Public License, version 2.1 or later", "https://www.gtk.org"},
    {"poppler", "reading and rendering the PDF documents",
     "GNU General Public License, version 2 or 3", "https://poppler.freedesktop.org"},
    {"libtiff", "reading and writing the TIFF page images",
     "libtiff licence (a permissive BSD-style licence)", "https://libtiff.gitlab.io/libtiff/"},
    {"libpng", "reading and writing the PNG images", "PNG Reference Library License, version 2",
     "http://www.libpng.org/pub/png/libpng.html"},
    {"zlib", "compression inside the PNG and TIFF files", "zlib licence", "https://zlib.net"},
    {"ISA-L (Debian package libisal2)", "the fast compression of the PNG copies of compared pages",
     "BSD 3-Clause License", ""},
};

wxString CreditsPage()
{
    wxString page = "<html><body><h3>Sidora " SIDORA_VERSION "</h3>"
                    "<p>Sidora is free software, licensed under the GNU General Public License, "
                    "version 3 or (at your option) any later version.</p>"
                    "<p>It is built on these libraries, whose authors we thank:</p>";
    for (const Credit& c : kCredits) {
        // The zlib row, for example, starts "zlib - compression inside the PNG and TIFF files."
        // with its licence on the next line. The paragraph stays open so that the link can still
        // join it.
        page += wxString::Format("<p><b>%s</b> - %s.<br>Licence: %s.", c.name, c.role, c.licence);
        if (*c.site)
            page += wxString::Format("<br><a href=\"%s\">%s</a>", c.site, c.site);
        page += "</p>";
    }
    page += "<p>Built with " + wxString(wxVERSION_STRING) + ".</p></body></html>";
    return page;
}

}  // namespace

CreditsDlg::CreditsDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
    : HtmlPageDlg(parent, id, title, pos, size, style)
{
    htmlWindow->SetPage(CreditsPage());
    // A button to close it: without a window manager there is no close box.
    closeButton = new wxButton(this, wxID_CLOSE);
    closeButton->SetDefault();
    // Proportion 0 keeps the button at its own height below the page, which goes on taking the
    // rest.
    GetSizer()->Add(closeButton, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    // Makes Close press this button, so closing by key also reaches the handler bound below.
    SetEscapeId(wxID_CLOSE);
    Layout();
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // EndModal is valid only for a modal dialog; one opened with Show is hidden and not
            // destroyed.
            if (IsModal())
                EndModal(wxID_CLOSE);
            else
                Hide();
        },
        wxID_CLOSE);
}
