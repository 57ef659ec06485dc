#include "ui/main/SidoraPanel.h"

#include <algorithm>

#include <sys/stat.h>

#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>

#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/RemoveFolder.h"
#include "settings/AcrobatCheck.h"
#include "settings/AppSettings.h"
#include "settings/AppState.h"
#include "widgets/WxImages.h"
#include "settings/Services.h"
#include "widgets/MyListBox.h"

#include "projects/ProjectEditDialog.h"
#include "viewer/ViewerDialog.h"

// clang-format off
wxBEGIN_EVENT_TABLE(SidoraPanel, MainPanel)
    EVT_BUTTON(ID_NEW_PROJECT, SidoraPanel::OnNewProject)
    EVT_BUTTON(ID_VIEW_PROJECT, SidoraPanel::OpenProject)
    EVT_BUTTON(ID_DELETE_PROJECTS, SidoraPanel::OnDeleteProjects)
    EVT_LISTBOX_DCLICK(ID_PROJECT_LIST, SidoraPanel::OpenProject)
    EVT_LISTBOX(ID_PROJECT_LIST, SidoraPanel::OnProjectSelected)
    EVT_KEY_DOWN(SidoraPanel::OnKeyDown)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
// The configuration lives exactly as long as the panel.
std::unique_ptr<wxConfigBase> ownedConfig;
// How often the list file is looked at for changes by other programs.
constexpr int kListFilePollMs = 2000;
}  // namespace

SidoraPanel::SidoraPanel(wxFrame* parentFrame)
    : MainPanel(parentFrame, wxID_ANY, wxDefaultPosition, wxSize(450, 201), wxTAB_TRAVERSAL),
      frame(parentFrame)
{
    RegisterWindowImageCodecs();

    ownedConfig = CreateAppConfig();
    appConfig = ownedConfig.get();
    LoadSettings(*appConfig, AppSettings);

    CheckAcrobat();

    EnsureFolderExists(AppSettings.baseDir);

    LoadProjects();

    // Key events do not travel up to the panel: every window below it hands
    // them over, whichever control has the focus.
    for (wxWindow* child : GetChildren())
        ConnectKeyDown(child);

    // Another program (sidora-cli) may add or remove projects meanwhile:
    // the list follows the file when the window comes to the front, and
    // every two seconds while it stays there.
    frame->Bind(wxEVT_ACTIVATE, &SidoraPanel::OnFrameActivated, this);
    listFileTimer.Bind(wxEVT_TIMER, &SidoraPanel::OnListFileTimer, this);
    listFileTimer.Start(kListFilePollMs);
}

SidoraPanel::~SidoraPanel()
{
    listFileTimer.Stop();
    frame->Unbind(wxEVT_ACTIVATE, &SidoraPanel::OnFrameActivated, this);
    SaveSettings();
    appConfig = nullptr;
    ownedConfig.reset();
}

void SidoraPanel::ConnectKeyDown(wxWindow* window)
{
    window->Bind(wxEVT_KEY_DOWN, &SidoraPanel::OnKeyDown, this);
    for (wxWindow* child : window->GetChildren())
        ConnectKeyDown(child);
}

void SidoraPanel::SaveSettings()
{
    if (appConfig)
        ::SaveSettings(*appConfig, AppSettings);
}

void SidoraPanel::CheckAcrobat()
{
    const PresenceOutcome outcome = EvaluateRendererPresence(AppServices().rendererStatus());
    if (outcome.message.empty())
        return;
    wxMessageBox(outcome.message, "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
    if (outcome.disableNew)
        newButton->Disable();
    if (outcome.endProgram)
        frame->Destroy();
}

void SidoraPanel::LoadProjects()
{
    // The list is what the file holds now: entries of projects that another
    // program deleted, or of an earlier projects folder, do not linger.
    wxArrayInt selections;
    projectList->GetSelections(selections);
    std::vector<wxString> selectedFolders;
    for (int item : selections)
        if (static_cast<size_t>(item) < listedFolders.size())
            selectedFolders.push_back(listedFolders[static_cast<size_t>(item)]);

    loadedStamp = ListFileStamp();
    ProjectMap.clear();
    const ProjectListing listing = LoadProjectList(AppSettings.baseDir, ProjectMap);
    projectList->Clear();
    listedFolders = listing.folders;
    if (!listing.names.empty()) {
        wxArrayString names;
        for (const wxString& n : listing.names)
            names.Add(n);
        projectList->Set(names);
    }
    for (size_t i = 0; i < listedFolders.size(); ++i)
        if (std::find(selectedFolders.begin(), selectedFolders.end(), listedFolders[i]) !=
            selectedFolders.end())
            projectList->SetSelection(static_cast<int>(i));
    if (emptyHint->IsShown() != listing.names.empty()) {
        emptyHint->Show(listing.names.empty());
        pagePanel->Layout();
    }
    UpdateButtons();
}

wxString SidoraPanel::ListFileStamp() const
{
    // The list file is replaced by a rename on every change, so its inode
    // changes even when a change keeps its size within one clock tick.
    struct stat info {};
    if (::stat(ProjectListPath(AppSettings.baseDir).fn_str(), &info) != 0)
        return wxEmptyString;
    return wxString::Format("%llu %lld %lld.%09ld", static_cast<unsigned long long>(info.st_ino),
                            static_cast<long long>(info.st_size),
                            static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec);
}

void SidoraPanel::ReloadIfChanged()
{
    // A dialog of the program (new project, viewer, preferences) may be
    // using ProjectMap: the list waits until it has closed.
    if (!frame->IsEnabled())
        return;
    if (ListFileStamp() != loadedStamp)
        LoadProjects();
}

void SidoraPanel::OnFrameActivated(wxActivateEvent& event)
{
    event.Skip();
    if (event.GetActive())
        ReloadIfChanged();
}

void SidoraPanel::OnListFileTimer(wxTimerEvent&)
{
    ReloadIfChanged();
}

void SidoraPanel::UpdateButtons()
{
    wxArrayInt selections;
    const int count = projectList->GetSelections(selections);
    viewButton->Enable(count == 1);
    deleteButton->Enable(count >= 1);
}

void SidoraPanel::OnProjectSelected(wxCommandEvent&)
{
    UpdateButtons();
}

void SidoraPanel::OnKeyDown(wxKeyEvent& event)
{
    if (event.ControlDown()) {
        if (event.GetKeyCode() == 'A') {
            for (unsigned i = 0; i < projectList->GetCount(); ++i)
                projectList->SetSelection(static_cast<int>(i));
        }
        UpdateButtons();
    }
    event.Skip();
}

bool SidoraPanel::ShowViewer(const wxString& folder, bool maximize)
{
    ViewerDialog viewer(this);
    const bool loaded = viewer.Load(folder);
    if (maximize) {
        // A freshly compared project is shown whatever the load found.
        viewer.Maximize();
    } else {
        if (!loaded)
            return false;
        viewer.Fit();
    }
    viewer.ShowModal();
    return loaded;
}

void SidoraPanel::OpenProject(wxCommandEvent&)
{
    wxArrayInt selections;
    if (projectList->GetSelections(selections) != 1)
        return;
    const int item = selections[0];
    const wxString key = projectList->GetString(static_cast<unsigned>(item)) + kProjectExtension;
    // A name without a project entry opens nothing (never the project shown
    // last); of two projects sharing a name, the chosen entry's folder opens.
    if (ProjectMap.find(key) == ProjectMap.end())
        return;
    currentProjectDir = static_cast<size_t>(item) < listedFolders.size()
                            ? listedFolders[static_cast<size_t>(item)]
                            : ProjectMap[key];
    if (!wxDirExists(currentProjectDir))
        return;
    if (!ShowViewer(currentProjectDir, false))
        wxMessageBox("Project is damaged!", "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
}

void SidoraPanel::OnNewProject(wxCommandEvent&)
{
    NewProject({}, {});
}

void SidoraPanel::NewProject(const std::vector<wxString>& first,
                             const std::vector<wxString>& second)
{
    currentProjectDir.clear();
    ProjectEditDialog dialog(this);
    if (!first.empty())
        dialog.AddFiles(dialog.First(), first, second.empty());
    if (!second.empty())
        dialog.AddFiles(dialog.Second(), second, true);
    dialog.ShowModal();
    if (runCancelled) {
        // Only a folder of this projects folder is ever removed.
        if (!currentProjectDir.empty() &&
            IsFolderDirectlyInside(AppSettings.baseDir, currentProjectDir))
            (void)RemDirRF(currentProjectDir);
    } else {
        // What the viewer finds is shown; a failed load shows an empty viewer.
        (void)ShowViewer(ProjectFolderPath(AppSettings.baseDir, currentProjectName), true);
    }
    LoadProjects();
}

void SidoraPanel::DeleteProject(const wxString& name)
{
    ::DeleteProject(AppSettings.baseDir, ProjectMap, name);
}

void SidoraPanel::OnDeleteProjects(wxCommandEvent&)
{
    SetCursor(*wxHOURGLASS_CURSOR);
    wxArrayInt selections;
    projectList->GetSelections(selections);
    std::vector<int> items(selections.begin(), selections.end());
    std::sort(items.begin(), items.end());
    wxString problems;
    for (int item : items) {
        const auto index = static_cast<size_t>(item);
        const wxString chosen = index < listedFolders.size() ? listedFolders[index] : wxString();
        const ProjectDeletion done =
            ::DeleteProject(AppSettings.baseDir, ProjectMap,
                            projectList->GetString(static_cast<unsigned>(item)), chosen);
        if (!done.problem.empty())
            problems += (problems.empty() ? "" : "\n") + done.problem;
    }
    LoadProjects();
    SetCursor(*wxSTANDARD_CURSOR);
    if (!problems.empty())
        wxMessageBox(problems, "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
}
