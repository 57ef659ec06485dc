// The main window: remembers its geometry, opens Preferences, Help and About.
#pragma once

#include "ui/main/MainFrame.h"

class SidoraPanel;

class SidoraFrame : public MainFrame {
public:
    SidoraFrame(wxWindow* parent, wxWindowID id);

    SidoraPanel* GetPanel() const { return panel; }

private:
    void OnClose(wxCloseEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);

    SidoraPanel* panel = nullptr;

    wxDECLARE_EVENT_TABLE();
};
