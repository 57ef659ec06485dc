// Helpers of the GUI tests. Include this header (not wx/testing.h directly)
// so that wxTEST_DIALOG uses a hook that fails the test instead of showing
// an unexpected dialog for real.
#pragma once

#include "WindowCapture.h"  // PumpEvents

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/string.h>

class wxWindow;

class GTestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook
#include <wx/testing.h>

// wxTEST_DIALOG's hook: a dialog that was not expected fails the test and is
// answered with Cancel instead of being shown.
class GTestModalHook : public wxTestingModalHook {
public:
    GTestModalHook(const char* file = nullptr, int line = 0, const char* func = nullptr)
        : wxTestingModalHook(file, line, func)
    {
    }

protected:
    int Enter(wxDialog* dlg) override
    {
        const int rc = wxTestingModalHook::Enter(dlg);
        return rc == wxID_NONE ? wxID_CANCEL : rc;
    }
    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg.utf8_string(); }
};

// An expectation that hands the dialog to a function, which may look at or
// change its controls and returns the modal result.
template <class Dialog, class Fn>
class wxExpectDialogWith : public wxExpectModalBase<Dialog> {
public:
    explicit wxExpectDialogWith(Fn fn) : handler(std::move(fn)) {}

protected:
    int OnInvoked(Dialog* dlg) const override { return handler(dlg); }

private:
    Fn handler;
};

template <class Dialog, class Fn>
wxExpectDialogWith<Dialog, Fn> ExpectDialog(Fn fn)
{
    return wxExpectDialogWith<Dialog, Fn>(std::move(fn));
}

// Runs the toolkit's pending events for about `milliseconds`.

// Paints `window` and saves what it shows as a PNG under the build's
// "screenshots" folder. Returns the saved path (empty on failure).
wxString SaveScreenshot(wxWindow* window, const wxString& name);

// Gives `window` the keyboard focus the way a user does: raises its
// top-level window, moves the pointer over it and focuses it.
void FocusForTyping(wxWindow* window);

// Clicks the middle of `control` as a user does: the pointer moves there and
// the left button goes down and up through the real input queue; then
// pumps events. The control must be enabled.
void ClickLikeAUser(wxWindow* control);

// Types `keys` into the focused window through the real input queue, one
// key press at a time; "\b" is BackSpace. Pumps events after every key.
void TypeKeys(const wxString& keys);

// Lets modal dialogs run for real while the object lives (they must be
// ended by the test, for example from a timer).
class AllowRealDialogs {
public:
    AllowRealDialogs();
    ~AllowRealDialogs();
};
