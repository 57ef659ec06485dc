// Main of the GUI tests: GoogleTest runs inside the toolkit's real main
// loop. Anything that would block an unattended run fails the test instead:
// toolkit assertions, log messages shown in a box, and unexpected modal
// dialogs.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include "widgets/WxImages.h"
#include "support/GuiTestSupport.h"

bool& RealDialogsAllowed();

namespace {

int testResult = 1;

// Answers every modal dialog that no wxTEST_DIALOG expected.
class UnexpectedDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        if (RealDialogsAllowed())
            return wxID_NONE;
        ADD_FAILURE() << "Unexpected modal dialog \"" << dialog->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}

class TestApp : public wxApp {
public:
    bool OnInit() override
    {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxSetAssertHandler(FailOnAssert);
        SetExitOnFrameDelete(false);
        RegisterWindowImageCodecs();
        hook.Register();
        return true;
    }
    int OnRun() override
    {
        CallAfter([this] {
            testResult = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        wxApp::OnRun();
        return testResult;
    }
    int OnExit() override
    {
        hook.Unregister();
        return wxApp::OnExit();
    }

private:
    UnexpectedDialogHook hook;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    std::string home = (std::filesystem::temp_directory_path() / "sidora-home-XXXXXX").string();
    if (mkdtemp(home.data())) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }
    const int rc = wxEntry(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return rc == 0 ? testResult : rc;
}
