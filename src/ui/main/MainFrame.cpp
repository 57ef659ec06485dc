/*
 * Builds the status bar and the File and Help menus once, at construction. Items carry stock ids
 * and no handlers, so a derived class such as SidoraFrame answers them through its event table.
 */
#include "ui/main/MainFrame.h"

MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style, "frame")
{
    statusBar = CreateStatusBar(1, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");

    menuBar = new wxMenuBar(0);
    fileMenu = new wxMenu();
    preferencesItem =
        new wxMenuItem(fileMenu, wxID_PREFERENCES, "Preferences...", wxEmptyString, wxITEM_NORMAL);
    fileMenu->Append(preferencesItem);
    fileMenu->AppendSeparator();
    // The text after the tab is the accelerator: Alt+X sends the same wxID_EXIT event as choosing
    // the item.
    fileMenu->Append(
        new wxMenuItem(fileMenu, wxID_EXIT, "E&xit\tAlt+X", "Exit the application", wxITEM_NORMAL));
    menuBar->Append(fileMenu, "&File");

    helpMenu = new wxMenu();
    helpMenu->Append(new wxMenuItem(helpMenu, wxID_HELP, "Help\tF1", wxEmptyString, wxITEM_NORMAL));
    helpMenu->Append(new wxMenuItem(helpMenu, wxID_ABOUT, "&About",
                                    "Show info about this application", wxITEM_NORMAL));
    menuBar->Append(helpMenu, "&Help");
    // From here the frame owns the bar, and through it both menus and their items, so nothing is
    // deleted by hand.
    SetMenuBar(menuBar);
}
