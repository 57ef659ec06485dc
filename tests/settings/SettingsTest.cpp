/*
 * Checks that stored settings survive a trip through the configuration file, that bad input falls
 * back to defaults, and that the startup decisions built around them come out right. Most settings
 * tests set up a ScopedTestHome, put raw text in its configuration file, open that with
 * CreateAppConfig and compare what the readers return; the saving tests go the other way and
 * search the bytes on disk. The home has to exist before the configuration is opened, since the
 * file belongs inside it. Other tests call pure functions with tables of cases. Two of them change
 * the state of the whole process, the CPU affinity and the working folder, and put it back at the
 * end.
 */
#include <sched.h>

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/StartupChecks.h"
#include "settings/AcrobatCheck.h"
#include "settings/AlignPagesSetting.h"
#include "settings/AppSettings.h"
#include "settings/DataFiles.h"
#include "settings/MinRegionSetting.h"
#include "settings/RendererSettings.h"
#include "settings/Services.h"
#include "settings/WindowGeometry.h"
#include "support/TestSupport.h"

namespace {

// Writes the text before the configuration is opened, so that the new object reads it from disk.
// The record is returned by value and outlives the configuration; the home stays with the caller,
// who can open the same file again or look at its bytes.
SettingsRecord LoadFromFile(const ScopedTestHome& home, const std::string& content)
{
    MakeFolders(home.Home() + "/.config");
    WriteBytes(home.ConfigFile(), content);
    auto config = CreateAppConfig();
    SettingsRecord s;
    LoadSettings(*config, s);
    return s;
}

}  // namespace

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
    // Loading does not limit the threshold: 200 comes back as 200, so whoever uses the record must
    // cope with such a value. An empty baseDir counts as not set, while the two switches stored as
    // 0 really turn off what is on by default.
    const SettingsRecord s = LoadFromFile(
        home, "baseDir=\nsrcDir=/data/in\nfirstFolder=A\nsecondFolder=B\nthreshold=200\n"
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
    // Just the readable start is compared, because how the bad byte appears inside a wxString is
    // not part of what this test promises. The byte itself is checked further down, in the saved
    // file.
    EXPECT_TRUE(s.srcDir.StartsWith("/in"));

    // Saved again, the good lines stay UTF-8 and the bad byte is kept as it was.
    {
        // The inner scope destroys the configuration before the file is read back, because a
        // wxFileConfig may hold its changes in memory until it is flushed or destroyed.
        auto config = CreateAppConfig();
        SettingsRecord again = s;
        // A changed value proves that the save reached the disk; with 30 kept, the untouched old
        // file would pass the checks as well.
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
        // A std::string with a given length, not a char pointer, because the garbage case begins
        // with a zero byte and would otherwise end there.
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
        // A file cut off after "threshold=4" still holds a valid number on a line without a line
        // end, so 4 is taken. The other cases yield no usable threshold and get 45; the number of
        // twenty digits is too large for a 64-bit long and is refused as a whole, not cut down to
        // fit.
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
    // Collects the names in table order, and comparing whole vectors makes that order part of the
    // check. A new key, a moved one or a changed flag therefore needs the lists below changed too.
    // A key can carry both flags, as baseDir does, or neither, as warnHiRes does.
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
    // The record carries a warning switch as well, so its absence from the file shows that the
    // key's flag decides what is written, not what the record holds.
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
    // A second configuration object has to read the file again, so nothing can come from the
    // memory of the first. Threshold 7 and reduceErrors off differ from the defaults 45 and on, so
    // a load that found nothing would fail here.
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
    // Read through the same object, so no flush to disk is needed. The fallback 0 differs from 12
    // and would show up if the key had not been written.
    EXPECT_EQ(config->ReadLong("threshold", 0), 12);
    EXPECT_FALSE(config->HasEntry("warnHiRes"));
}

TEST(Settings, ProjectsFolderIsCreatedOneLevelOnly)
{
    TempDir dir;
    EnsureFolderExists(dir / "projects");
    EXPECT_TRUE(wxDirExists(dir / "projects"));
    // The parent "missing" does not exist, and it is not created on the way: a mistyped projects
    // folder does not grow a whole tree of folders.
    EnsureFolderExists(dir / "missing/projects");
    EXPECT_FALSE(wxDirExists(dir / "missing/projects"));
}

TEST(WindowGeometry, ClampCases)
{
    struct Case {
        WindowGeometry in;
        int displayW, displayH;
        WindowGeometry out;
    };
    // The smallest int is written as -kMax - 1 because 2147483648 does not fit an int, so it
    // cannot be negated as an int literal. These extremes would overflow a plain sum such as x
    // plus width.
    const int kMax = 2147483647;
    const int kMin = -kMax - 1;
    // A position may be at most the display size less the window size: 1920 - 900 = 1020 for x and
    // 1080 - 500 = 580 for y. The size is fitted too, so 900 wide on an 800 display becomes 800
    // and x can only be 0. One impossible value discards all four, and the defaults are then
    // fitted in turn: height -3 on 800x600 gives {0, 100, 800, 500}. The limit for a believable x
    // lies between 30000, which is pulled back, and 40000, which is refused.
    const Case cases[] = {
        {{100, 100, 900, 500}, 1920, 1080, {100, 100, 900, 500}},  // first start
        {{-50, 10, 900, 500}, 1920, 1080, {0, 10, 900, 500}},      // negative x
        {{1900, 10, 900, 500}, 1920, 1080, {1020, 10, 900, 500}},  // right edge pulled back
        {{10, 900, 900, 500}, 1920, 1080, {10, 580, 900, 500}},    // bottom edge pulled back
        // Larger than the display: shrunk to it, never off its left or top.
        {{100, 10, 2500, 500}, 1920, 1080, {0, 10, 1920, 500}},
        {{10, -5, 900, 1200}, 1920, 1080, {10, 0, 900, 1080}},
        // The first start on a small display.
        {{100, 100, 900, 500}, 800, 600, {0, 100, 800, 500}},
        {{100, 100, 900, 500}, 640, 480, {0, 0, 640, 480}},
        // Values no display has: the defaults, fitted.
        {{0, 0, 100000, 500}, 1920, 1080, {100, 100, 900, 500}},
        {{0, 0, kMax, kMax}, 1920, 1080, {100, 100, 900, 500}},
        {{kMin, kMin, 900, 500}, 1920, 1080, {100, 100, 900, 500}},
        {{kMax, 10, 900, 500}, 1920, 1080, {100, 100, 900, 500}},
        {{10, 10, 0, 500}, 1920, 1080, {100, 100, 900, 500}},
        {{10, 10, 900, -3}, 800, 600, {0, 100, 800, 500}},
        {{40000, 10, 900, 500}, 1920, 1080, {100, 100, 900, 500}},
        // Far off, but a place a second display could be: pulled back.
        {{30000, 20000, 900, 500}, 1920, 1080, {1020, 580, 900, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.in.x << "," << c.in.y << " " << c.in.width << "x" << c.in.height << " on "
                     << c.displayW << "x" << c.displayH);
        const WindowGeometry g = ClampToDisplay(c.in, c.displayW, c.displayH);
        EXPECT_EQ(g.x, c.out.x);
        EXPECT_EQ(g.y, c.out.y);
        EXPECT_EQ(g.width, c.out.width);
        EXPECT_EQ(g.height, c.out.height);
    }
}

TEST(WindowGeometry, MissingOrBadValuesTakeDefaults)
{
    ScopedTestHome home;
    MakeFolders(home.Home() + "/.config");
    // Each value falls back alone here, unlike in ClampToDisplay: x keeps its 12 although y is not
    // a number, and the missing width and height take 900 and 500. No display size is passed, so
    // fitting the window remains a separate step.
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

    // A missing renderer costs just the making of new projects and the program goes on, whereas
    // one that is too old ends it.
    const PresenceOutcome missing = EvaluateRendererPresence(RendererStatus::Missing);
    EXPECT_EQ(missing.message, "This product requires Adobe Acrobat Standard or Professional!");
    EXPECT_TRUE(missing.disableNew);
    EXPECT_FALSE(missing.endProgram);

    const PresenceOutcome old = EvaluateRendererPresence(RendererStatus::TooOld);
    EXPECT_EQ(old.message, "Sidora requires Acrobat 7 or newer!");
    EXPECT_TRUE(old.endProgram);
}

TEST(ServicesTest, ThreadCountsFollowTheCpusTheProcessMayUse)
{
    // As taskset, a cluster scheduler or a container's cpuset restricts it.
    cpu_set_t before;
    // Process id 0 means the calling thread. Its mask is kept both as the expected count and for
    // restoring it at the end.
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(UsableCpuCount(), unsigned(CPU_COUNT(&before)));
    int first = 0;
    // CPU 0 may be outside the allowed set, so the first permitted one is looked for. The loop
    // ends because a running thread has at least one CPU in its mask.
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // A failed EXPECT does not leave the test, so the old mask is restored even when the count is
    // wrong. Otherwise the tests that follow in this process would stay on a single CPU.
    EXPECT_EQ(UsableCpuCount(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

TEST(StartupChecks, DocumentsOnTheCommandLineFillTheTwoListsOfANewProject)
{
    // Relative names are expected to come back absolute, based on the working folder; "/tmp/new
    // version.pdf" is absolute already and stays as it is, space included.
    const wxString here = wxGetCwd();
    const StartupDocuments two = DocumentsFromArguments({"old.pdf", "/tmp/new version.pdf"});
    EXPECT_EQ(two.first, std::vector<wxString>{here + "/old.pdf"});
    EXPECT_EQ(two.second, std::vector<wxString>{"/tmp/new version.pdf"});
    // Halves, the odd one in the first list; options are not documents.
    const StartupDocuments three = DocumentsFromArguments({"/a.pdf", "--sync", "/b.pdf", "/c.pdf"});
    // The option is left out before the list is divided: three documents remain, two go first and
    // one second. Were "--sync" counted, "/b.pdf" would land in the second list.
    EXPECT_EQ(three.first, (std::vector<wxString>{"/a.pdf", "/b.pdf"}));
    EXPECT_EQ(three.second, std::vector<wxString>{"/c.pdf"});
    EXPECT_TRUE(DocumentsFromArguments({}).Empty());
    EXPECT_TRUE(DocumentsFromArguments({"-x"}).Empty());
}

TEST(StartupChecks, ReaderFoundByCaseSensitiveSubstringInFirst1024)
{
    EXPECT_TRUE(IsAcrobatReaderRunning({"bash", "AcroRd32.exe"}));
    EXPECT_TRUE(IsAcrobatReaderRunning({"C:\\x\\AcroRd32.exe.bak"}));
    EXPECT_FALSE(IsAcrobatReaderRunning({"acrord32.exe", "ACRORD32.EXE"}));
    EXPECT_FALSE(IsAcrobatReaderRunning({}));
    // The 1024 entries fill indexes 0 to 1023, so the name pushed after them sits at index 1024,
    // just past the part that is searched. Put at index 1023, it is the last one still seen.
    std::vector<wxString> many(1024, "init");
    many.push_back("AcroRd32.exe");
    EXPECT_FALSE(IsAcrobatReaderRunning(many));
    many[1023] = "AcroRd32.exe";
    EXPECT_TRUE(IsAcrobatReaderRunning(many));
}

TEST(StartupChecks, SingleInstanceNameCarriesTheLoginName)
{
    // With the login name in it, two users on one machine get different names and do not count as
    // the same instance.
    EXPECT_EQ(SingleInstanceName(), "MyApp-" + wxGetUserId());
}

TEST(DataFiles, FoundFromAnotherWorkingFolder)
{
    // The data files are installed next to the test program, as next to
    // the program in the build tree.
    TempDir elsewhere;
    WriteBytes(elsewhere / "no-such-file", "only in the working folder");
    // Kept so that the working folder can be set back before the temporary folder goes away; later
    // tests also resolve relative names against it.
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

// The resolution as typed into the Preferences, and as found in the
// configuration: only whole numbers that render real pages.
TEST(RendererSettings, ResolutionTextAndStoredValues)
{
    // The pairs 9 and 10, 1200 and 1201 pin both limits as inclusive. Spaces around the number are
    // accepted, but a sign, a fraction, a hex form or a space between digits is not.
    const struct {
        const char* text;
        int dpi;  // 0: refused
    } cases[] = {{"72", 72}, {" 300 ", 300},
                 {"10", 10}, {"1200", 1200},
                 {"9", 0},   {"1201", 0},
                 {"", 0},    {"abc", 0},
                 {"-72", 0}, {"+72", 0},
                 {"7.5", 0}, {"0x48", 0},
                 {"1 2", 0}, {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value no case expects, so the refused cases can show that the parser leaves
        // its output alone.
        int dpi = -1;
        const wxString problem = ParseResolutionText(c.text, dpi);
        if (c.dpi) {
            EXPECT_TRUE(problem.empty()) << problem.utf8_string();
            EXPECT_EQ(dpi, c.dpi);
        } else {
            EXPECT_FALSE(problem.empty());
            EXPECT_EQ(dpi, -1);
        }

        ScopedTestHome home;
        MakeFolders(home.Home() + "/.config");
        WriteBytes(home.ConfigFile(), std::string("resolution=") + c.text + "\n");
        auto config = CreateAppConfig();
        // The same text now comes from the file, where nobody can be shown a message: "1200" is
        // used as 1200, while "1201" quietly becomes the default 72.
        EXPECT_EQ(ReadRendererSettings(config.get()).resolution, c.dpi ? c.dpi : 72);
    }
}

TEST(Settings, AlignPagesIsOffUnlessStoredOnAndIsWrittenAtOnce)
{
    // A stored number other than 0 turns the setting on, as 7 does here with spaces around it; a
    // word such as "yes" does not read as a number and leaves it off.
    const struct {
        const char* content;
        bool on;
    } cases[] = {
        {"", false},
        {"alignPages=1\n", true},
        {"alignPages=0\n", false},
        {"alignPages=yes\n", false},
        {"alignPages= 7 \n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        ScopedTestHome home;
        (void)LoadFromFile(home, c.content);
        auto config = CreateAppConfig();
        EXPECT_EQ(ReadAlignPages(config.get()), c.on);
    }
    // Callers without a configuration may pass null and get the default.
    EXPECT_FALSE(ReadAlignPages(nullptr));

    ScopedTestHome home;
    {
        auto config = CreateAppConfig();
        WriteAlignPages(*config, true);
        // On disk before the configuration object is gone.
        EXPECT_NE(ReadBytes(home.ConfigFile()).find("alignPages=1"), std::string::npos);
    }
    auto config = CreateAppConfig();
    EXPECT_TRUE(ReadAlignPages(config.get()));
}

TEST(Settings, MinimumRegionSizeReadsWholeNumbersAndIsWrittenAtOnce)
{
    // The one upper limit is that of a 32-bit int: 2147483647 is accepted, and 2147483648 is
    // refused instead of wrapping to a negative size. Zero is valid, but signs, fractions and
    // trailing words are not.
    const struct {
        const char* text;
        int value;  // -1: refused
    } cases[] = {
        {"0", 0},         {"12", 12},         {" 7 ", 7},          {"2147483647", 2147483647},
        {"", -1},         {"-1", -1},         {"+3", -1},          {"1.5", -1},
        {"4 pixels", -1}, {"2147483648", -1}, {"99999999999", -1}, {"x", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Differs from the table's -1 and from any size that can be accepted, so an output changed
        // on refusal would be noticed.
        int value = -7;
        const wxString problem = ParseMinRegionPixelsText(c.text, value);
        if (c.value < 0) {
            EXPECT_EQ(value, -7);
            EXPECT_TRUE(problem.StartsWith("The minimum region size must be a whole number"))
                << problem;
        } else {
            EXPECT_TRUE(problem.empty()) << problem;
            EXPECT_EQ(value, c.value);
        }
    }

    // A stored value that does not read is 0: every region counts.
    for (const auto& [content, value] :
         std::vector<std::pair<const char*, int>>{{"", 0},
                                                  {"minRegionPixels=9\n", 9},
                                                  {"minRegionPixels=-4\n", 0},
                                                  {"minRegionPixels=many\n", 0}}) {
        SCOPED_TRACE(content);
        ScopedTestHome home;
        (void)LoadFromFile(home, content);
        auto config = CreateAppConfig();
        EXPECT_EQ(ReadMinRegionPixels(config.get()), value);
    }
    EXPECT_EQ(ReadMinRegionPixels(nullptr), 0);
    ScopedTestHome home;
    {
        auto config = CreateAppConfig();
        WriteMinRegionPixels(*config, 25);
        // The configuration object is still alive at this point, so a write that waited for its
        // destructor would not be found.
        EXPECT_NE(ReadBytes(home.ConfigFile()).find("minRegionPixels=25"), std::string::npos);
    }
}
