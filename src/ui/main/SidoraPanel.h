// The project list panel: loads and saves the settings, checks the PDF
// renderer, lists the projects and acts on them.
#pragma once

#include "ui/main/MainPanel.h"

class wxFrame;

class SidoraPanel : public MainPanel {
public:
    explicit SidoraPanel(wxFrame* parentFrame);
    ~SidoraPanel() override;

    // Writes all seven settings to the configuration.
    void SaveSettings();

    wxButton* GetNewButton() const { return newButton; }
    wxButton* GetViewButton() const { return viewButton; }
    wxButton* GetDeleteButton() const { return deleteButton; }
    MyListBox* GetProjectList() const { return projectList; }

private:
    void CheckAcrobat();

    wxFrame* frame;
};
