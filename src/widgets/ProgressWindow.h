// The toolkit's progress dialog behind the progress interface of the runs:
// application-modal, with Cancel, a smooth bar and the remaining time,
// hiding itself at the end of its range.
#pragma once

#include <chrono>
#include <memory>

#include <wx/progdlg.h>

#include "settings/Progress.h"

class ProgressWindow final : public ProgressReporter {
public:
    // `countSteps` false gives the pulsed "Searching..." kind of window,
    // which shows no times. `standingMessage` is shown while no step names
    // one (a pulsed window gets none from its run).
    explicit ProgressWindow(wxWindow* parent, bool countSteps = true,
                            const wxString& standingMessage = wxString());
    ~ProgressWindow() override;

    void Begin(const wxString& title, int range) override;
    bool Update(int value, const wxString& message) override;
    // Pulses the window at most every 50 ms (see kPulseInterval); between
    // those, only a press of Cancel is looked at.
    bool Pulse(const wxString& message) override;
    bool KeepAlive() override;
    void End() override;

    // The dialog while it is open (tests press its Cancel button).
    wxGenericProgressDialog* Dialog() const { return dialog.get(); }

private:
    wxWindow* parent;
    bool countSteps;
    wxString standingMessage;
    std::unique_ptr<wxGenericProgressDialog> dialog;
    int lastValue = 0;
    bool cancelled = false;
    bool pulsed = false;
    std::chrono::steady_clock::time_point lastPulse;
};
