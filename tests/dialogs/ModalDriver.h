// Drives dialogs that really run their modal loop: waits until a dialog of
// a given class is shown modally, then acts on it from inside its loop.
#pragma once

#include <functional>
#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "support/GuiTestSupport.h"

class ModalDriverBase : public wxTimer {
public:
    // `limitMs`: a dialog still open then is ended and fails the test.
    explicit ModalDriverBase(int limitMs);
    ~ModalDriverBase() override;
    bool Acted() const { return acted; }

protected:
    virtual bool TryAct(wxWindow* window) = 0;

private:
    void Notify() override;

    AllowRealDialogs realDialogs;
    wxLongLong deadline;
    bool acted = false;
};

template <class Dialog>
class ModalDriver : public ModalDriverBase {
public:
    explicit ModalDriver(std::function<void(Dialog*)> fn, int limitMs = 15000)
        : ModalDriverBase(limitMs), act(std::move(fn))
    {
    }

protected:
    bool TryAct(wxWindow* window) override
    {
        auto* dialog = dynamic_cast<Dialog*>(window);
        if (!dialog || !dialog->IsModal() || !dialog->IsShown())
            return false;
        // Acting later, from the dialog's own loop, lets the action open
        // further modal dialogs without blocking this timer.
        dialog->CallAfter([this, dialog] { act(dialog); });
        return true;
    }

private:
    std::function<void(Dialog*)> act;
};

// Presses the button `id` of `window` the way a click does.
void PressButton(wxWindow* window, int id);

// Types Ctrl+W into `window` through the real input queue.
void TypeCtrlW(wxWindow* window);
