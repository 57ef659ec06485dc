// Loading and saving the settings record through the configuration.
#pragma once

#include <memory>
#include <vector>

#include <wx/confbase.h>

#include "settings/AppState.h"

inline constexpr const char* kAppName = "Brennick Sidora";

// The home folder, the separator and "SidoraProjects".
wxString DefaultProjectsFolder();

// The configuration file of the user, in the XDG configuration folder,
// merged over the read-only global one. The folder is created if missing.
std::unique_ptr<wxConfigBase> CreateAppConfig();

// One configuration key of the settings record: its name, its field (text,
// number or flag), its default, and which partial saves write it. Loading,
// saving and the tests go through this one table.
struct SettingKey {
    const char* name;
    wxString SettingsRecord::*text = nullptr;
    int SettingsRecord::*number = nullptr;
    bool SettingsRecord::*flag = nullptr;
    // The default of a text key; nullptr for "baseDir", whose default is the
    // folder DefaultProjectsFolder() names.
    wxString (*textDefault)() = nullptr;
    int numberDefault = 0;
    bool flagDefault = false;
    bool runSetting = false;         // written by SaveRunSettings
    bool preferenceSetting = false;  // written by SavePreferenceSettings
};

// The seven keys, in record order.
const std::vector<SettingKey>& SettingKeys();

// Reads the seven settings with their defaults. A value that is missing or
// cannot be read as its type takes the default; an empty "baseDir" too.
void LoadSettings(wxConfigBase& config, SettingsRecord& settings);

// Writes all seven settings, in record order, and flushes.
void SaveSettings(wxConfigBase& config, const SettingsRecord& settings);

// Writes the six settings a comparison run uses ("warnHiRes" excepted).
void SaveRunSettings(wxConfigBase& config, const SettingsRecord& settings);

// Writes "baseDir", "firstFolder" and "secondFolder" (after Preferences OK).
void SavePreferenceSettings(wxConfigBase& config, const SettingsRecord& settings);

// Writes what `config` holds to its file now. A failure is silent (no box,
// no log line), and a settings file that cannot be replaced is not touched
// at all, so that no temporary file is left beside it.
void FlushConfig(wxConfigBase& config);

// Creates `folder` when it does not exist (one level; failure is silent).
void EnsureFolderExists(const wxString& folder);
