#include "ui/main/SidoraPanel.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>

#include "settings/AcrobatCheck.h"
#include "settings/AppSettings.h"
#include "settings/AppState.h"
#include "settings/ImageCodecs.h"
#include "settings/Services.h"
#include "widgets/MyListBox.h"

namespace {
// The configuration lives exactly as long as the panel.
std::unique_ptr<wxConfigBase> ownedConfig;
} // namespace

SidoraPanel::SidoraPanel(wxFrame* parentFrame)
    : MainPanel(parentFrame, wxID_ANY, wxDefaultPosition, wxSize(450, 201), wxTAB_TRAVERSAL),
      frame(parentFrame)
{
    RegisterImageCodecs();

    ownedConfig = CreateAppConfig();
    appConfig = ownedConfig.get();
    LoadSettings(*appConfig, AppSettings);

    CheckAcrobat();

    EnsureFolderExists(AppSettings.baseDir);
}

SidoraPanel::~SidoraPanel()
{
    SaveSettings();
    appConfig = nullptr;
    ownedConfig.reset();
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
