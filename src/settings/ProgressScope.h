// The progress display of one long run, open for exactly as long as the
// scope lives and reachable through currentProgress meanwhile.
#pragma once

#include <wx/string.h>

class ProgressReporter;

// Opens `reporter` with `title` and `range`, holds it in currentProgress,
// and closes it (and clears currentProgress) on every way out.
class RunProgressScope {
public:
    RunProgressScope(ProgressReporter& reporter, const wxString& title, int range);
    ~RunProgressScope();
    RunProgressScope(const RunProgressScope&) = delete;
    RunProgressScope& operator=(const RunProgressScope&) = delete;

private:
    ProgressReporter& progress;
};
