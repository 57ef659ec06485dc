// Layout of the main window: status bar and menus, no behaviour.
#pragma once

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

class MainFrame : public wxFrame {
public:
    MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
              const wxSize& size, long style);

protected:
    wxStatusBar* statusBar = nullptr;
    wxMenuBar* menuBar = nullptr;
    wxMenu* fileMenu = nullptr;
    wxMenu* helpMenu = nullptr;
    wxMenuItem* preferencesItem = nullptr;
};
