#include "settings/AppSettings.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

wxString Sep()
{
    return wxString(wxFileName::GetPathSeparator());
}

wxString ReadString(wxConfigBase& config, const wxString& key, const wxString& def)
{
    wxString value;
    if (!config.Read(key, &value))
        return def;
    return value;
}

// A stored value that is not a number takes the default, never a partial
// parse.
int ReadInt(wxConfigBase& config, const wxString& key, int def)
{
    wxString text;
    if (!config.Read(key, &text))
        return def;
    long value = 0;
    if (!text.Trim().Trim(false).ToLong(&value) || value < INT_MIN || value > INT_MAX)
        return def;
    return static_cast<int>(value);
}

bool ReadFlag(wxConfigBase& config, const wxString& key, bool def)
{
    wxString text;
    if (!config.Read(key, &text))
        return def;
    long value = 0;
    if (!text.Trim().Trim(false).ToLong(&value))
        return def;
    return value != 0;
}

} // namespace

wxString DefaultProjectsFolder()
{
    return wxGetHomeDir() + Sep() + "SidoraProjects";
}

std::unique_ptr<wxConfigBase> CreateAppConfig()
{
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const wxString localFile = wxFileConfig::GetLocalFileName(kAppName);
    const wxString folder = wxFileName(localFile).GetPath();
    if (!folder.empty() && !wxDirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // An unreadable or damaged file must not stop the start: the values it
    // should have held take their defaults.
    wxLogNull quiet;
    return std::make_unique<wxFileConfig>(kAppName, wxEmptyString, wxEmptyString,
                                          wxEmptyString,
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
}

void LoadSettings(wxConfigBase& config, SettingsRecord& s)
{
    s.baseDir = ReadString(config, "baseDir", s.baseDir);
    if (s.baseDir.empty())
        s.baseDir = DefaultProjectsFolder();
    s.srcDir = ReadString(config, "srcDir", "/.");
    s.firstFolder = ReadString(config, "firstFolder", "System" + Sep() + "Documents");
    s.secondFolder = ReadString(config, "secondFolder", "System" + Sep() + "Pagefiles");
    s.threshold = ReadInt(config, "threshold", 45);
    s.reduceErrors = ReadFlag(config, "reduceErrors", true);
    s.warnHiRes = ReadFlag(config, "warnHiRes", true);
}

void SaveSettings(wxConfigBase& config, const SettingsRecord& s)
{
    config.Write("baseDir", s.baseDir);
    config.Write("srcDir", s.srcDir);
    config.Write("firstFolder", s.firstFolder);
    config.Write("secondFolder", s.secondFolder);
    config.Write("threshold", static_cast<long>(s.threshold));
    config.Write("reduceErrors", s.reduceErrors);
    config.Write("warnHiRes", s.warnHiRes);
    FlushConfig(config);
}

void SaveRunSettings(wxConfigBase& config, const SettingsRecord& s)
{
    config.Write("baseDir", s.baseDir);
    config.Write("srcDir", s.srcDir);
    config.Write("firstFolder", s.firstFolder);
    config.Write("secondFolder", s.secondFolder);
    config.Write("threshold", static_cast<long>(s.threshold));
    config.Write("reduceErrors", s.reduceErrors);
    FlushConfig(config);
}

void SavePreferenceSettings(wxConfigBase& config, const SettingsRecord& s)
{
    config.Write("baseDir", s.baseDir);
    config.Write("firstFolder", s.firstFolder);
    config.Write("secondFolder", s.secondFolder);
    FlushConfig(config);
}

namespace {

// Whether the settings file can be replaced: wxFileConfig writes a
// temporary file next to it and renames it over the file. A folder that is
// missing or read-only, or a "file" that is not a regular file, would fail
// after the temporary file exists and leave it behind.
bool ConfigFileReplaceable(const wxString& path)
{
    const wxFileName name(path);
    const wxString folder = name.GetPath();
    if (folder.empty() || !wxDirExists(folder) || !wxFileName::IsDirWritable(folder))
        return false;
    return !wxFileName::Exists(path) || wxFileName::FileExists(path);
}

} // namespace

void FlushConfig(wxConfigBase& config)
{
    // Write results are not looked at and never shown in a box.
    wxLogNull quiet;
    if (auto* file = dynamic_cast<wxFileConfig*>(&config)) {
        wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
        if (!ConfigFileReplaceable(wxFileConfig::GetLocalFileName(kAppName))) {
            // Nor when the configuration object goes.
            file->DisableAutoSave();
            return;
        }
    }
    config.Flush();
}

void EnsureFolderExists(const wxString& folder)
{
    if (folder.empty() || wxDirExists(folder))
        return;
    wxLogNull quiet;
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, 0);
}
