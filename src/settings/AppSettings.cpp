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
    // Decoded as UTF-8 with every invalid byte kept as a private-use
    // character (and written back as the same byte): one bad byte spoils at
    // most its own line. The toolkit's default would read the whole file as
    // Latin-1 then, changing every non-ASCII path in it.
    const wxMBConvUTF8 utf8KeepingBadBytes(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return std::make_unique<wxFileConfig>(kAppName, wxEmptyString, wxEmptyString,
                                          wxEmptyString,
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE,
                                          utf8KeepingBadBytes);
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
    config.Flush();
}

void SaveRunSettings(wxConfigBase& config, const SettingsRecord& s)
{
    config.Write("baseDir", s.baseDir);
    config.Write("srcDir", s.srcDir);
    config.Write("firstFolder", s.firstFolder);
    config.Write("secondFolder", s.secondFolder);
    config.Write("threshold", static_cast<long>(s.threshold));
    config.Write("reduceErrors", s.reduceErrors);
    config.Flush();
}

void SavePreferenceSettings(wxConfigBase& config, const SettingsRecord& s)
{
    config.Write("baseDir", s.baseDir);
    config.Write("firstFolder", s.firstFolder);
    config.Write("secondFolder", s.secondFolder);
    config.Flush();
}

void EnsureFolderExists(const wxString& folder)
{
    if (folder.empty() || wxDirExists(folder))
        return;
    wxLogNull quiet;
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, 0);
}
