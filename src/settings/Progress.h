// How long runs (search, conversion, comparison, recomparison) report
// progress and learn of Cancel. The windows implement it with the toolkit's
// progress dialog, the command line on a terminal, tests with a recorder.
#pragma once

#include <wx/string.h>

class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;

    // Opens the progress display for an operation of `range` steps.
    virtual void Begin(const wxString& title, int range) = 0;
    // Shows step `value` with `message`. Returns false once the user has
    // asked to cancel.
    virtual bool Update(int value, const wxString& message) = 0;
    // Shows activity of unknown length. Returns false once cancelled.
    virtual bool Pulse(const wxString& message) = 0;
    // Called often while a worker runs, so the display stays painted and
    // Cancel can be pressed. Returns false once cancelled.
    virtual bool KeepAlive() = 0;
    // Closes the progress display.
    virtual void End() = 0;
};

// A reporter that shows nothing and never cancels.
class SilentProgress final : public ProgressReporter {
public:
    void Begin(const wxString&, int) override {}
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool KeepAlive() override { return true; }
    void End() override {}
};
