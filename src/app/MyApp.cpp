#include "app/MyApp.h"

#include <wx/iconbndl.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "app/StartupChecks.h"
#include "conversion/Pagimo.h"
#include "settings/AppState.h"
#include "settings/DataFiles.h"
#include "settings/Services.h"
#include "ui/main/SidoraFrame.h"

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

} // namespace

bool MyApp::OnInit()
{
    pageImageExt = ".tif";
    // Scripted runs (and the tests) may ask for the error log on standard
    // error instead of message boxes.
    if (wxGetEnv("SIDORA_LOG_TO_STDERR", nullptr))
        delete wxLog::SetActiveTarget(new wxLogStderr);

    AppServices().rendererStatus = PopplerRendererStatus;

    checker = std::make_unique<wxSingleInstanceChecker>();
    if (checker->Create(SingleInstanceName()) && checker->IsAnotherRunning()) {
        wxLogError("%s", _("Another program instance is already running, aborting."));
        checker.reset();
        return false;
    }

    if (IsAcrobatReaderRunning(AppServices().processNames()))
        wxLogError("%s", _("Please, exit Acrobat Reader if it's running."));

    auto* frame = new SidoraFrame(nullptr, wxID_ANY);
    frame->SetIcons(LoadAppIcon());
    frame->Show(true);
    return true;
}

int MyApp::OnExit()
{
    checker.reset();
    return 0;
}
