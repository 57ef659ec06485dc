#include "settings/ProgressScope.h"

#include "settings/AppState.h"
#include "settings/Progress.h"

RunProgressScope::RunProgressScope(ProgressReporter& reporter, const wxString& title, int range)
    : progress(reporter)
{
    // Current before it opens and until it has closed: the display may
    // be asked for by code that runs while it opens or closes.
    currentProgress = &progress;
    progress.Begin(title, range);
}

RunProgressScope::~RunProgressScope()
{
    progress.End();
    currentProgress = nullptr;
}
