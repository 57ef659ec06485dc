/*
 * Opens the program's dialogs as real windows and checks what they show, what they store and how
 * they close. A dialog is either built directly in a test or opened by a menu command sent to a
 * SidoraFrame. A modal dialog holds up the code that opened it, so the actions to perform in it
 * are handed to a ModalDriver first, then the dialog is opened, and afterwards Acted() tells
 * whether the actions ran. Results are read from the global settings, from the renderer settings
 * and from the text of the configuration file. The fixture resets the globals before and after a
 * test, so that settings do not leak from one test to the next.
 */
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/html/htmlwin.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include "ModalDriver.h"
#include "settings/MinRegionSetting.h"
#include "projects/ProjectEditDialog.h"
#include "settings/AppSettings.h"
#include "settings/AppState.h"
#include "settings/RendererSettings.h"
#include "settings/ReusePagesSetting.h"
#include "support/GuiTestSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/CreditsDlg.h"
#include "ui/dialogs/HelpDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/SidoraFrame.h"
#include "widgets/MyListBox.h"

namespace {

// Shared ground for the dialog tests: a home folder for the test, an optional configuration object
// and the small helpers for menus, closing and screenshots.
class DialogsTest : public testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    // The order matters: appConfig may point into config, so it is cleared before the object it
    // points to is destroyed, and the remaining globals are reset last.
    void TearDown() override
    {
        appConfig = nullptr;
        config.reset();
        ResetGlobals();
    }

    // A configuration of the test's own, as the project list panel would
    // create it.
    void UseConfig()
    {
        // The fixture keeps the ownership; the global appConfig only borrows the pointer until
        // TearDown() clears it.
        config = CreateAppConfig();
        appConfig = config.get();
    }

    // Fills the settings in memory and writes nothing to the configuration file. A dialog built
    // afterwards shows these values, so a test that wants another value must change it before it
    // builds the dialog.
    void StoreSettings(const wxString& baseDir)
    {
        AppSettings.baseDir = baseDir;
        AppSettings.firstFolder = "System/Documents";
        AppSettings.secondFolder = "System/Pagefiles";
        AppSettings.warnHiRes = true;
    }

    // Reads the file on disk, not the configuration object, so a value that was set but not yet
    // written out is missing from the text.
    std::string ConfigText() const { return ReadBytes(home.ConfigFile()); }

    // ProcessEvent runs the handler before it returns. For a menu item that opens a modal dialog
    // this means that the call comes back once the dialog has ended, so the driver must exist
    // before the call and Acted() can be checked right after it.
    static void SendMenu(wxWindow* frame, int id)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(command);
    }

    // The tests create the frame with new and do not delete it: wxWidgets puts off the destruction
    // of a closed top-level window until events are handled, which is why events are pumped here.
    static void CloseFrame(SidoraFrame* frame)
    {
        frame->Close(false);
        PumpEvents(100);
    }

    // True when the screenshot holds more than one colour (a black or blank
    // capture does not).
    static bool ShowsSomething(const wxString& path)
    {
        // An empty path counts as showing nothing. SaveWholeWindows() returns one for a picture it
        // could not save, so a failed save fails the caller's check as well.
        wxImage image;
        if (path.empty() || !image.LoadFile(path))
            return false;
        const unsigned char* data = image.GetData();
        // Three bytes for each pixel: red, green and blue. The cast comes first so that the whole
        // product is computed as size_t and not as int.
        const size_t bytes = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
        // Compares each byte with the same channel of the first pixel, which i % 3 selects. With
        // the pixels (10,20,30) and (10,20,31), byte 5 holds 31 and is compared with byte 2, which
        // holds 30, so the answer is true. An image of one pixel never enters the loop and gives
        // false.
        for (size_t i = 3; i < bytes; ++i)
            if (data[i] != data[i % 3])
                return true;
        return false;
    }

    // Declared before config, so it is constructed earlier and destroyed later than the
    // configuration object.
    ScopedTestHome home;
    // Empty unless a test calls UseConfig(); a test that makes a SidoraFrame can find appConfig
    // set without it.
    std::unique_ptr<wxConfigBase> config;
};

// Returns null both when the window has no child with this id and when that child is not a static
// text, so callers assert on the result before they use it.
wxStaticText* LabelOf(wxWindow* window, int id)
{
    return wxDynamicCast(window->FindWindow(id), wxStaticText);
}

// Captures the screen once and saves the part each window covers, menu bar
// and status bar included, as "manual/<name>.png" beside the other
// screenshots. The toolkit's screen context is read only once per process:
// later reads can return stale pixels. Returns the saved paths.
std::vector<wxString> SaveWholeWindows(const std::vector<std::pair<wxWindow*, wxString>>& shots)
{
    std::vector<wxWindow*> windows;
    for (const auto& shot : shots)
        windows.push_back(shot.first);
    // The images come back in the order of the windows, so that image i belongs to shot i in the
    // loop below.
    const std::vector<wxImage> images = CaptureWholeWindows(windows, 300);
    // Built from the place of the executable and not from the working directory, which a test may
    // change.
    const wxString folder =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/../screenshots/manual";
    // The full flag creates missing parent folders too and accepts a folder that is already there
    // from an earlier run.
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::vector<wxString> paths;
    for (size_t i = 0; i < shots.size(); ++i) {
        const wxString path = folder + "/" + shots[i].second + ".png";
        // A failed save adds an empty string instead of skipping the entry, so that the paths stay
        // in step with the shots.
        paths.push_back(images[i].SaveFile(path, wxBITMAP_TYPE_PNG) ? path : wxString());
    }
    return paths;
}

}  // namespace

TEST_F(DialogsTest, PreferencesShowStoredValuesAndLimitOnlyTheHeight)
{
    UseConfig();
    StoreSettings("/srv/projects");
    // StoreSettings() turned the switch on; turning it off again makes sure that the check box
    // follows the stored value.
    AppSettings.warnHiRes = false;
    WriteRendererSettings(*appConfig, {150, "okular -p"});

    SettingsDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Preferences");
    EXPECT_EQ(dialog.GetFolderField()->GetValue(), "/srv/projects");
    // The field is read-only, so the folder can be changed with the Browse button but not by
    // typing.
    EXPECT_FALSE(dialog.GetFolderField()->IsEditable());
    EXPECT_GE(dialog.GetFolderField()->GetMinSize().GetWidth(), 500);
    EXPECT_EQ(dialog.GetFirstField()->GetValue(), "System/Documents");
    EXPECT_TRUE(dialog.GetFirstField()->IsEditable());
    EXPECT_EQ(dialog.GetSecondField()->GetValue(), "System/Pagefiles");
    EXPECT_FALSE(dialog.GetWarnHiResCheck()->GetValue());
    EXPECT_EQ(dialog.GetWarnHiResCheck()->GetLabel(),
              "Warn me if Acrobat pdf to tiff settings are set to high resolution.");
    EXPECT_EQ(dialog.GetResolutionField()->GetValue(), "150");
    EXPECT_EQ(dialog.GetViewerField()->GetValue(), "okular -p");

    // Fitted: taller is refused, wider is allowed, smaller has no limit.
    const wxSize fitted = dialog.GetSize();
    // A width of -1 means no limit in wxWidgets. For a fitted size of 600 x 400, the request below
    // for 800 x 600 must end as 800 x 400: the extra width is granted and the extra height is not.
    EXPECT_EQ(dialog.GetMaxSize(), wxSize(-1, fitted.GetHeight()));
    EXPECT_EQ(dialog.GetMinSize(), wxDefaultSize);
    dialog.Show();
    dialog.SetSize(fitted.GetWidth() + 200, fitted.GetHeight() + 200);
    PumpEvents(100);
    EXPECT_EQ(dialog.GetSize(), wxSize(fitted.GetWidth() + 200, fitted.GetHeight()));
    dialog.SetSize(fitted);
    EXPECT_TRUE(ShowsSomething(SaveScreenshot(&dialog, "preferences")));
}

TEST_F(DialogsTest, BrowsePutsTheCleanedChoiceInTheFieldStartingFromTheStoredFolder)
{
    StoreSettings("/srv/stored");
    std::vector<wxString> startedAt;
    wxString answer;
    SettingsDialog dialog(nullptr);
    // Stands in for the real folder chooser: it notes the folder it was asked to start from and
    // returns the answer prepared by the loop. The capture is by reference, so setting answer
    // before a press is enough.
    dialog.chooseFolder = [&](wxWindow*, const wxString& start) {
        startedAt.push_back(start);
        return answer;
    };

    struct Case {
        const char* chosen;
        wxString field;
    };
    // The order of the cases matters, because one dialog serves them all and the last case expects
    // what the one before it left. Commas and exclamation marks each turn into an underscore while
    // blanks and slashes stay: "v2!," becomes "v2__". The root folder is replaced by the default
    // projects folder.
    const Case cases[] = {
        {"/data/Reports", "/data/Reports"},
        {"/", DefaultProjectsFolder()},
        {"/data/Q1, final!/v2!,", "/data/Q1_ final_/v2__"},
        {"/data/Re,ports", "/data/Re_ports"},
        // Not confirmed: the field keeps the earlier choice.
        {"", "/data/Re_ports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        answer = c.chosen;
        PressButton(&dialog, kBrowseButtonId);
        EXPECT_EQ(dialog.GetFolderField()->GetValue(), c.field);
    }
    // Every showing starts at the stored folder, never at the field's text.
    ASSERT_EQ(startedAt.size(), std::size(cases));
    for (const wxString& start : startedAt)
        EXPECT_EQ(start, "/srv/stored");
    // Browse changes the field alone; the setting keeps its value as long as OK has not been
    // pressed.
    EXPECT_EQ(AppSettings.baseDir, "/srv/stored");
}

// chooseFolder is left as the dialog sets it up, so the press reaches the toolkit's own
// wxDirDialog. wxTEST_DIALOG intercepts the modal call and answers with Cancel, after which the
// field must still hold the stored folder.
TEST_F(DialogsTest, BrowseUsesTheToolkitFolderChooserByDefault)
{
    StoreSettings(home.Home());
    SettingsDialog dialog(nullptr);
    wxString message;
    wxTEST_DIALOG(PressButton(&dialog, kBrowseButtonId),
                  ExpectDialog<wxDirDialog>([&](wxDirDialog* chooser) {
                      message = chooser->GetMessage();
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(message, "Choose a directory");
    EXPECT_EQ(dialog.GetFolderField()->GetValue(), home.Home());
}

TEST_F(DialogsTest, PreferencesOkStoresTextsAtOnceAndTheWarningSwitchAtExit)
{
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(50);
    // UseConfig() is not called in this test; the configuration comes from making the frame.
    ASSERT_NE(appConfig, nullptr);
    EXPECT_TRUE(AppSettings.warnHiRes);
    // Holds a comma and an exclamation mark so that the cleaning shows: "Q1, 2024!" must be stored
    // as "Q1_ 2024_".
    const wxString chosen = home.Home() + "/Q1, 2024!";
    ModalDriver<SettingsDialog> driver([&chosen](SettingsDialog* d) {
        d->chooseFolder = [&chosen](wxWindow*, const wxString&) { return chosen; };
        PressButton(d, kBrowseButtonId);
        d->GetFirstField()->SetValue(" Alpha ");
        d->GetSecondField()->SetValue("");
        d->GetWarnHiResCheck()->SetValue(false);
        d->GetResolutionField()->SetValue("150");
        d->GetViewerField()->SetValue("  zathura  ");
        PressButton(d, wxID_OK);
    });
    SendMenu(frame, wxID_PREFERENCES);
    EXPECT_TRUE(driver.Acted());

    const wxString folder = home.Home() + "/Q1_ 2024_";
    EXPECT_EQ(AppSettings.baseDir, folder);
    // The folder texts are stored exactly as entered, with their blanks or even empty, whereas the
    // viewer command below loses the blanks around it.
    EXPECT_EQ(AppSettings.firstFolder, " Alpha ");
    EXPECT_EQ(AppSettings.secondFolder, "");
    EXPECT_FALSE(AppSettings.warnHiRes);
    // Written at once: the three texts and the renderer settings; the
    // warning switch only with the other settings at exit.
    std::string text = ConfigText();
    // The line ends in two of the keys pin down where the value stops: secondFolder must be empty,
    // and pdfViewer must have no blank after "zathura". The text with blanks around it is expected
    // in quotes.
    for (const std::string& key :
         {"baseDir=" + folder.utf8_string(), std::string("firstFolder=\" Alpha \""),
          std::string("secondFolder=\n"), std::string("resolution=150"),
          std::string("pdfViewer=zathura\n")})
        EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
    EXPECT_EQ(text.find("warnHiRes"), std::string::npos) << text;
    EXPECT_EQ(CurrentRendererSettings().resolution, 150);
    // The projects folder is not created by the dialog.
    EXPECT_FALSE(wxDirExists(folder));

    CloseFrame(frame);
    // Read again from disk, because closing the frame is what writes the remaining settings; the
    // text read earlier must not contain the switch yet.
    text = ConfigText();
    EXPECT_NE(text.find("warnHiRes=0"), std::string::npos) << text;
}

// Typed key by key: what is not a resolution is refused with a reason, the
// box gets the earlier value back and the dialog stays open; a good value
// is stored.
TEST_F(DialogsTest, ResolutionBoxRefusesWhatIsNotAResolution)
{
    UseConfig();
    StoreSettings(home.Home());
    WriteRendererSettings(*appConfig, {150, ""});
    // Taken after 150 was written, so that comparing with it later proves that a refused value
    // changed nothing in the file.
    const std::string stored = ConfigText();
    // A backspace typed over the selected text empties the box, hence the reason with empty
    // quotes. The accepted range is 10 to 1200, so 5 and 1201 fall outside it on either side. The
    // number with twenty digits is too large for 64 bits and must still be reported as out of
    // range, not as something that is no number.
    const struct {
        const char* keys;
        const char* reason;
    } refused[] = {{"abc", "\"abc\" is not a number"},
                   {"\b", "\"\" is not a number"},
                   {"-72", "is not a number"},
                   {"7.5", "is not a number"},
                   {"5", "5 is outside that range"},
                   {"1201", "1201 is outside that range"},
                   {"99999999999999999999", "99999999999999999999 is outside that range"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.keys);
        // A new dialog for each case, so that the box starts from the stored 150 and not from what
        // the case before left behind.
        SettingsDialog dialog(nullptr);
        dialog.Show();
        PumpEvents(50);
        FocusForTyping(dialog.GetResolutionField());
        // Selecting the text first makes the keys replace it; otherwise they would be added to the
        // 150 already in the box.
        dialog.GetResolutionField()->SelectAll();
        TypeKeys(c.keys);
        wxString message;
        // The error box is modal and would wait for a user. The expectation answers it with OK and
        // keeps its message for the checks that follow.
        wxTEST_DIALOG(PressButton(&dialog, wxID_OK),
                      ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                          message = box->GetMessage();
                          EXPECT_EQ(box->GetCaption(), "Error");
                          return wxID_OK;
                      }));
        EXPECT_TRUE(message.Contains(c.reason)) << message.utf8_string();
        EXPECT_TRUE(message.Contains("from 10 to 1200")) << message.utf8_string();
        EXPECT_TRUE(message.Contains("The earlier value, 150, is kept.")) << message.utf8_string();
        EXPECT_EQ(dialog.GetResolutionField()->GetValue(), "150");
        EXPECT_TRUE(dialog.IsShown());
        EXPECT_EQ(ConfigText(), stored);
        EXPECT_EQ(CurrentRendererSettings().resolution, 150);
    }

    // A good value, with blanks around it, is taken.
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(50);
    ModalDriver<SettingsDialog> driver([](SettingsDialog* d) {
        FocusForTyping(d->GetResolutionField());
        d->GetResolutionField()->SelectAll();
        // The blanks are part of the test: " 300 " must be read as the number 300.
        TypeKeys(" 300 ");
        PressButton(d, wxID_OK);
    });
    SendMenu(frame, wxID_PREFERENCES);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(CurrentRendererSettings().resolution, 300);
    CloseFrame(frame);
}

TEST_F(DialogsTest, CancelAndTheCloseBoxLeaveSettingsAndConfigurationUntouched)
{
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(50);
    // A copy, not a reference, so that it still holds the old values if the dialog changes the
    // global settings.
    const SettingsRecord before = AppSettings;
    const std::string textBefore = ConfigText();

    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        ModalDriver<SettingsDialog> driver([closeBox](SettingsDialog* d) {
            // The changed folder is first checked in the field, so that the later comparison shows
            // an edit being dropped and not an edit that never took place.
            d->chooseFolder = [](wxWindow*, const wxString&) { return wxString("/elsewhere"); };
            PressButton(d, kBrowseButtonId);
            EXPECT_EQ(d->GetFolderField()->GetValue(), "/elsewhere");
            d->GetFirstField()->SetValue("changed");
            d->GetWarnHiResCheck()->SetValue(false);
            d->GetResolutionField()->SetValue("300");
            // Close() sends the close event that the window's close box would send; the other
            // round uses the Cancel button. Both must have the same result.
            if (closeBox)
                d->Close();
            else
                PressButton(d, wxID_CANCEL);
        });
        SendMenu(frame, wxID_PREFERENCES);
        EXPECT_TRUE(driver.Acted());
        EXPECT_EQ(AppSettings.baseDir, before.baseDir);
        EXPECT_EQ(AppSettings.firstFolder, before.firstFolder);
        EXPECT_EQ(AppSettings.secondFolder, before.secondFolder);
        EXPECT_EQ(AppSettings.warnHiRes, before.warnHiRes);
        EXPECT_EQ(ConfigText(), textBefore);
        // Nothing was stored for the resolution in this test, so the 300 typed into the box must
        // leave the default in force.
        EXPECT_EQ(CurrentRendererSettings().resolution, kDefaultResolution);
    }
    CloseFrame(frame);
}

TEST_F(DialogsTest, HelpFromTheMenuShowsTheManualFromAnotherFolderAndClosesWithCtrlW)
{
    TempDir elsewhere;
    const wxString oldCwd = wxGetCwd();
    // With an unrelated working directory, the manual can be found only if its path does not
    // depend on where the program was started.
    ASSERT_TRUE(wxSetWorkingDirectory(elsewhere.Path()));
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(50);

    // Filled by the driver while the help window is open and checked after the menu command has
    // returned, when that window has been closed.
    wxString page, title, text, shot;
    ModalDriver<HelpDialog> driver([&](HelpDialog* help) {
        auto* html = wxDynamicCast(help->FindWindow("htmlWindow"), wxHtmlWindow);
        ASSERT_NE(html, nullptr);
        page = html->GetOpenedPage();
        title = help->GetTitle();
        text = html->ToText();
        shot = SaveScreenshot(help, "help-window");
        TypeCtrlW(help);
    });
    SendMenu(frame, wxID_HELP);
    // Restored before the first check, so that a failing assertion cannot leave the process in the
    // temporary folder.
    wxSetWorkingDirectory(oldCwd);
    EXPECT_TRUE(driver.Acted());
    EXPECT_EQ(title, "Help");
    EXPECT_TRUE(page.EndsWith("Help/Help.html")) << page;
    EXPECT_FALSE(page.StartsWith(elsewhere.Path())) << page;
    EXPECT_NE(text.Find("Reduce errors"), wxNOT_FOUND);
    // Every picture the manual shows is installed beside it.
    const wxFileName file = wxFileSystem::URLToFileName(page);
    const wxString folder = file.GetPath();
    const std::string html = ReadBytes(file.GetFullPath());
    int pictures = 0;
    // Walks through the page from one picture tag to the next. The searched text has 10
    // characters, so the file name starts at at + 10 and ends before the next quote. In <img
    // src="a.png"> found at 0, the name starts at 10, the quote is at 15, and the five characters
    // between them are the name.
    for (size_t at = html.find("<img src=\""); at != std::string::npos;
         at = html.find("<img src=\"", at + 1)) {
        const size_t start = at + 10;
        const wxString name = wxString::FromUTF8(html.substr(start, html.find('"', start) - start));
        EXPECT_TRUE(wxFileExists(folder + "/" + name)) << name;
        ++pictures;
    }
    EXPECT_GE(pictures, 6);
    EXPECT_TRUE(ShowsSomething(shot));
    CloseFrame(frame);
}

// Two modal dialogs are nested here. The driver of the About box presses the credits button, that
// press returns after the other driver has closed the Credits, and then OK ends the About box.
// Both drivers therefore have to exist before ShowModal().
TEST_F(DialogsTest, AboutNamesVersionAndLicenceAndOpensTheCredits)
{
    AboutDialog about(nullptr);
    wxString creditsText, creditsTitle;
    ModalDriver<CreditsDlg> creditsDriver([&](CreditsDlg* credits) {
        creditsTitle = credits->GetTitle();
        auto* html = wxDynamicCast(credits->FindWindow("htmlWindow"), wxHtmlWindow);
        ASSERT_NE(html, nullptr);
        creditsText = html->ToText();
        credits->Close();
    });
    ModalDriver<AboutDialog> aboutDriver([&](AboutDialog* d) {
        EXPECT_TRUE(ShowsSomething(SaveScreenshot(d, "about")));
        PressButton(d, kCreditsButtonId);
        PressButton(d, wxID_OK);
    });
    // The About box ends with the result 0 and not with wxID_OK. The object itself lives on after
    // ShowModal(), so its labels can still be read below.
    EXPECT_EQ(about.ShowModal(), 0);
    EXPECT_TRUE(aboutDriver.Acted());
    EXPECT_TRUE(creditsDriver.Acted());

    EXPECT_EQ(about.GetTitle(), "About Sidora...");
    ASSERT_NE(LabelOf(&about, kAboutNameId), nullptr);
    EXPECT_EQ(LabelOf(&about, kAboutNameId)->GetLabel(), "Sidora");
    EXPECT_TRUE(LabelOf(&about, kAboutNameId)->GetFont().GetWeight() == wxFONTWEIGHT_BOLD);
    ASSERT_NE(LabelOf(&about, kAboutVersionId), nullptr);
    // SIDORA_VERSION is a string literal, which the compiler joins to the text before it.
    EXPECT_EQ(LabelOf(&about, kAboutVersionId)->GetLabel(), "Version " SIDORA_VERSION);
    ASSERT_NE(LabelOf(&about, kAboutNoticeId), nullptr);
    EXPECT_NE(LabelOf(&about, kAboutNoticeId)->GetLabel().Find("GNU General Public License"),
              wxNOT_FOUND);
    EXPECT_NE(about.FindWindow("groupBox"), nullptr);

    EXPECT_EQ(creditsTitle, "Credits");
    for (const char* named : {"wxWidgets", "wxWindows Library Licence", "poppler",
                              "GNU General Public License, version 2 or 3", "libtiff", "libpng",
                              "PNG Reference Library License", "zlib", "ISA-L"})
        EXPECT_NE(creditsText.Find(named), wxNOT_FOUND) << named;
}

TEST_F(DialogsTest, AboutFromTheMenuClosesWithCtrlW)
{
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(50);
    ModalDriver<AboutDialog> driver([](AboutDialog* d) { TypeCtrlW(d); });
    SendMenu(frame, wxID_ABOUT);
    EXPECT_TRUE(driver.Acted());
    CloseFrame(frame);
}

// Real keys in the three small windows: Enter in the About box presses OK
// (not "Credits..."); Escape and Ctrl+W close Help and Credits; Credits has
// a button that closes it.
TEST_F(DialogsTest, KeysAndButtonsCloseAboutHelpAndCredits)
{
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(50);
    wxUIActionSimulator input;

    {
        // Expected to stay idle. If Enter pressed the credits button by mistake, this driver would
        // close the Credits so that the test could go on, and Acted() would reveal the mistake.
        ModalDriver<CreditsDlg> credits([](CreditsDlg* d) { d->Close(); });
        // The focused control's id and label, read while the box exists.
        int focusedId = wxID_ANY;
        wxString focusedLabel;
        ModalDriver<AboutDialog> about([&](AboutDialog* d) {
            PumpEvents(100);
            // FindFocus() can return null; the id then stays wxID_ANY and the comparison with
            // wxID_OK below fails.
            if (wxWindow* focused = wxWindow::FindFocus()) {
                focusedId = focused->GetId();
                focusedLabel = focused->GetLabel();
            }
            const wxRect r = d->GetScreenRect();
            input.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + 20);
            input.Char(WXK_RETURN);
        });
        SendMenu(frame, wxID_ABOUT);
        EXPECT_TRUE(about.Acted());
        EXPECT_FALSE(credits.Acted());
        EXPECT_EQ(focusedId, wxID_OK) << focusedLabel.utf8_string();
    }
    {
        ModalDriver<HelpDialog> help([&](HelpDialog* d) {
            FocusForTyping(d);
            input.Char(WXK_ESCAPE);
        });
        SendMenu(frame, wxID_HELP);
        EXPECT_TRUE(help.Acted());
    }
    // One way to close the Credits: the action to carry out and a name for it, which appears in
    // the trace when a check fails.
    struct Way {
        const char* name;
        std::function<void(CreditsDlg*)> close;
    };
    const Way ways[] = {
        {"Escape",
         [&](CreditsDlg* d) {
             FocusForTyping(d);
             input.Char(WXK_ESCAPE);
         }},
        {"Ctrl+W", [&](CreditsDlg* d) { TypeCtrlW(d); }},
        {"Close button",
         [&](CreditsDlg* d) {
             wxButton* close = d->GetCloseButton();
             ASSERT_NE(close, nullptr);
             EXPECT_EQ(close->GetLabel(), "&Close");
             EXPECT_TRUE(close->IsShownOnScreen());
             const wxRect r = close->GetScreenRect();
             // The simulator works in screen coordinates, so the middle of the button is computed
             // from its screen rectangle: a left edge at 100 and a width of 80 give x = 140.
             input.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
             input.MouseClick();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // A new box for each way. It is a child of the frame and lives on the stack, so it has to
        // be gone before the frame is closed after the loop.
        AboutDialog aboutBox(frame);
        ModalDriver<CreditsDlg> credits(way.close, 5000);
        ModalDriver<AboutDialog> about([](AboutDialog* d) {
            PressButton(d, kCreditsButtonId);
            PressButton(d, wxID_OK);
        });
        EXPECT_EQ(aboutBox.ShowModal(), 0);
        EXPECT_TRUE(credits.Acted());
    }
    CloseFrame(frame);
}

// The real windows with realistic settings, side by side, as the manual's
// pictures show them (those are made by tools/manual): each capture shows
// something.
TEST_F(DialogsTest, ManualScreenshotsShowTheRealWindows)
{
    // A few projects in the default projects folder, as after some use.
    const wxString projects = home.Home() + "/SidoraProjects";
    ASSERT_TRUE(MakeFolders(projects));
    std::string list;
    for (const char* name :
         {"Annual report 2024", "Order form", "Price list spring", "User manual v2"}) {
        MakeFolders(projects + "/" + name + ".cmp");
        // The list file holds one project path on each line, ended by a carriage return and a line
        // feed, and is complete before the frame is created.
        list += (projects + "/" + name + ".cmp\r\n").utf8_string();
    }
    WriteBytes(projects + "/projects.txt", list);

    // Side by side: without a window manager every window sits exactly
    // where it is put, and none hides another.
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    // The frame ends at y = 360 and the About box starts at 380, while the Preferences start at x
    // = 640, just where the frame ends. A changed size or position has to keep the windows from
    // covering each other, since they are captured from one picture of the screen.
    frame->SetSize(0, 0, 640, 360);
    frame->Show();

    // Set before the dialogs are built, so that the Preferences show this fixed folder and not the
    // temporary home of the test.
    AppSettings.baseDir = "/home/user/SidoraProjects";
    AppSettings.firstFolder = "System/Documents";
    AppSettings.secondFolder = "System/Pagefiles";
    AppSettings.warnHiRes = true;
    // Two versions of two documents, in a folder with a short name so that
    // the lists show the file names.
    std::string shortFolder = "/tmp/dXXXXXX";
    // mkdtemp() replaces the six X characters in place, which is why it gets the string's own
    // buffer; afterwards shortFolder holds the real name.
    ASSERT_NE(mkdtemp(shortFolder.data()), nullptr);
    // Removes the folder when the test ends, also when an assertion leaves it early. The overload
    // with an error code is used so that a failed removal does not throw from the destructor.
    struct RemoveAtEnd {
        std::string path;
        ~RemoveAtEnd()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removeAtEnd{shortFolder};
    const wxString documents = wxString::FromUTF8(shortFolder);
    std::vector<wxString> firstDocs, secondDocs;
    // Makes four files: both documents in the folder "old" and again in "new", with 3 and 2 pages.
    // Each list receives the documents in the same order, so the entries of the two lists match by
    // position.
    for (const auto& [name, pages] : {std::pair("Manual.pdf", 3), std::pair("Price list.pdf", 2)}) {
        for (const auto& [folder, docs] :
             {std::pair("old", &firstDocs), std::pair("new", &secondDocs)}) {
            const wxString path = documents + "/" + folder + "/" + name;
            MakeFolders(path.BeforeLast('/'));
            EXPECT_TRUE(WriteSimplePdf(path, pages));
            docs->push_back(path);
        }
    }
    {
        // Gone before the frame, which would otherwise destroy them too.
        SettingsDialog preferences(frame);
        preferences.Move(640, 0);
        preferences.Show();
        AboutDialog about(frame);
        about.Move(0, 380);
        about.Show();
        ProjectEditDialog newProject(frame);
        newProject.SetSize(520, 390, 760, 482);
        // ChangeValue() sets the text without sending a text event, unlike SetValue().
        newProject.NameField()->ChangeValue("Manual and price list");
        newProject.AddFiles(newProject.First(), firstDocs, true);
        newProject.AddFiles(newProject.Second(), secondDocs, true);
        newProject.First().listBox->SetSelection(0);
        // In wxWidgets a selection made by code sends no event, so the dialog is told about it by
        // a direct call.
        newProject.UpdateSelection(newProject.First());
        newProject.Show();

        const std::vector<wxString> paths = SaveWholeWindows({{frame, "main-window"},
                                                              {&preferences, "preferences"},
                                                              {&about, "about"},
                                                              {&newProject, "new-project"}});
        for (const wxString& path : paths)
            EXPECT_TRUE(ShowsSomething(path)) << path;
    }
    CloseFrame(frame);
}

// The warning switch and the resolution set in the Preferences decide
// whether the next Compare asks before a slow, high-resolution run.
TEST_F(DialogsTest, WarningSwitchInPreferencesDecidesTheHighResolutionQuestion)
{
    TempDir documents;
    const wxString first = documents / "a.pdf";
    const wxString second = documents / "b.pdf";
    ASSERT_TRUE(WriteSimplePdf(first, 1));
    ASSERT_TRUE(WriteSimplePdf(second, 1, 1));

    for (const bool warn : {true, false}) {
        SCOPED_TRACE(warn ? "switch on" : "switch off");
        auto* frame = new SidoraFrame(nullptr, wxID_ANY);
        frame->Show();
        PumpEvents(50);
        ModalDriver<SettingsDialog> preferences([warn](SettingsDialog* d) {
            d->GetWarnHiResCheck()->SetValue(warn);
            // The same resolution is set in both rounds, so that the switch is the one thing that
            // decides whether the question appears.
            d->GetResolutionField()->SetValue("150");
            PressButton(d, wxID_OK);
        });
        SendMenu(frame, wxID_PREFERENCES);
        ASSERT_TRUE(preferences.Acted());
        EXPECT_EQ(AppSettings.warnHiRes, warn);

        // A global that the round before may have filled. Cleared here, it tells below whether
        // this round has made a project.
        currentProjectDir.clear();
        {
            // The block ends the dialog's life before the frame, its parent, is closed.
            ProjectEditDialog edit(frame);
            edit.Show();
            edit.NameField()->ChangeValue(warn ? "Asked" : "Not asked");
            edit.AddFiles(edit.First(), {first}, true);
            edit.AddFiles(edit.Second(), {second}, true);
            ASSERT_TRUE(edit.CompareButton()->IsEnabled());
            if (warn) {
                wxString caption;
                // Answering No must call off the whole run: no project folder is set and the
                // dialog stays open for further changes.
                wxTEST_DIALOG(PressButton(&edit, edit.CompareButton()->GetId()),
                              ExpectDialog<wxMessageDialog>([&](wxMessageDialog* d) {
                                  caption = d->GetCaption();
                                  return wxID_NO;
                              }));
                EXPECT_EQ(caption, "Warning");
                EXPECT_TRUE(currentProjectDir.empty());
                EXPECT_TRUE(edit.IsShown());
            } else {
                // No question: the project is made at once.
                PressButton(&edit, edit.CompareButton()->GetId());
                EXPECT_FALSE(runCancelled);
                EXPECT_TRUE(wxFileExists(currentProjectDir + "/1/0__Page_1.tif"));
            }
        }
        CloseFrame(frame);
    }
}

// Preferences with the keyboard: Tab and Shift+Tab reach every field, box
// and button; the dialog fits an 800 x 600 screen; Escape cancels it.
TEST_F(DialogsTest, PreferencesWorkFromTheKeyboardAndFitASmallScreen)
{
    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->Show();
    PumpEvents(50);
    wxUIActionSimulator input;
    std::vector<wxString> missed;
    wxSize size;
    ModalDriver<SettingsDialog> driver([&](SettingsDialog* d) {
        // Read inside the driver, while the dialog exists; the limits are checked after it has
        // closed.
        size = d->GetSize();
        // The controls that must be reachable. A lookup by id that finds nothing puts a null
        // pointer here, which is reported as "none" if the focus never came to it.
        std::vector<wxWindow*> wanted = {
            d->GetFolderField(),    d->GetFirstField(),        d->GetSecondField(),
            d->GetWarnHiResCheck(), d->GetReusePagesCheck(),   d->GetResolutionField(),
            d->GetViewerField(),    d->GetMinRegionField(),    d->FindWindow(kBrowseButtonId),
            d->FindWindow(wxID_OK), d->FindWindow(wxID_CANCEL)};
        for (int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
            FocusForTyping(d->GetFolderField());
            std::vector<wxWindow*> seen;
            // Tab is pressed until the focus is back at the folder field, where it started; that
            // last step also records the folder field itself. The limit of 30 presses ends the
            // loop if the focus never returns, and leaves ample room for the 11 controls wanted.
            for (int i = 0; i < 30; ++i) {
                input.Char(WXK_TAB, modifiers);
                PumpEvents(40);
                seen.push_back(wxWindow::FindFocus());
                if (seen.back() == d->GetFolderField())
                    break;
            }
            for (wxWindow* w : wanted)
                if (std::find(seen.begin(), seen.end(), w) == seen.end())
                    missed.push_back(w ? w->GetLabel() + w->GetName() : wxString("none"));
        }
        FocusForTyping(d->GetFirstField());
        input.Char(WXK_ESCAPE);
    });
    SendMenu(frame, wxID_PREFERENCES);
    EXPECT_TRUE(driver.Acted());
    EXPECT_TRUE(missed.empty()) << missed.front().utf8_string();
    EXPECT_LE(size.x, 800);
    // Leaves 30 of the 600 pixels in height unused.
    EXPECT_LE(size.y, 570);
    CloseFrame(frame);
}

// The switch for copying page images proved the same: on by default; a real
// click and OK store it at once, and the dialog shows the stored value.
TEST_F(DialogsTest, ReusePagesSwitchIsClickedOffAndStoredOnOk)
{
    UseConfig();
    StoreSettings(home.Home());
    {
        SettingsDialog dialog(nullptr);
        // Nothing was stored for this switch before, so the dialog shows its default here.
        EXPECT_TRUE(dialog.GetReusePagesCheck()->GetValue());
        ModalDriver<SettingsDialog> driver([](SettingsDialog* d) {
            ClickLikeAUser(d->GetReusePagesCheck());
            EXPECT_FALSE(d->GetReusePagesCheck()->GetValue());
            PressButton(d, wxID_OK);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(driver.Acted());
    }
    // Checked in three places: through the configuration object, in the file on disk, and in a
    // second dialog that has to read the stored value anew.
    EXPECT_FALSE(ReadReusePages(appConfig));
    EXPECT_NE(ConfigText().find("reusePages=0"), std::string::npos) << ConfigText();
    SettingsDialog again(nullptr);
    EXPECT_FALSE(again.GetReusePagesCheck()->GetValue());
}

// The minimum region size, typed key by key: what is not a whole number of
// pixels is refused with a reason and the earlier value comes back; a good
// value is stored at once and shown the next time.
TEST_F(DialogsTest, MinimumRegionSizeIsTypedAndStoredOnOk)
{
    UseConfig();
    StoreSettings(home.Home());
    // Compared after each refused entry, which must leave the file as it is.
    const std::string stored = ConfigText();
    // A negative number, a fraction, a word and an emptied box: the backspace deletes the selected
    // "0". Zero itself is a valid size and the value shown when nothing is stored.
    for (const char* keys : {"-3", "1.5", "ten", "\b"}) {
        SCOPED_TRACE(keys);
        SettingsDialog dialog(nullptr);
        dialog.Show();
        PumpEvents(50);
        EXPECT_EQ(dialog.GetMinRegionField()->GetValue(), "0");
        FocusForTyping(dialog.GetMinRegionField());
        dialog.GetMinRegionField()->SelectAll();
        TypeKeys(keys);
        wxString message;
        wxTEST_DIALOG(PressButton(&dialog, wxID_OK),
                      ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                          message = box->GetMessage();
                          EXPECT_EQ(box->GetCaption(), "Error");
                          return wxID_OK;
                      }));
        EXPECT_TRUE(message.Contains("The minimum region size must be a whole number"))
            << message.utf8_string();
        EXPECT_TRUE(message.Contains("The earlier value, 0, is kept.")) << message.utf8_string();
        EXPECT_EQ(dialog.GetMinRegionField()->GetValue(), "0");
        EXPECT_TRUE(dialog.IsShown());
        EXPECT_EQ(ConfigText(), stored);
    }

    {
        SettingsDialog dialog(nullptr);
        ModalDriver<SettingsDialog> driver([](SettingsDialog* d) {
            FocusForTyping(d->GetMinRegionField());
            d->GetMinRegionField()->SelectAll();
            // The leading blank must be ignored, so that the number 40 is stored.
            TypeKeys(" 40");
            PressButton(d, wxID_OK);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(driver.Acted());
    }
    EXPECT_EQ(ReadMinRegionPixels(appConfig), 40);
    EXPECT_NE(ConfigText().find("minRegionPixels=40"), std::string::npos) << ConfigText();
    // A second dialog, built after the first is gone, so its 40 can come only from what was
    // stored.
    SettingsDialog again(nullptr);
    EXPECT_EQ(again.GetMinRegionField()->GetValue(), "40");
}
