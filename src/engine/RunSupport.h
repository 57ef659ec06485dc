// Pieces shared by the comparison and recompare runs.
#pragma once

#include <wx/string.h>

#include "engine/ComparisonRun.h"

class ProgressReporter;

// The services with every empty member replaced by its default.
ComparisonServices WithDefaults(const ComparisonServices& given);

// Opens a run's progress display, holds it in currentProgress, and closes
// it on every way out.
class RunProgressScope {
public:
    RunProgressScope(ProgressReporter& reporter, const wxString& title, int range);
    ~RunProgressScope();
    RunProgressScope(const RunProgressScope&) = delete;
    RunProgressScope& operator=(const RunProgressScope&) = delete;

private:
    ProgressReporter& progress;
};

// The message shown when a file of the run cannot be written.
wxString CannotSaveMessage(const wxString& path);
