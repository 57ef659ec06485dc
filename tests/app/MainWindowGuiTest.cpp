#include <csignal>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/snglinst.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "../dialogs/ModalDriver.h"
#include "../projects/LogCapture.h"
#include "app/MyApp.h"
#include "app/StartupChecks.h"
#include "projects/ProjectEditDialog.h"
#include "settings/AppSettings.h"
#include "settings/AppState.h"
#include "settings/Services.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "ui/main/SidoraFrame.h"
#include "ui/dialogs/HelpDialog.h"
#include "ui/main/SidoraPanel.h"
#include "widgets/MyListBox.h"

namespace {

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }

    // Closes the frame the way the close box does and lets the toolkit
    // destroy it.
    static void CloseAndWait(SidoraFrame* frame)
    {
        frame->Close(false);
        PumpEvents(100);
    }

    std::string ConfigText() const { return ReadBytes(home.ConfigFile()); }

    ScopedTestHome home;
};

}  // namespace

TEST_F(MainWindowTest, ShowsTitleMenusAndStatusBar)
{
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(100);
    EXPECT_EQ(frame->GetTitle(), "Sidora");
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Help");
    for (int id : {wxID_PREFERENCES, wxID_EXIT, wxID_HELP, wxID_ABOUT})
        EXPECT_NE(bar->FindItem(id), nullptr) << id;
    EXPECT_EQ(bar->FindItem(wxID_EXIT)->GetItemLabel(), "E&xit\tAlt+X");
    EXPECT_EQ(bar->FindItem(wxID_EXIT)->GetHelp(), "Exit the application");
    EXPECT_EQ(bar->FindItem(wxID_HELP)->GetItemLabel(), "Help\tF1");
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetName(), "status_line");
    // First start: the default projects folder is created.
    EXPECT_TRUE(wxDirExists(home.Home() + "/SidoraProjects"));
    SaveScreenshot(frame, "main-window");
    CloseAndWait(frame);
}

TEST_F(MainWindowTest, EveryWayOfClosingStoresGeometryAndSettings)
{
    const char* ways[] = {"close box", "Exit menu"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        if (wxFileExists(home.ConfigFile()))
            wxRemoveFile(home.ConfigFile());
        auto* frame = new SidoraFrame(nullptr, wxID_ANY);
        frame->Show();
        PumpEvents(50);
        frame->SetSize(30, 40, 700, 450);
        PumpEvents(50);
        if (std::string(way) == "Exit menu") {
            wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
            frame->GetEventHandler()->ProcessEvent(exit);
            PumpEvents(100);
        } else {
            CloseAndWait(frame);
        }
        const std::string text = ConfigText();
        for (const char* key :
             {"xPos=30", "yPos=40", "width=700", "height=450", "baseDir=", "srcDir=",
              "firstFolder=", "secondFolder=", "threshold=45", "reduceErrors=1", "warnHiRes=1"})
            EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
    }
}

TEST_F(MainWindowTest, NextStartOpensAtStoredGeometryClamped)
{
    MakeFolders(home.Home() + "/.config");
    const wxSize display = wxGetDisplaySize();
    WriteBytes(home.ConfigFile(), wxString::Format("xPos=-50\nyPos=%d\nwidth=600\nheight=300\n",
                                                   display.GetHeight() - 100)
                                      .utf8_string());
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(100);
    EXPECT_EQ(frame->GetPosition(), wxPoint(0, display.GetHeight() - 300));
    EXPECT_EQ(frame->GetSize(), wxSize(600, 300));
    CloseAndWait(frame);
}

// With the project list focused by a real click, the menus still answer
// their keys and the list keeps its own Ctrl+A.
TEST_F(MainWindowTest, AcceleratorsWorkWithTheProjectListFocused)
{
    const wxString baseDir = home.Home() + "/SidoraProjects";
    MakeFolders(baseDir);
    WriteBytes(baseDir + "/projects.txt",
               (baseDir + "/One.cmp\r\n" + baseDir + "/Two.cmp\r\n").utf8_string());
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(100);
    MyListBox* list = frame->GetPanel()->GetProjectList();
    ASSERT_EQ(list->GetCount(), 2u);

    wxUIActionSimulator input;
    const wxRect rect = list->GetScreenRect();
    input.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetBottom() - 5);
    input.MouseClick();
    PumpEvents(100);
    ASSERT_EQ(wxWindow::FindFocus(), list);

    input.Char('a', wxMOD_CONTROL);
    PumpEvents(100);
    wxArrayInt selected;
    EXPECT_EQ(list->GetSelections(selected), 2);
    EXPECT_TRUE(frame->GetPanel()->GetDeleteButton()->IsEnabled());

    bool helpShown = false;
    wxTEST_DIALOG(
        {
            input.Char(WXK_F1);
            PumpEvents(150);
        },
        ExpectDialog<HelpDialog>([&](HelpDialog*) {
            helpShown = true;
            return wxID_OK;
        }));
    EXPECT_TRUE(helpShown);

    // Alt+F opens the File menu; Escape closes it again.
    bool fileMenuOpened = false;
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        fileMenuOpened |= event.GetMenu() == frame->GetMenuBar()->GetMenu(0);
        event.Skip();
    });
    input.Char('f', wxMOD_ALT);
    PumpEvents(200);
    EXPECT_TRUE(fileMenuOpened);
    input.Char(WXK_ESCAPE);
    PumpEvents(100);
    input.Char(WXK_ESCAPE);
    PumpEvents(100);
    list->SetFocus();
    PumpEvents(50);

    // Alt+X closes the window as "Exit" does: the geometry is stored.
    ASSERT_EQ(wxWindow::FindFocus(), list);
    wxWeakRef<SidoraFrame> alive(frame);
    input.Char('x', wxMOD_ALT);
    PumpEvents(200);
    EXPECT_FALSE(alive);
    EXPECT_NE(ConfigText().find("xPos="), std::string::npos);
    if (alive)
        CloseAndWait(frame);
}

TEST_F(MainWindowTest, MissingRendererDisablesNewAndKeepsRunning)
{
    AppServices().rendererStatus = [] { return RendererStatus::Missing; };
    SidoraFrame* frame = nullptr;
    wxTEST_DIALOG(frame = new SidoraFrame(nullptr, wxID_ANY),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe(
                      "This product requires Adobe Acrobat Standard or Professional!"));
    ASSERT_NE(frame, nullptr);
    frame->Show();
    PumpEvents(100);
    EXPECT_FALSE(frame->GetPanel()->GetNewButton()->IsEnabled());
    EXPECT_FALSE(wxTopLevelWindows.empty());
    CloseAndWait(frame);
}

TEST_F(MainWindowTest, TooOldRendererEndsTheProgramWithoutStoringGeometry)
{
    AppServices().rendererStatus = [] { return RendererStatus::TooOld; };
    wxString shown;
    SidoraFrame* frame = nullptr;
    wxTEST_DIALOG(frame = new SidoraFrame(nullptr, wxID_ANY),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog* d) {
                      shown = d->GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_EQ(shown, "Sidora requires Acrobat 7 or newer!");
    wxWindowList before = wxTopLevelWindows;
    PumpEvents(200);
    bool stillThere = false;
    for (wxWindow* w : wxTopLevelWindows)
        stillThere |= (w == frame);
    EXPECT_FALSE(stillThere);
    // The frame went without OnClose: no geometry, but the settings were saved.
    const std::string text = ConfigText();
    EXPECT_EQ(text.find("xPos="), std::string::npos);
    EXPECT_NE(text.find("threshold=45"), std::string::npos);
}

// The real program started while this process holds the per-user guard.
TEST_F(MainWindowTest, SecondInstanceOfTheSameUserIsRefused)
{
    wxSingleInstanceChecker guard;
    ASSERT_TRUE(guard.Create(SingleInstanceName()));
    wxArrayString output, errors;
    wxExecuteEnv env;
    wxGetEnvMap(&env.env);
    env.env["SIDORA_LOG_TO_STDERR"] = "1";
    const long rc = wxExecute(SIDORA_EXE, output, errors, wxEXEC_SYNC | wxEXEC_NODISABLE, &env);
    EXPECT_NE(rc, 0);
    wxString all;
    for (const wxString& line : errors)
        all += line + "\n";
    EXPECT_TRUE(all.Contains("Another program instance is already running, aborting."))
        << all.utf8_string();
    // Nothing was written by the refused start.
    EXPECT_FALSE(wxFileExists(home.ConfigFile()));
}

// The real program, first started on an 800 x 600 screen of its own, then
// ended with SIGTERM as a logout does: the window fitted the screen, and the
// end wrote the geometry and the settings as "Exit" does.
TEST_F(MainWindowTest, FirstStartOnASmallScreenFitsAndSigtermClosesAsExit)
{
    const wxString script = home.Home() + "/run.sh";
    WriteBytes(script, "HOME='" + home.Home().utf8_string() + "' XDG_CONFIG_HOME='" +
                           home.Home().utf8_string() + "/.config' SIDORA_LOG_TO_STDERR=1 '" +
                           std::string(SIDORA_EXE) +
                           "' & pid=$!\nsleep 4\nkill -TERM $pid\nwait $pid\necho \"exit $?\"\n");
    wxArrayString output, errors;
    wxExecuteEnv env;
    wxGetEnvMap(&env.env);
    env.env.erase("DISPLAY");
    wxExecute("xvfb-run -a -s \"-screen 0 800x600x24 -nolisten tcp\" sh " + script, output, errors,
              wxEXEC_SYNC | wxEXEC_NODISABLE, &env);
    wxString all;
    for (const wxString& line : output)
        all += line + "\n";
    for (const wxString& line : errors)
        all += line + "\n";
    EXPECT_TRUE(all.Contains("exit 0")) << all.utf8_string();
    const std::string text = ConfigText();
    for (const char* key : {"xPos=0\n", "width=800\n", "threshold=45", "warnHiRes=1"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n"
                                                     << text << "\n"
                                                     << all.utf8_string();
}

// A home where no lock file can be made: the guard says nothing and lets
// the program start.
TEST_F(MainWindowTest, SingleInstanceGuardInAReadOnlyHomeStartsQuietly)
{
    LogCapture log;
    const wxString oldHome = wxGetenv("HOME");
    wxSetEnv("HOME", "/proc");
    wxSingleInstanceChecker checker;
    const bool running = AnotherInstanceRunning(checker);
    wxSetEnv("HOME", oldHome);
    EXPECT_FALSE(running);
    EXPECT_TRUE(log.errors.empty()) << log.errors.front().utf8_string();
}

// A settings file that cannot be replaced (here a folder stands in its
// place): the program runs and ends without a message and leaves no
// temporary file beside it.
TEST_F(MainWindowTest, UnwritableSettingsEndWithoutMessagesOrLeftovers)
{
    const wxString config = home.Home() + "/.config";
    MakeFolders(home.ConfigFile());
    LogCapture log;
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(50);
    CloseAndWait(frame);
    EXPECT_TRUE(log.errors.empty()) << log.errors.front().utf8_string();
    wxArrayString left;
    wxDir::GetAllFiles(config, &left, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN | wxDIR_DIRS);
    EXPECT_TRUE(left.empty()) << left.front().utf8_string();
}

// SIGTERM while the New project window is open: that window closes as its
// close box would (nothing is made), then the main window as "Exit" does,
// writing the geometry and the settings.
TEST_F(MainWindowTest, TerminateWithAnOpenDialogClosesItThenTheMainWindow)
{
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(50);
    frame->SetSize(20, 30, 720, 460);
    PumpEvents(50);
    wxWeakRef<SidoraFrame> alive(frame);
    ModalDriver<ProjectEditDialog> driver([](ProjectEditDialog*) { CloseOnTerminate(SIGTERM); });
    wxCommandEvent click(wxEVT_BUTTON, frame->GetPanel()->GetNewButton()->GetId());
    click.SetEventObject(frame->GetPanel()->GetNewButton());
    frame->GetPanel()->GetNewButton()->GetEventHandler()->ProcessEvent(click);
    PumpEvents(300);
    EXPECT_TRUE(driver.Acted());
    EXPECT_TRUE(runCancelled);
    EXPECT_FALSE(alive);
    const std::string text = ConfigText();
    for (const char* key : {"xPos=20", "yPos=30", "width=720", "height=460", "threshold=45"})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
    if (alive)
        CloseAndWait(frame);
}

// Under a window manager (openbox) on an 800 x 600 screen, the main window
// with its title bar and borders stays on the screen, whether it starts
// with the default geometry or with one as large as the screen.
TEST_F(MainWindowTest, UnderAWindowManagerTheWholeFrameStaysOnASmallScreen)
{
    for (const char* stored : {"", "xPos=0\nyPos=100\nwidth=800\nheight=600\n"}) {
        SCOPED_TRACE(stored);
        const wxString config = home.ConfigFile();
        wxRemoveFile(config);
        if (*stored)
            WriteBytes(config, stored);
        const wxString script = home.Home() + "/run.sh";
        WriteBytes(script, "HOME='" + home.Home().utf8_string() + "' XDG_CONFIG_HOME='" +
                               home.Home().utf8_string() + "/.config' '" + std::string(SIDORA_EXE) +
                               "' & pid=$!\nsleep 3\nxwininfo -name Sidora\nkill -TERM $pid\n"
                               "wait $pid\necho \"exit $?\"\n");
        wxArrayString output, errors;
        wxExecuteEnv env;
        wxGetEnvMap(&env.env);
        env.env.erase("DISPLAY");
        wxExecute("xvfb-run -a -s \"-screen 0 800x600x24 -nolisten tcp\" '" +
                      wxString(SIDORA_SOURCE_DIR) + "/tests/support/run-under-openbox.sh' sh " +
                      script,
                  output, errors, wxEXEC_SYNC | wxEXEC_NODISABLE, &env);
        wxString all;
        long x = -1, y = -1, width = -1, height = -1;
        for (const wxString& line : output) {
            all += line + "\n";
            wxString rest;
            if (line.Strip(wxString::both).StartsWith("Absolute upper-left X:", &rest))
                rest.Strip(wxString::both).ToLong(&x);
            if (line.Strip(wxString::both).StartsWith("Absolute upper-left Y:", &rest))
                rest.Strip(wxString::both).ToLong(&y);
            if (line.Strip(wxString::both).StartsWith("Width:", &rest))
                rest.Strip(wxString::both).ToLong(&width);
            if (line.Strip(wxString::both).StartsWith("Height:", &rest))
                rest.Strip(wxString::both).ToLong(&height);
        }
        for (const wxString& line : errors)
            all += line + "\n";
        ASSERT_TRUE(all.Contains("exit 0")) << all.utf8_string();
        // The window itself lies below the title bar, within the screen.
        EXPECT_GT(y, 0) << all.utf8_string();
        EXPECT_GE(x, 0);
        EXPECT_LE(x + width, 800);
        EXPECT_LE(y + height, 600) << all.utf8_string();
        // The stored geometry is the whole frame, and it fits as well.
        wxFileConfig written(wxEmptyString, wxEmptyString, config, wxEmptyString,
                             wxCONFIG_USE_LOCAL_FILE);
        const long storedY = written.ReadLong("yPos", -1);
        const long storedHeight = written.ReadLong("height", -1);
        EXPECT_GE(storedY, 0);
        EXPECT_LE(storedY + storedHeight, 600);
    }
}
