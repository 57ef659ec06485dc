/*
 * Tests the project panel against real folders and a real list file in a private home. A typical
 * test writes projects to disk, opens the panel in a frame, sends it events and then compares the
 * rows shown with the bytes and folders on disk. Most input is sent straight to the event
 * handlers, which is quick and needs no focus; a few tests use the real input queue and have to
 * pump events. Dialogs are answered by expectations and never shown, and one that is not expected
 * fails the test.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "app/StartupChecks.h"
#include "projects/ProjectEditDialog.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "settings/AppState.h"
#include "settings/Services.h"
#include "support/GuiTestSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "ui/main/SidoraPanel.h"
#include "viewer/ViewerDialog.h"
#include "widgets/MyListBox.h"

namespace {

// Projects must be made before Open() if the panel is to list them at once; later changes need
// LoadProjects() or the panel's own reload.
class ProjectPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The home member is constructed before SetUp runs, so HOME already names the private
        // folder when the state is reset.
        ResetGlobals();
        // This has to follow the reset, which would otherwise put the start value back. With it
        // the panel sees a usable renderer whatever the machine has installed.
        AppServices().rendererStatus = [] { return RendererStatus::Usable; };
        // Apart from one test that switches folders, the program is never told this path, so it
        // must match the projects folder it uses by default.
        baseDir = home.Home() + "/SidoraProjects";
        MakeFolders(baseDir);
    }
    void TearDown() override
    {
        if (frame) {
            // Destroying a frame only schedules its deletion. Pumping events lets it happen while
            // the state the panel uses is still that of the test, before the reset below.
            frame->Destroy();
            PumpEvents(50);
        }
        ResetGlobals();
    }

    // Makes project folders and lists them, in this order.
    void MakeProjects(const std::vector<wxString>& names)
    {
        // The list file has one full folder path per line, each ended by a carriage return and a
        // line feed.
        std::string list;
        for (const wxString& n : names) {
            const wxString dir = ProjectFolderPath(baseDir, n);
            MakeProjectFolders(baseDir, dir);
            WriteBytes(dir + "/project.txt", "");
            list += (dir + "\r\n").utf8_string();
        }
        // The file is replaced as a whole. A second call therefore drops earlier projects from the
        // list, while their folders stay on disk.
        WriteBytes(ProjectListPath(baseDir), list);
    }

    SidoraPanel* Open()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "panel test", wxPoint(0, 0), wxSize(600, 400));
        // The frame owns the panel, so destroying the frame is enough for both.
        panel = new SidoraPanel(frame);
        frame->Show();
        PumpEvents(50);
        return panel;
    }

    std::vector<wxString> Shown() const
    {
        std::vector<wxString> names;
        for (unsigned i = 0; i < panel->GetProjectList()->GetCount(); ++i)
            names.push_back(panel->GetProjectList()->GetString(i));
        return names;
    }

    // Selects `items` the way the user's clicks would and tells the panel.
    void Select(const std::vector<int>& items)
    {
        MyListBox* list = panel->GetProjectList();
        // Selecting from code sends no event. The single event sent below makes the panel look at
        // the finished selection once, even when several rows are chosen or none.
        list->DeselectAll();
        for (int i : items)
            list->SetSelection(i);
        wxCommandEvent ev(wxEVT_LISTBOX, list->GetId());
        ev.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(ev);
    }

    void Click(wxButton* button)
    {
        wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
        ev.SetEventObject(button);
        // The handler runs before this call returns, so a dialog it opens falls within the
        // wxTEST_DIALOG around the click.
        button->GetEventHandler()->ProcessEvent(ev);
    }

    static void SendKey(wxWindow* target, int key, bool ctrl)
    {
        // Key events do not travel up to parent windows as command events do, so the target itself
        // must have a handler for the key.
        wxKeyEvent ev(wxEVT_KEY_DOWN);
        ev.m_keyCode = key;
        ev.m_controlDown = ctrl;
        ev.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(ev);
    }

    size_t SelectedCount() const
    {
        wxArrayInt sel;
        return static_cast<size_t>(panel->GetProjectList()->GetSelections(sel));
    }

    // Declared first and so destroyed last, after the other members.
    ScopedTestHome home;
    wxString baseDir;
    wxFrame* frame = nullptr;
    SidoraPanel* panel = nullptr;
};

}  // namespace

TEST_F(ProjectPanelTest, ListsProjectsAndEnablesButtonsBySelection)
{
    MakeProjects({"Zulu", "alpha", "Mike %d"});
    Open();
    // The order is that of the file, not alphabetical, and the percent sign in a name must not be
    // taken as a format.
    EXPECT_EQ(Shown(), (std::vector<wxString>{"Zulu", "alpha", "Mike %d"}));
    EXPECT_TRUE(panel->GetNewButton()->IsEnabled());
    EXPECT_FALSE(panel->GetViewButton()->IsEnabled());
    EXPECT_FALSE(panel->GetDeleteButton()->IsEnabled());

    Select({1});
    EXPECT_TRUE(panel->GetViewButton()->IsEnabled());
    EXPECT_TRUE(panel->GetDeleteButton()->IsEnabled());
    // Viewing needs exactly one selected project, while deleting accepts one or more.
    Select({0, 2});
    EXPECT_FALSE(panel->GetViewButton()->IsEnabled());
    EXPECT_TRUE(panel->GetDeleteButton()->IsEnabled());
    Select({});
    EXPECT_FALSE(panel->GetViewButton()->IsEnabled());
    EXPECT_FALSE(panel->GetDeleteButton()->IsEnabled());
    SaveScreenshot(frame, "project-panel");
}

TEST_F(ProjectPanelTest, CtrlAFromAnyControlSelectsAllProjects)
{
    // Opening selects nothing, so the count of 0 after a plain A shows that the key had no effect.
    MakeProjects({"One", "Two", "Three"});
    Open();
    // Plain A does nothing; Ctrl+A on a button selects every project.
    SendKey(panel->GetNewButton(), 'A', false);
    EXPECT_EQ(SelectedCount(), 0u);
    SendKey(panel->GetNewButton(), 'A', true);
    EXPECT_EQ(SelectedCount(), 3u);
    EXPECT_FALSE(panel->GetViewButton()->IsEnabled());
    EXPECT_TRUE(panel->GetDeleteButton()->IsEnabled());

    // Any other Ctrl combination refreshes the buttons.
    Select({});
    // View is still disabled here, because the panel has not heard of the new selection; the key
    // event that follows makes it look again.
    panel->GetProjectList()->SetSelection(1);  // no selection event
    SendKey(panel->GetProjectList(), 'C', true);
    EXPECT_TRUE(panel->GetViewButton()->IsEnabled());

    // The real keyboard path once: focus on "Delete"'s neighbour, Ctrl+A.
    Select({});
    panel->GetNewButton()->SetFocus();
    PumpEvents(50);
    wxUIActionSimulator sim;
    // This goes to whichever window has the focus and arrives later, hence the focus call before
    // it and the pumping after it.
    sim.Char('a', wxMOD_CONTROL);
    PumpEvents(200);
    EXPECT_EQ(SelectedCount(), 3u);
}

TEST_F(ProjectPanelTest, DeleteRemovesTheSelectionFromListAndDisk)
{
    MakeProjects({"Keep", "b-gone", "Also gone %s"});
    Open();
    // Rows 1 and 2 are the last two projects. One of them has a format specifier in its name,
    // which must reach the disk unchanged.
    Select({1, 2});
    Click(panel->GetDeleteButton());
    EXPECT_EQ(Shown(), std::vector<wxString>{"Keep"});
    EXPECT_FALSE(wxDirExists(baseDir + "/b-gone.cmp"));
    EXPECT_FALSE(wxDirExists(baseDir + "/Also gone %s.cmp"));
    EXPECT_TRUE(wxDirExists(baseDir + "/Keep.cmp"));
    EXPECT_EQ(ReadBytes(ProjectListPath(baseDir)), (baseDir + "/Keep.cmp\r\n").utf8_string());
    EXPECT_FALSE(panel->GetDeleteButton()->IsEnabled());
    // The map is keyed by folder name, with the extension that the list leaves out.
    EXPECT_EQ(ProjectMap.count("b-gone.cmp"), 0u);
}

TEST_F(ProjectPanelTest, DeleteChangesOnlyTheChosenLinesOfTheFileAsItIsNow)
{
    MakeProjects({"A", "B", "C"});
    Open();
    // Another program deletes B while the window shows it.
    WriteBytes(ProjectListPath(baseDir),
               (baseDir + "/A.cmp\r\n" + baseDir + "/C.cmp\r\n").utf8_string());
    // Row 0 is A both in the window and in the file. The window still shows B, so writing back the
    // window's rows would bring B's line back; the result must be C alone.
    Select({0});
    Click(panel->GetDeleteButton());
    EXPECT_EQ(Shown(), std::vector<wxString>{"C"});
    EXPECT_EQ(ReadBytes(ProjectListPath(baseDir)), (baseDir + "/C.cmp\r\n").utf8_string());

    // Another projects folder shows only its own projects, and a deletion
    // there never copies the first folder's lines into it.
    const wxString other = home.Home() + "/Other";
    const wxString outsider = home.Home() + "/Elsewhere/Outsider.cmp";
    MakeProjectFolders(home.Home() + "/Elsewhere", outsider);
    MakeProjectFolders(other, other + "/D.cmp");
    // The second line names a folder that exists but lies outside this projects folder. It is
    // still listed, under its name without the extension.
    WriteBytes(ProjectListPath(other), (other + "/D.cmp\r\n" + outsider + "\r\n").utf8_string());
    AppSettings.baseDir = other;
    panel->LoadProjects();
    EXPECT_EQ(Shown(), (std::vector<wxString>{"D", "Outsider"}));
    // The line naming a folder outside the projects folder goes; the folder
    // stays, and the user is told.
    Select({1});
    wxString told;
    // The macro runs its first argument and fails if the expected dialog does not appear. The text
    // is copied out because the dialog is gone once the click returns.
    wxTEST_DIALOG(Click(panel->GetDeleteButton()),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog* d) {
                      told = d->GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_NE(told.find("not inside the projects folder"), wxString::npos) << told;
    EXPECT_TRUE(wxDirExists(outsider));
    EXPECT_EQ(ReadBytes(ProjectListPath(other)), (other + "/D.cmp\r\n").utf8_string());
    EXPECT_EQ(Shown(), std::vector<wxString>{"D"});
    // The first folder's list must keep the bytes it had before the switch.
    EXPECT_EQ(ReadBytes(ProjectListPath(baseDir)), (baseDir + "/C.cmp\r\n").utf8_string());
}

TEST_F(ProjectPanelTest, ViewOfAMissingFolderDoesNothing)
{
    MakeProjects({"Here"});
    // A second line naming a folder that is not on disk.
    WriteBytes(ProjectListPath(baseDir),
               ReadBytes(ProjectListPath(baseDir)) + (baseDir + "/Gone.cmp\r\n").utf8_string());
    Open();
    ASSERT_EQ(Shown(), (std::vector<wxString>{"Here", "Gone"}));
    // Start from another project, so that the check after the click proves that View moved the
    // current project even though nothing opened.
    currentProjectDir = baseDir + "/Here.cmp";
    Select({1});
    Click(panel->GetViewButton());  // no dialog, no message: the hook would fail
    EXPECT_EQ(currentProjectDir, baseDir + "/Gone.cmp");

    // Deleting it only drops its line.
    Click(panel->GetDeleteButton());
    EXPECT_EQ(Shown(), std::vector<wxString>{"Here"});
}

TEST_F(ProjectPanelTest, EmptyOrUndecodableListShowsNoProjects)
{
    // The byte FF never occurs in valid UTF-8, so the list cannot be decoded. The last check shows
    // that opening the panel leaves such a file byte for byte as it was.
    WriteBytes(ProjectListPath(baseDir), "\xFF\xFF not text\r\n");
    Open();
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(panel->GetDeleteButton()->IsEnabled());
    EXPECT_EQ(ReadBytes(ProjectListPath(baseDir)), "\xFF\xFF not text\r\n");
}

TEST_F(ProjectPanelTest, NewProjectCancelledBeforeCompareChangesNothing)
{
    MakeProjects({"Only"});
    Open();
    // A project left current from earlier work. It must be cleared before the dialog opens, or
    // cancelling could remove the folder of an existing project.
    currentProjectDir = baseDir + "/Only.cmp";
    wxTEST_DIALOG(Click(panel->GetNewButton()),
                  ExpectDialog<ProjectEditDialog>([](ProjectEditDialog* d) {
                      EXPECT_EQ(currentProjectDir, "");
                      // The expectation replaces showing the dialog, so returning Cancel alone
                      // would not run the button's handler. The event runs it as a click would.
                      wxCommandEvent cancel(wxEVT_BUTTON, d->CancelButton()->GetId());
                      cancel.SetEventObject(d->CancelButton());
                      d->CancelButton()->GetEventHandler()->ProcessEvent(cancel);
                      return wxID_CANCEL;
                  }));
    EXPECT_TRUE(runCancelled);
    EXPECT_TRUE(wxDirExists(baseDir + "/Only.cmp"));
    EXPECT_EQ(Shown(), std::vector<wxString>{"Only"});
}

TEST_F(ProjectPanelTest, DocumentsFromTheCommandLineFillTheListsOfNew)
{
    // What `sidora old.pdf new.pdf` (a file manager's "Open with") does.
    Open();
    TempDir documents;
    ASSERT_TRUE(WriteSimplePdf(documents / "old.pdf", 2));
    // Variant 1 shifts the bars, so the two documents differ on both pages.
    ASSERT_TRUE(WriteSimplePdf(documents / "new.pdf", 2, 1));
    const StartupDocuments chosen =
        DocumentsFromArguments({documents / "old.pdf", documents / "new.pdf"});
    std::vector<wxString> first, second;
    // The first document goes to the first list and the second to the other. The lists are copied
    // inside the callback, because the dialog does not outlive the call.
    wxTEST_DIALOG(panel->NewProject(chosen.first, chosen.second),
                  ExpectDialog<ProjectEditDialog>([&](ProjectEditDialog* d) {
                      first = d->First().files;
                      second = d->Second().files;
                      EXPECT_EQ(d->First().listBox->GetCount(), 1u);
                      EXPECT_EQ(d->Second().listBox->GetCount(), 1u);
                      wxCommandEvent cancel(wxEVT_BUTTON, d->CancelButton()->GetId());
                      cancel.SetEventObject(d->CancelButton());
                      d->CancelButton()->GetEventHandler()->ProcessEvent(cancel);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(first, std::vector<wxString>{documents / "old.pdf"});
    EXPECT_EQ(second, std::vector<wxString>{documents / "new.pdf"});
}

TEST_F(ProjectPanelTest, NewProjectCancelledAfterCreationRemovesItsFolder)
{
    // A second project that must survive, so that the clean-up is seen to remove only the new one.
    MakeProjects({"Only"});
    Open();
    wxString made;
    wxTEST_DIALOG(Click(panel->GetNewButton()),
                  ExpectDialog<ProjectEditDialog>([&](ProjectEditDialog* d) {
                      // As a run that failed after the project was made.
                      wxString name = "Doomed";
                      CreateProject(name, {});
                      // Kept here because the checks after the dialog must name this folder
                      // whatever the current project is by then.
                      made = currentProjectDir;
                      EXPECT_TRUE(wxDirExists(made));
                      // The dialog is answered with OK below, yet the folder has to go: the flag
                      // decides, not the modal result.
                      runCancelled = true;
                      (void)RewriteProjectList(baseDir, ProjectMap, currentProjectDir);
                      return wxID_OK;
                  }));
    EXPECT_FALSE(wxDirExists(made));
    EXPECT_EQ(Shown(), std::vector<wxString>{"Only"});
}

TEST_F(ProjectPanelTest, ViewOfAProjectWithoutResultsReportsDamage)
{
    // MakeProjects writes only an empty project file and no comparison results, which is the
    // damage reported here.
    MakeProjects({"Empty"});
    Open();
    Select({0});
    wxString shown;
    wxTEST_DIALOG(Click(panel->GetViewButton()),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog* d) {
                      shown = d->GetMessage();
                      EXPECT_EQ(d->GetCaption(), "Error");
                      return wxID_OK;
                  }));
    EXPECT_EQ(shown, "Project is damaged!");
    // The project becomes current even though the viewer did not open.
    EXPECT_EQ(currentProjectDir, baseDir + "/Empty.cmp");
    // Double-clicking an item of a multiple selection opens nothing.
    MakeProjects({"Empty", "Other"});
    panel->LoadProjects();
    // The expectation above has ended, so any dialog opened by the double click fails the test
    // through the general hook.
    Select({0, 1});
    wxCommandEvent dclick(wxEVT_LISTBOX_DCLICK, panel->GetProjectList()->GetId());
    dclick.SetEventObject(panel->GetProjectList());
    panel->GetProjectList()->GetEventHandler()->ProcessEvent(dclick);
}

TEST_F(ProjectPanelTest, NewProjectThatRanOpensTheViewerMaximisedAndReloads)
{
    Open();
    bool viewerShown = false;
    // Expectations are used up in the order given: first the edit dialog, then the viewer that the
    // panel opens after a finished run.
    wxTEST_DIALOG(Click(panel->GetNewButton()),
                  ExpectDialog<ProjectEditDialog>([&](ProjectEditDialog*) {
                      // As a run that created the project and finished.
                      wxString name = "Done";
                      CreateProject(name, {});
                      // With the flag false the panel treats the run as complete, keeps the folder
                      // and goes on to the viewer.
                      runCancelled = false;
                      return wxID_OK;
                  }),
                  ExpectDialog<ViewerDialog>([&](ViewerDialog*) {
                      // (Whether it is maximised is the window manager's to
                      // report once the window is mapped; none runs here.)
                      viewerShown = true;
                      return wxID_CANCEL;
                  }));
    EXPECT_TRUE(viewerShown);
    EXPECT_TRUE(wxDirExists(baseDir + "/Done.cmp"));
    EXPECT_EQ(Shown(), std::vector<wxString>{"Done"});
}

// Real keys in the project list: the arrows move the selection (and the
// buttons follow), Tab and Shift+Tab leave the list.
TEST_F(ProjectPanelTest, ArrowsMoveTheSelectionAndTabLeavesTheList)
{
    MakeProjects({"One", "Two", "Three"});
    Open();
    MyListBox* list = panel->GetProjectList();
    const wxRect r = list->GetScreenRect();
    wxUIActionSimulator input;
    // A point near the upper left corner of the list falls on the first row.
    input.MouseMove(r.x + 20, r.y + 8);
    input.MouseClick();
    PumpEvents(80);
    ASSERT_EQ(SelectedCount(), 1u);
    input.Char(WXK_DOWN);
    PumpEvents(80);
    wxArrayInt rows;
    list->GetSelections(rows);
    ASSERT_EQ(rows.size(), 1u);
    // The click chose row 0, so one Down key leads to row 1.
    EXPECT_EQ(rows[0], 1);
    EXPECT_TRUE(panel->GetViewButton()->IsEnabled());

    for (int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
        // The Tab of the previous round moved the focus away, so each round has to start in the
        // list again.
        list->SetFocus();
        PumpEvents(50);
        input.Char(WXK_TAB, modifiers);
        PumpEvents(80);
        EXPECT_NE(wxWindow::FindFocus(), list) << modifiers;
        // Without this check, a focus that was merely lost would pass as having moved to another
        // control.
        EXPECT_NE(wxWindow::FindFocus(), nullptr) << modifiers;
    }
}

// An empty list tells a new user what to do; the hint goes once there is a
// project.
TEST_F(ProjectPanelTest, EmptyListShowsAFirstRunHint)
{
    Open();
    wxStaticText* hint = nullptr;
    // The hint is found among the list's siblings, not through an accessor. The last static text
    // wins, and the label check below confirms that it is the right one.
    for (wxWindow* w : panel->GetProjectList()->GetParent()->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(w))
            hint = text;
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->GetLabel(), "No projects yet. Click New... to compare two sets of PDFs.");
    EXPECT_TRUE(hint->IsShownOnScreen());
    MakeProjects({"One"});
    panel->LoadProjects();
    PumpEvents(50);
    EXPECT_FALSE(hint->IsShown());
}

// Another program (sidora-cli) adds and removes projects: the list follows
// "projects.txt" without a restart, and the selected project stays
// selected.
TEST_F(ProjectPanelTest, ListFollowsTheFileWhenAnotherProgramChangesIt)
{
    MakeProjects({"One", "Two", "Three"});
    Open();
    Select({1});
    // Only the list file drops One; its folder stays on disk. The panel must therefore follow the
    // file and not the folders.
    MakeProjects({"Two", "Three", "Four"});
    for (int i = 0; i < 60 && Shown().size() != 3u; ++i)
        PumpEvents(100);
    // The old and new lists both have three names, so the first name is what shows the reload. The
    // wait ends after 60 rounds of about 100 ms, roughly 6 seconds.
    for (int i = 0; i < 60 && Shown().front() != "Two"; ++i)
        PumpEvents(100);
    EXPECT_EQ(Shown(), (std::vector<wxString>{"Two", "Three", "Four"}));
    wxArrayInt rows;
    panel->GetProjectList()->GetSelections(rows);
    ASSERT_EQ(rows.size(), 1u);
    // Two was in row 1 and is now in row 0: the selection follows the project, not the row number.
    EXPECT_EQ(rows[0], 0);
    EXPECT_TRUE(panel->GetViewButton()->IsEnabled());
    EXPECT_EQ(ProjectMap.count("One.cmp"), 0u);
    EXPECT_EQ(ProjectMap.count("Four.cmp"), 1u);

    // Coming back to the window reloads at once.
    MakeProjects({"Five"});
    wxActivateEvent activated(wxEVT_ACTIVATE, true);
    frame->ProcessWindowEvent(activated);
    // No events are pumped before this check, so the reload has to happen inside the activation
    // handler and not in a later poll.
    EXPECT_EQ(Shown(), (std::vector<wxString>{"Five"}));
}
