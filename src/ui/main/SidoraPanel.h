// The project list panel: loads and saves the settings, checks the PDF
// renderer, lists the projects and acts on them.
#pragma once

#include <vector>

#include <wx/timer.h>

#include "ui/main/MainPanel.h"

class wxFrame;

class SidoraPanel : public MainPanel {
public:
    explicit SidoraPanel(wxFrame* parentFrame);
    ~SidoraPanel() override;

    // Writes all seven settings to the configuration.
    void SaveSettings();

    // Rebuilds the list and ProjectMap from "projects.txt"; the projects
    // that were selected stay selected.
    void LoadProjects();
    // Loads the list again when "projects.txt" changed since it was last
    // read (another program, such as sidora-cli, made or deleted a project).
    // Nothing while a dialog of the program is open.
    void ReloadIfChanged();
    // Removes the project shown as `name` (its folder and its line). Called
    // with a folder path, it only rewrites the list without that folder.
    void DeleteProject(const wxString& name);
    // Enables "View" for exactly one selected project, "Delete" for one or
    // more.
    void UpdateButtons();

    wxButton* GetNewButton() const { return newButton; }
    wxButton* GetViewButton() const { return viewButton; }
    wxButton* GetDeleteButton() const { return deleteButton; }
    MyListBox* GetProjectList() const { return projectList; }

    // "New...", with the project's lists already holding these documents.
    void NewProject(const std::vector<wxString>& first, const std::vector<wxString>& second);

private:
    void CheckAcrobat();
    void ConnectKeyDown(wxWindow* window);

    void OnNewProject(wxCommandEvent& event);
    void OpenProject(wxCommandEvent& event);
    void OnDeleteProjects(wxCommandEvent& event);
    void OnProjectSelected(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFrameActivated(wxActivateEvent& event);
    void OnListFileTimer(wxTimerEvent& event);
    // The size and time of change of "projects.txt" ("" when missing).
    wxString ListFileStamp() const;

    // Opens the viewer on `folder`; false when its results cannot be read.
    // Maximised, it is shown even then (a new project's viewer).
    bool ShowViewer(const wxString& folder, bool maximize);

    wxFrame* frame;
    // The list file's line behind each shown name, in list order: two
    // projects may share a name, and the chosen entry is the one acted on.
    std::vector<wxString> listedFolders;
    // What ListFileStamp said when the list was last read.
    wxString loadedStamp;
    // Looks at the list file now and then for changes by other programs.
    wxTimer listFileTimer;

    wxDECLARE_EVENT_TABLE();
};
