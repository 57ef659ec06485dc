/*
 * Defines the shared globals with their start values. ResetAppState repeats those values by hand,
 * so a changed initial value has to be changed in both places.
 */
#include "settings/AppState.h"

SettingsRecord AppSettings;
wxConfigBase* appConfig = nullptr;
wxString pageImageExt = ".tif";
wxString currentProjectDir;
wxString currentProjectName;
bool runCancelled = false;
ProgressReporter* currentProgress = nullptr;
std::map<wxString, wxString> ProjectMap;
ShownImages shownImages;

void ShownImages::Clear()
{
    diff.Destroy();
    first.Destroy();
    second.Destroy();
}

void ResetAppState()
{
    AppSettings = SettingsRecord{};
    pageImageExt = ".tif";
    currentProjectDir.clear();
    currentProjectName.clear();
    runCancelled = false;
    // Only the pointer is dropped; the reporter is not deleted here.
    currentProgress = nullptr;
    ProjectMap.clear();
    shownImages.Clear();
}
