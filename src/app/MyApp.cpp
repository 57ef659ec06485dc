#include "app/MyApp.h"

#include <csignal>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/iconbndl.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "app/StartupChecks.h"
#include "conversion/Pagimo.h"
#include "settings/AppState.h"
#include "settings/DataFiles.h"
#include "settings/Services.h"
#include "ui/main/SidoraFrame.h"
#include "ui/main/SidoraPanel.h"

namespace {

wxIconBundle LoadAppIcon()
{
    wxIconBundle bundle;
    for (int size : {16, 24, 32, 48, 256}) {
        const wxString path = FindDataFile(wxString::Format("icons/amain-%d.png", size));
        if (!path.empty())
            bundle.AddIcon(path, wxBITMAP_TYPE_PNG);
    }
    return bundle;
}

}  // namespace

// SIGTERM (a logout, `kill`) ends the program as "Exit" does, so the
// geometry and the settings are written. Called from the event loop, not
// from the signal itself. Open dialogs are closed first, each as its close
// box would. The main window follows once their loops have returned: it may
// only go from the main loop, never while a window it owns still runs a loop
// of its own (that window would be destroyed under its own feet).
void CloseOnTerminate(int)
{
    bool waiting = false;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal()) {
            dialog->Close(false);
            waiting = true;
        }
    }
    if (wxEventLoopBase::GetActive() != wxTheApp->GetMainLoop())
        waiting = true;
    if (waiting) {
        // Asked again shortly; kept for the rest of the process once made.
        static wxTimer* again = nullptr;
        if (!again) {
            again = new wxTimer;
            again->Bind(wxEVT_TIMER, [](wxTimerEvent&) { CloseOnTerminate(SIGTERM); });
        }
        again->StartOnce(50);
        return;
    }
    if (wxWindow* top = wxTheApp->GetTopWindow())
        top->Close(false);
    // The window goes at the next idle time; a signal alone brings none.
    wxWakeUpIdle();
}

bool MyApp::OnInit()
{
    pageImageExt = ".tif";
    // Scripted runs (and the tests) may ask for the error log on standard
    // error instead of message boxes.
    if (wxGetEnv("SIDORA_LOG_TO_STDERR", nullptr))
        delete wxLog::SetActiveTarget(new wxLogStderr);

    AppServices().rendererStatus = PopplerRendererStatus;

    checker = std::make_unique<wxSingleInstanceChecker>();
    if (AnotherInstanceRunning(*checker)) {
        wxLogError("%s", _("Another program instance is already running, aborting."));
        checker.reset();
        return false;
    }

    if (IsAcrobatReaderRunning(AppServices().processNames()))
        wxLogError("%s", _("Please, exit Acrobat Reader if it's running."));

    SetSignalHandler(SIGTERM, CloseOnTerminate);

    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->SetIcons(LoadAppIcon());
    frame->Show(true);

    // Documents the desktop passed ("Open with"): a new project of them.
    std::vector<wxString> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    const StartupDocuments documents = DocumentsFromArguments(arguments);
    if (!documents.Empty())
        frame->CallAfter([frame, documents] {
            frame->GetPanel()->NewProject(documents.first, documents.second);
        });
    return true;
}

int MyApp::OnExit()
{
    checker.reset();
    return 0;
}
