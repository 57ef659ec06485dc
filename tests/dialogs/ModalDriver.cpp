/*
 * Polls the top-level windows from a timer, which keeps ticking inside a modal dialog's own loop,
 * and offers them to TryAct until one is accepted. The timer then runs on as a watchdog until the
 * deadline. The free functions supply input for such actions.
 */
#include "ModalDriver.h"

#include <wx/button.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

ModalDriverBase::ModalDriverBase(int limitMs) : deadline(wxGetLocalTimeMillis() + limitMs)
{
    Start(20);
}

ModalDriverBase::~ModalDriverBase()
{
    Stop();
}

void ModalDriverBase::Notify()
{
    if (!acted) {
        for (wxWindow* window : wxTopLevelWindows) {
            if (TryAct(window)) {
                acted = true;
                return;
            }
        }
    }
    // Reached after acting too, so a dialog that the action leaves open is still caught.
    if (wxGetLocalTimeMillis() < deadline)
        return;
    // Otherwise every later tick would repeat this pass.
    Stop();
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal()) {
            ADD_FAILURE() << "modal dialog \"" << dialog->GetTitle().utf8_string()
                          << "\" still open at the time limit";
            dialog->EndModal(wxID_CANCEL);
        }
    }
}

void PressButton(wxWindow* window, int id)
{
    auto* button = wxDynamicCast(window->FindWindow(id), wxButton);
    // A failed ASSERT leaves only this function; the caller carries on.
    ASSERT_NE(button, nullptr) << "no button " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

void TypeCtrlW(wxWindow* window)
{
    // Simulated keys go to whichever window has the focus.
    window->Raise();
    window->SetFocus();
    wxUIActionSimulator input;
    const wxRect rect = window->GetScreenRect();
    input.MouseMove(rect.GetLeft() + rect.GetWidth() / 2, rect.GetTop() + rect.GetHeight() / 2);
    input.Char('w', wxMOD_CONTROL);
}
