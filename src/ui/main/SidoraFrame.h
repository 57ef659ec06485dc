// The main window: remembers its geometry, opens Preferences, Help and About.
#pragma once

#include <wx/timer.h>

#include "ui/main/MainFrame.h"

class SidoraPanel;

class SidoraFrame : public MainFrame {
public:
    SidoraFrame(wxWindow* parent, wxWindowID id);

    SidoraPanel* GetPanel() const { return panel; }

    // Brings the whole frame, title bar and borders included, into the
    // work area of its screen, shrinking it when it is larger.
    void KeepOnScreen();

private:
    wxRect WorkArea() const;
    void OnShown(wxShowEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);

    SidoraPanel* panel = nullptr;
    wxTimer decorationTimer;

    wxDECLARE_EVENT_TABLE();
};
