/*
 * Drives windows with simulated pointer and key input and captures them as PNG files. The input
 * helpers pump events after acting, so handlers have had time to run when they return. One
 * process-wide flag decides whether modal dialogs may really open.
 */
#include "support/GuiTestSupport.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

bool& RealDialogsAllowed()
{
    // This is a plain flag, not a counter: the first AllowRealDialogs object destroyed ends the
    // permission for all of them.
    static bool allowed = false;
    return allowed;
}

AllowRealDialogs::AllowRealDialogs()
{
    RealDialogsAllowed() = true;
}

AllowRealDialogs::~AllowRealDialogs()
{
    RealDialogsAllowed() = false;
}

wxString SaveScreenshot(wxWindow* window, const wxString& name)
{
    const wxImage image = CaptureClientArea(window, 100);
    if (!image.IsOk())
        return {};
    const wxString folder =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/../screenshots";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString path = folder + "/" + name + ".png";
    if (!image.SaveFile(path, wxBITMAP_TYPE_PNG))
        return {};
    return path;
}

void FocusForTyping(wxWindow* window)
{
    wxGetTopLevelParent(window)->Raise();
    const wxRect rect = window->GetScreenRect();
    wxUIActionSimulator input;
    input.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + rect.GetHeight() / 2);
    window->SetFocus();
    PumpEvents(80);
}

void ClickLikeAUser(wxWindow* control)
{
    // A failed ASSERT leaves only this function, so the calling test goes on without the click.
    ASSERT_TRUE(control->IsEnabled());
    wxUIActionSimulator input;
    // A 100 by 30 control at (200, 50) is clicked at (250, 65).
    input.MouseMove(control->GetScreenRect().GetPosition() + control->GetSize() / 2);
    PumpEvents(30);
    input.MouseClick();
    PumpEvents(150);
}

void TypeKeys(const wxString& keys)
{
    wxUIActionSimulator input;
    for (const wxUniChar c : keys) {
        if (c == '\b')
            input.Char(WXK_BACK);
        else
            input.Text(wxString(c).utf8_str());
        PumpEvents(15);
    }
}
