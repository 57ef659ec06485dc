// Progress of the runs on standard error, and Ctrl+C as Cancel.
#pragma once

#include <chrono>
#include <cstdio>

#include "settings/Progress.h"

// Installs a SIGINT handler that asks the running operation to cancel (the
// run stops between items, as with the Cancel button). A second Ctrl+C ends
// the process at once.
void InstallInterruptHandler();
bool InterruptRequested();
void ClearInterruptForTesting();

// Draws a bar "title [#####.....] 12/50  0:05 elapsed, 0:15 left" on
// `out` when it is a terminal; otherwise shows nothing. Reports a cancel
// once Ctrl+C was pressed.
class TerminalProgress final : public ProgressReporter {
public:
    explicit TerminalProgress(FILE* out);
    ~TerminalProgress() override;

    void Begin(const wxString& title, int range) override;
    bool Update(int value, const wxString& message) override;
    bool Pulse(const wxString& message) override;
    bool KeepAlive() override;
    void End() override;

private:
    // Draws the bar at `value`; `force` draws even within the tenth of a
    // second after the last drawing.
    void Draw(int value, bool force = false);

    FILE* out;
    bool interactive;
    bool open = false;
    wxString title;
    int range = 0;
    int lastValue = 0;  // the last value reported
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDraw;
};
