#include "settings/AppSettings.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/fileconf.h>
#include <wx/strconv.h>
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

}  // namespace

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
    // Decoded as UTF-8 with every invalid byte kept as a private-use
    // character (and written back as the same byte): one bad byte spoils at
    // most its own line. The toolkit's default would read the whole file as
    // Latin-1 then, changing every non-ASCII path in it.
    const wxMBConvUTF8 utf8KeepingBadBytes(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return std::make_unique<wxFileConfig>(kAppName, wxEmptyString, wxEmptyString, wxEmptyString,
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE,
                                          utf8KeepingBadBytes);
}

const std::vector<SettingKey>& SettingKeys()
{
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> k;
        auto text = [&](const char* name, wxString SettingsRecord::*field, wxString (*def)(),
                        bool run, bool preference) {
            SettingKey key{name};
            key.text = field;
            key.textDefault = def;
            key.runSetting = run;
            key.preferenceSetting = preference;
            k.push_back(key);
        };
        text("baseDir", &SettingsRecord::baseDir, nullptr, true, true);
        text(
            "srcDir", &SettingsRecord::srcDir, [] { return wxString("/."); }, true, false);
        text(
            "firstFolder", &SettingsRecord::firstFolder,
            [] { return "System" + Sep() + "Documents"; }, true, true);
        text(
            "secondFolder", &SettingsRecord::secondFolder,
            [] { return "System" + Sep() + "Pagefiles"; }, true, true);
        SettingKey threshold{"threshold"};
        threshold.number = &SettingsRecord::threshold;
        threshold.numberDefault = 45;
        threshold.runSetting = true;
        k.push_back(threshold);
        SettingKey reduceErrors{"reduceErrors"};
        reduceErrors.flag = &SettingsRecord::reduceErrors;
        reduceErrors.flagDefault = true;
        reduceErrors.runSetting = true;
        k.push_back(reduceErrors);
        SettingKey warnHiRes{"warnHiRes"};
        warnHiRes.flag = &SettingsRecord::warnHiRes;
        warnHiRes.flagDefault = true;
        k.push_back(warnHiRes);
        return k;
    }();
    return keys;
}

void LoadSettings(wxConfigBase& config, SettingsRecord& s)
{
    for (const SettingKey& key : SettingKeys()) {
        if (key.text)
            s.*key.text =
                ReadString(config, key.name, key.textDefault ? key.textDefault() : s.*key.text);
        else if (key.number)
            s.*key.number = ReadInt(config, key.name, key.numberDefault);
        else
            s.*key.flag = ReadFlag(config, key.name, key.flagDefault);
    }
    if (s.baseDir.empty())
        s.baseDir = DefaultProjectsFolder();
}

namespace {

void WriteKeys(wxConfigBase& config, const SettingsRecord& s, bool (*chosen)(const SettingKey& key))
{
    for (const SettingKey& key : SettingKeys()) {
        if (!chosen(key))
            continue;
        if (key.text)
            config.Write(key.name, s.*key.text);
        else if (key.number)
            config.Write(key.name, static_cast<long>(s.*key.number));
        else
            config.Write(key.name, s.*key.flag);
    }
    FlushConfig(config);
}

}  // namespace

void SaveSettings(wxConfigBase& config, const SettingsRecord& s)
{
    WriteKeys(config, s, [](const SettingKey&) { return true; });
}

void SaveRunSettings(wxConfigBase& config, const SettingsRecord& s)
{
    WriteKeys(config, s, [](const SettingKey& key) { return key.runSetting; });
}

void SavePreferenceSettings(wxConfigBase& config, const SettingsRecord& s)
{
    WriteKeys(config, s, [](const SettingKey& key) { return key.preferenceSetting; });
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

}  // namespace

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
