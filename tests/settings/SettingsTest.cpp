#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/StartupChecks.h"
#include "settings/AcrobatCheck.h"
#include "settings/AppSettings.h"
#include "settings/DataFiles.h"
#include "settings/WindowGeometry.h"
#include "support/TestSupport.h"

namespace {

SettingsRecord LoadFromFile(const ScopedTestHome& home, const std::string& content)
{
    MakeFolders(home.Home() + "/.config");
    WriteBytes(home.ConfigFile(), content);
    auto config = CreateAppConfig();
    SettingsRecord s;
    LoadSettings(*config, s);
    return s;
}

} // namespace

TEST(Settings, CleanStartTakesEveryDefault)
{
    ScopedTestHome home;
    auto config = CreateAppConfig();
    SettingsRecord s;
    LoadSettings(*config, s);
    EXPECT_EQ(s.baseDir, home.Home() + "/SidoraProjects");
    EXPECT_EQ(s.srcDir, "/.");
    EXPECT_EQ(s.firstFolder, "System/Documents");
    EXPECT_EQ(s.secondFolder, "System/Pagefiles");
    EXPECT_EQ(s.threshold, 45);
    EXPECT_TRUE(s.reduceErrors);
    EXPECT_TRUE(s.warnHiRes);
    // Loading writes nothing back.
    EXPECT_FALSE(wxFileExists(home.ConfigFile()));
}

TEST(Settings, StoredValuesAreLoadedUnclampedAndEmptyBaseDirTakesDefault)
{
    ScopedTestHome home;
    const SettingsRecord s = LoadFromFile(home,
        "baseDir=\nsrcDir=/data/in\nfirstFolder=A\nsecondFolder=B\nthreshold=200\n"
        "reduceErrors=0\nwarnHiRes=0\n");
    EXPECT_EQ(s.baseDir, home.Home() + "/SidoraProjects");
    EXPECT_EQ(s.srcDir, "/data/in");
    EXPECT_EQ(s.firstFolder, "A");
    EXPECT_EQ(s.secondFolder, "B");
    EXPECT_EQ(s.threshold, 200);
    EXPECT_FALSE(s.reduceErrors);
    EXPECT_FALSE(s.warnHiRes);
}

TEST(Settings, OneBadByteSpoilsOnlyItsOwnLine)
{
    ScopedTestHome home;
    // A non-ASCII projects folder, and a line below it with a byte that is
    // not UTF-8: the folder must stay the folder it names.
    const SettingsRecord s = LoadFromFile(
        home, "baseDir=/data/Proj\xC3\xA9ts\nsrcDir=/in\xFF\nfirstFolder=A\nthreshold=30\n");
    EXPECT_EQ(s.baseDir, wxString::FromUTF8("/data/Proj\xC3\xA9ts"));
    EXPECT_EQ(s.firstFolder, "A");
    EXPECT_EQ(s.threshold, 30);
    EXPECT_TRUE(s.srcDir.StartsWith("/in"));

    // Saved again, the good lines stay UTF-8 and the bad byte is kept as it was.
    {
        auto config = CreateAppConfig();
        SettingsRecord again = s;
        again.threshold = 31;
        SaveSettings(*config, again);
    }
    const std::string bytes = ReadBytes(home.ConfigFile());
    EXPECT_NE(bytes.find("baseDir=/data/Proj\xC3\xA9ts"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("srcDir=/in\xFF"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("threshold=31"), std::string::npos) << bytes;
}

TEST(Settings, BadValuesFallBackToDefaults)
{
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"wrong types", "threshold=abc\nreduceErrors=yes please\nwarnHiRes=\n"},
        {"truncated", "threshold=4"},
        {"garbage", std::string("\x00\xff\xfe[[[\n=\n\xc3", 9)},
        {"number too large", "threshold=99999999999999999999\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTestHome home;
        const SettingsRecord s = LoadFromFile(home, c.content);
        if (std::string(c.name) == "truncated")
            EXPECT_EQ(s.threshold, 4);
        else
            EXPECT_EQ(s.threshold, 45);
        EXPECT_TRUE(s.reduceErrors);
        EXPECT_TRUE(s.warnHiRes);
        EXPECT_EQ(s.baseDir, home.Home() + "/SidoraProjects");
    }
}

TEST(Settings, TheKeyTableNamesEveryKeyWithItsDefaultAndSaves)
{
    std::vector<std::string> names, run, preference;
    for (const SettingKey& key : SettingKeys()) {
        names.push_back(key.name);
        if (key.runSetting)
            run.push_back(key.name);
        if (key.preferenceSetting)
            preference.push_back(key.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"baseDir", "srcDir", "firstFolder", "secondFolder",
                                               "threshold", "reduceErrors", "warnHiRes"}));
    EXPECT_EQ(run, (std::vector<std::string>{"baseDir", "srcDir", "firstFolder", "secondFolder",
                                             "threshold", "reduceErrors"}));
    EXPECT_EQ(preference, (std::vector<std::string>{"baseDir", "firstFolder", "secondFolder"}));

    // Every key written alone is the only one the partial saves touch.
    ScopedTestHome home;
    SettingsRecord s;
    s.baseDir = "/p";
    s.warnHiRes = false;
    {
        auto config = CreateAppConfig();
        SavePreferenceSettings(*config, s);
    }
    const std::string text = ReadBytes(home.ConfigFile());
    EXPECT_NE(text.find("baseDir=/p"), std::string::npos);
    EXPECT_EQ(text.find("warnHiRes"), std::string::npos);
    EXPECT_EQ(text.find("threshold"), std::string::npos);
}

TEST(Settings, SaveWritesAllSevenAndTheyReadBack)
{
    ScopedTestHome home;
    SettingsRecord s;
    s.baseDir = "/p";
    s.srcDir = "/s";
    s.firstFolder = "F";
    s.secondFolder = "G";
    s.threshold = 7;
    s.reduceErrors = false;
    s.warnHiRes = true;
    {
        auto config = CreateAppConfig();
        SaveSettings(*config, s);
    }
    const std::string text = ReadBytes(home.ConfigFile());
    for (const char* key : {"baseDir=/p", "srcDir=/s", "firstFolder=F", "secondFolder=G",
                            "threshold=7", "reduceErrors=0", "warnHiRes=1"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
    auto config = CreateAppConfig();
    SettingsRecord back;
    LoadSettings(*config, back);
    EXPECT_EQ(back.baseDir, "/p");
    EXPECT_EQ(back.threshold, 7);
    EXPECT_FALSE(back.reduceErrors);
}

TEST(Settings, RunSettingsLeaveTheWarningSwitchAlone)
{
    ScopedTestHome home;
    SettingsRecord s;
    s.threshold = 12;
    auto config = CreateAppConfig();
    SaveRunSettings(*config, s);
    EXPECT_EQ(config->ReadLong("threshold", 0), 12);
    EXPECT_FALSE(config->HasEntry("warnHiRes"));
}

TEST(Settings, ProjectsFolderIsCreatedOneLevelOnly)
{
    TempDir dir;
    EnsureFolderExists(dir / "projects");
    EXPECT_TRUE(wxDirExists(dir / "projects"));
    EnsureFolderExists(dir / "missing/projects");
    EXPECT_FALSE(wxDirExists(dir / "missing/projects"));
}

TEST(WindowGeometry, ClampCases)
{
    struct Case {
        WindowGeometry in;
        int displayW, displayH;
        int x, y;
    };
    const Case cases[] = {
        {{100, 100, 900, 500}, 1920, 1080, 100, 100},   // first start
        {{-50, 10, 900, 500}, 1920, 1080, 0, 10},       // negative x
        {{1900, 10, 900, 500}, 1920, 1080, 1020, 10},   // right edge pulled back
        {{100, 10, 2500, 500}, 1920, 1080, -580, 10},   // wider than the display
        {{10, 900, 900, 500}, 1920, 1080, 10, 580},     // bottom edge pulled back
        {{10, -5, 900, 1200}, 1920, 1080, 10, -120},    // taller than the display
        {{100, 100, 900, 500}, 800, 600, -100, 100},    // small display
    };
    for (const Case& c : cases) {
        const WindowGeometry g = ClampToDisplay(c.in, c.displayW, c.displayH);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.width, c.in.width);
        EXPECT_EQ(g.height, c.in.height);
    }
}

TEST(WindowGeometry, MissingOrBadValuesTakeDefaults)
{
    ScopedTestHome home;
    MakeFolders(home.Home() + "/.config");
    WriteBytes(home.ConfigFile(), "xPos=12\nyPos=abc\n");
    auto config = CreateAppConfig();
    const WindowGeometry g = ReadWindowGeometry(*config);
    EXPECT_EQ(g.x, 12);
    EXPECT_EQ(g.y, 100);
    EXPECT_EQ(g.width, 900);
    EXPECT_EQ(g.height, 500);
}

TEST(RendererPresence, OutcomesAndMessages)
{
    const PresenceOutcome ok = EvaluateRendererPresence(RendererStatus::Usable);
    EXPECT_TRUE(ok.message.empty());
    EXPECT_FALSE(ok.disableNew || ok.endProgram);

    const PresenceOutcome missing = EvaluateRendererPresence(RendererStatus::Missing);
    EXPECT_EQ(missing.message, "This product requires Adobe Acrobat Standard or Professional!");
    EXPECT_TRUE(missing.disableNew);
    EXPECT_FALSE(missing.endProgram);

    const PresenceOutcome old = EvaluateRendererPresence(RendererStatus::TooOld);
    EXPECT_EQ(old.message, "Sidora requires Acrobat 7 or newer!");
    EXPECT_TRUE(old.endProgram);
}

TEST(StartupChecks, ReaderFoundByCaseSensitiveSubstringInFirst1024)
{
    EXPECT_TRUE(IsAcrobatReaderRunning({"bash", "AcroRd32.exe"}));
    EXPECT_TRUE(IsAcrobatReaderRunning({"C:\\x\\AcroRd32.exe.bak"}));
    EXPECT_FALSE(IsAcrobatReaderRunning({"acrord32.exe", "ACRORD32.EXE"}));
    EXPECT_FALSE(IsAcrobatReaderRunning({}));
    std::vector<wxString> many(1024, "init");
    many.push_back("AcroRd32.exe");
    EXPECT_FALSE(IsAcrobatReaderRunning(many));
    many[1023] = "AcroRd32.exe";
    EXPECT_TRUE(IsAcrobatReaderRunning(many));
}

TEST(StartupChecks, SingleInstanceNameCarriesTheLoginName)
{
    EXPECT_EQ(SingleInstanceName(), "MyApp-" + wxGetUserId());
}

TEST(DataFiles, FoundFromAnotherWorkingFolder)
{
    // The data files are installed next to the test program, as next to
    // the program in the build tree.
    TempDir elsewhere;
    WriteBytes(elsewhere / "no-such-file", "only in the working folder");
    const wxString old = wxGetCwd();
    wxSetWorkingDirectory(elsewhere.Path());
    const wxString exeDir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    EXPECT_EQ(FindDataFile("Help/Help.html"), exeDir + "/Help/Help.html");
    EXPECT_EQ(FindDataFile("test.pdf"), exeDir + "/test.pdf");
    // The working folder comes last, but still counts.
    EXPECT_EQ(FindDataFile("no-such-file"), elsewhere / "no-such-file");
    wxRemoveFile(elsewhere / "no-such-file");
    EXPECT_EQ(FindDataFile("no-such-file"), "");
    wxSetWorkingDirectory(old);
}
