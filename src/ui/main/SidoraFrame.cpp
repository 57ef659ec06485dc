#include "ui/main/SidoraFrame.h"

#include <wx/display.h>
#include <wx/sizer.h>

#include "settings/AppSettings.h"
#include "settings/AppState.h"
#include "widgets/WxImages.h"
#include "settings/WindowGeometry.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/HelpDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/SidoraPanel.h"

// clang-format off
wxBEGIN_EVENT_TABLE(SidoraFrame, MainFrame)
    EVT_CLOSE(SidoraFrame::OnClose)
    EVT_MENU(wxID_EXIT, SidoraFrame::OnQuit)
    EVT_MENU(wxID_ABOUT, SidoraFrame::OnAbout)
    EVT_MENU(wxID_HELP, SidoraFrame::OnHelp)
    EVT_MENU(wxID_PREFERENCES, SidoraFrame::OnPreferences)
wxEND_EVENT_TABLE()
// clang-format on

SidoraFrame::SidoraFrame(wxWindow* parent, wxWindowID id)
    : MainFrame(parent, id, "Sidora", wxDefaultPosition, wxSize(500, 300),
                wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    panel = new SidoraPanel(this);
    sizer->Add(panel, 1, wxEXPAND, 0);

    const wxSize panelSize = panel->GetSize();
    SetSizer(sizer);
    sizer->Fit(this);
    sizer->SetSizeHints(this);
    SetClientSize(panelSize);

    WindowGeometry g;
    if (appConfig)
        g = ReadWindowGeometry(*appConfig);
    const wxSize display = wxGetDisplaySize();
    g = ClampToDisplay(g, display.GetWidth(), display.GetHeight());
    SetSize(g.x, g.y, g.width, g.height);
    Move(g.x, g.y);

    RegisterWindowImageCodecs();
}

void SidoraFrame::OnClose(wxCloseEvent&)
{
    const wxPoint pos = GetPosition();
    const wxSize size = GetSize();
    if (appConfig)
        WriteWindowGeometry(*appConfig, {pos.x, pos.y, size.GetWidth(), size.GetHeight()});
    Destroy();
}

void SidoraFrame::OnQuit(wxCommandEvent&)
{
    Close(false);
}

void SidoraFrame::OnAbout(wxCommandEvent&)
{
    AboutDialog about(this);
    about.ShowModal();
}

void SidoraFrame::OnHelp(wxCommandEvent&)
{
    HelpDialog help(this);
    help.ShowModal();
}

void SidoraFrame::OnPreferences(wxCommandEvent&)
{
    SettingsDialog preferences(this);
    preferences.GetFolderField()->ChangeValue(AppSettings.baseDir);
    preferences.GetFirstField()->ChangeValue(AppSettings.firstFolder);
    preferences.GetSecondField()->ChangeValue(AppSettings.secondFolder);
    preferences.Centre(wxBOTH);
    preferences.GetSizer()->SetSizeHints(&preferences);
    if (preferences.ShowModal() != wxID_OK)
        return;
    // Taken as typed; the new folder is used from the next list reload on.
    AppSettings.baseDir = preferences.GetFolderField()->GetValue();
    AppSettings.firstFolder = preferences.GetFirstField()->GetValue();
    AppSettings.secondFolder = preferences.GetSecondField()->GetValue();
    if (appConfig)
        SavePreferenceSettings(*appConfig, AppSettings);
}
