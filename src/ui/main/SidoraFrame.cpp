#include "ui/main/SidoraFrame.h"

#include <algorithm>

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
    // Within the screen's work area (without panels and docks), which
    // begins at its own origin.
    const wxRect area = WorkArea();
    g.x -= area.x;
    g.y -= area.y;
    g = ClampToDisplay(g, area.width, area.height);
    SetSize(g.x + area.x, g.y + area.y, g.width, g.height);
    Move(g.x + area.x, g.y + area.y);
    // A window manager adds its title bar and borders around the window
    // only once it is shown: then the whole frame is brought onto the screen.
    Bind(wxEVT_SHOW, &SidoraFrame::OnShown, this);

    RegisterWindowImageCodecs();
}

wxRect SidoraFrame::WorkArea() const
{
    const int index = wxDisplay::GetFromWindow(this);
    const wxRect area =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    if (area.width > 0 && area.height > 0)
        return area;
    const wxSize display = wxGetDisplaySize();
    return wxRect(0, 0, display.GetWidth(), display.GetHeight());
}

void SidoraFrame::OnShown(wxShowEvent& event)
{
    event.Skip();
    if (!event.IsShown())
        return;
    Unbind(wxEVT_SHOW, &SidoraFrame::OnShown, this);
    // The decorations are known a moment after the window is mapped.
    CallAfter([this] { KeepOnScreen(); });
    decorationTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { KeepOnScreen(); });
    decorationTimer.StartOnce(500);
}

void SidoraFrame::KeepOnScreen()
{
    if (IsMaximized() || IsFullScreen() || IsIconized())
        return;
    const wxRect area = WorkArea();
    // The frame as the window manager draws it: the window with its title
    // bar and borders.
    const wxRect outer = GetRect();
    if (area.Contains(outer))
        return;
    const wxSize extra = outer.GetSize() - GetClientSize();
    wxRect fitted = outer;
    fitted.width = std::min(outer.width, area.width);
    fitted.height = std::min(outer.height, area.height);
    fitted.x = std::clamp(outer.x, area.x, area.GetRight() + 1 - fitted.width);
    fitted.y = std::clamp(outer.y, area.y, area.GetBottom() + 1 - fitted.height);
    if (fitted.GetSize() != outer.GetSize())
        SetClientSize(fitted.GetSize() - extra);
    Move(fitted.GetPosition());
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
