// Process-wide state shared by the windows and the runs. Everything here is
// used on the GUI thread only (or by a headless front end's single thread).
#pragma once

#include <map>

#include "engine/RgbImage.h"
#include <wx/string.h>

class wxConfigBase;
class ProgressReporter;

// One field per configuration key.
struct SettingsRecord {
    wxString baseDir;       // projects folder
    wxString srcDir;        // folder documents were last added from
    wxString firstFolder;   // "Quick add" filter of the first list
    wxString secondFolder;  // "Quick add" filter of the second list
    int threshold = 0;
    bool reduceErrors = false;
    bool warnHiRes = false;
};

// The three images of the page on show in the viewer.
struct ShownImages {
    RgbImage diff;
    RgbImage first;
    RgbImage second;
    void Clear();
};

extern SettingsRecord AppSettings;
// Owned by the project list panel (or a front end) while it exists.
extern wxConfigBase* appConfig;
// Page image extension, ".tif" once start-up has run.
extern wxString pageImageExt;
extern wxString currentProjectDir;
extern wxString currentProjectName;
extern bool runCancelled;
// Progress of the long operation under way, or nullptr.
extern ProgressReporter* currentProgress;
// Project folder name ("Report.cmp") to its full path, as in "projects.txt".
extern std::map<wxString, wxString> ProjectMap;
extern ShownImages shownImages;

// Resets all of the above to their state at process start (for tests).
void ResetAppState();
