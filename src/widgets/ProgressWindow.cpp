#include "widgets/ProgressWindow.h"

#include <algorithm>

namespace {

// A folder walk pulses once for every file and folder; repainting the
// window that often would cost several times the walk itself. Pulses closer
// together than this only look at the Cancel button.
constexpr auto kPulseInterval = std::chrono::milliseconds(50);

}  // namespace

ProgressWindow::ProgressWindow(wxWindow* parentWindow, bool countStepsFlag,
                               const wxString& standing)
    : parent(parentWindow), countSteps(countStepsFlag), standingMessage(standing)
{
}

ProgressWindow::~ProgressWindow()
{
    End();
}

void ProgressWindow::Begin(const wxString& title, int range)
{
    End();
    cancelled = false;
    lastValue = 0;
    pulsed = false;
    int style = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH;
    if (countSteps)
        style |= wxPD_AUTO_HIDE | wxPD_REMAINING_TIME;
    // A gauge needs a range of at least 1; an empty run still opens and
    // closes its window.
    dialog = std::make_unique<wxGenericProgressDialog>(title, standingMessage, std::max(range, 1),
                                                       parent, style);
}

bool ProgressWindow::Update(int value, const wxString& message)
{
    if (!dialog)
        return !cancelled;
    lastValue = value;
    if (!dialog->Update(value, message))
        cancelled = true;
    return !cancelled;
}

bool ProgressWindow::Pulse(const wxString& message)
{
    if (!dialog)
        return !cancelled;
    const auto now = std::chrono::steady_clock::now();
    if (pulsed && now - lastPulse < kPulseInterval) {
        if (dialog->WasCancelled())
            cancelled = true;
        return !cancelled;
    }
    pulsed = true;
    lastPulse = now;
    if (!dialog->Pulse(message))
        cancelled = true;
    return !cancelled;
}

bool ProgressWindow::KeepAlive()
{
    if (!dialog)
        return !cancelled;
    if (!dialog->Update(lastValue))
        cancelled = true;
    return !cancelled;
}

void ProgressWindow::End()
{
    if (dialog) {
        dialog->Hide();
        dialog.reset();
    }
}
