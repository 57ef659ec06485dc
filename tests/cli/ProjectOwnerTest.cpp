// One owner for a project's files, tried through sidora-cli on real projects
// made from cairo-drawn PDFs: list lines spelled other ways, links and FIFOs
// planted where files are written, the settings record, pair numbers, the
// locks and hostile manifests.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/dir.h>
#include <wx/filefn.h>

#include "CliProcess.h"
#include "engine/ChangedRegions.h"
#include "projects/Project.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/RegionsFile.h"
#include "projects/TextFile.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

using Json = nlohmann::json;

class ProjectOwnerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        ASSERT_TRUE(MakeFolders(base));
        ASSERT_TRUE(MakeFolders(outside));
        ASSERT_TRUE(WriteSimplePdf(root / "a.pdf", 3, 0));
        ASSERT_TRUE(WriteSimplePdf(root / "b.pdf", 3, 1));
    }
    void TearDown() override { ResetGlobals(); }

    std::vector<std::string> With(std::vector<std::string> args) const
    {
        args.push_back("--projects");
        args.push_back(base.utf8_string());
        return args;
    }
    // Makes the project NAME from a.pdf and b.pdf; returns its folder.
    wxString MakeProject(const std::string& name, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"new",
                                      "--name",
                                      name,
                                      "--first",
                                      (root / "a.pdf").utf8_string(),
                                      "--second",
                                      (root / "b.pdf").utf8_string(),
                                      "--threshold",
                                      "30",
                                      "--no-reduce-errors",
                                      "--resolution",
                                      "36"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProcessResult made = RunCli(With(args));
        EXPECT_EQ(made.status, 1) << made.err;
        return base + "/" + wxString::FromUTF8(name) + ".cmp";
    }
    void WriteList(const std::vector<wxString>& lines) const
    {
        std::string bytes;
        for (const wxString& line : lines)
            bytes += line.utf8_string() + "\r\n";
        WriteBytes(ProjectListPath(base), bytes);
    }
    std::vector<wxString> ListLines() const
    {
        TextFile file;
        (void)file.Load(ProjectListPath(base));
        return file.Lines();
    }
    Json Show(const std::string& name)
    {
        const ProcessResult shown = RunCli(With({"show", name, "--json"}));
        EXPECT_LE(shown.status, 1) << shown.err;
        return Json::parse(shown.out, nullptr, false);
    }

    ScopedTestHome home;
    TempDir root;
    wxString base = root / "projects";
    wxString outside = root / "outside";
};

}  // namespace

// Fault 1: a recompare through any spelling of the line of a project inside
// the projects folder keeps the project whole (the difference image that
// keeps its name is not deleted as "another file"); a line that names a
// folder elsewhere, a link, or a relative path is refused and nothing
// outside changes.
TEST_F(ProjectOwnerTest, RecompareThroughEverySpellingOfTheLine)
{
    const wxString folder = MakeProject("In");
    ASSERT_TRUE(wxDirExists(folder));
    ASSERT_EQ(::symlink(base.fn_str(), (root / "baselink").fn_str()), 0);
    ASSERT_TRUE(MakeFolders(base + "/sub"));
    // A copy of the project outside, and a link in the projects folder to it.
    ASSERT_EQ(
        std::system(("cp -a '" + folder.utf8_string() + "' '" + outside.utf8_string() + "/Out.cmp'")
                        .c_str()),
        0);
    ASSERT_EQ(::symlink((outside + "/Out.cmp").fn_str(), (base + "/Linked.cmp").fn_str()), 0);
    // Without its regions cache, reading the copy would find its regions
    // again: they must not be written there.
    ASSERT_EQ(::unlink((outside + "/Out.cmp/regions.txt").fn_str()), 0);

    struct Case {
        wxString line;
        bool writable;
    };
    const Case cases[] = {
        {base + "/./In.cmp", true},
        {base + "//In.cmp", true},
        {base + "/In.cmp/", true},
        {base + "/sub/../In.cmp", true},
        {root / "baselink/In.cmp", true},
        {base + "/Linked.cmp", false},
        {outside + "/Out.cmp", false},
        {base + "/../outside/Out.cmp", false},
        {"In.cmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.utf8_string());
        WriteList({c.line});
        const auto outsideBefore = SnapshotTree(outside);
        // The same threshold: every difference image keeps its name.
        const std::string name = ShownNameOf(ProjectKeyOf(c.line)).utf8_string();
        const ProcessResult recompared =
            RunCli(With({"recompare", name, "--threshold", "30", "--no-reduce-errors"}));
        const ProcessResult linked = RunCli(With({"recompare", "Linked", "--threshold", "30"}));
        const ProcessResult out = RunCli(With({"recompare", "Out", "--threshold", "30"}));
        // Reading may follow such lines; it writes nothing there either.
        (void)RunCli(With({"show", "Out", "--json"}));
        (void)RunCli(With({"report", "Linked", (root / "report").utf8_string()}));
        EXPECT_EQ(SnapshotTree(outside), outsideBefore);
        EXPECT_NE(linked.status, 0);
        EXPECT_NE(out.status, 0);
        // A line that may not be written is refused ("not changed"; a
        // relative line names nothing at all).
        EXPECT_EQ(recompared.status, c.writable ? 1 : 2) << recompared.err;
        // The project opens, with all its pages and their images.
        WriteList({base + "/In.cmp"});
        const Json shown = Show("In");
        ASSERT_TRUE(shown.is_object());
        ASSERT_EQ(shown["pages"].size(), 3u);
        for (const Json& page : shown["pages"])
            EXPECT_TRUE(IsRegularFile(wxString::FromUTF8(page["diff"].get<std::string>())));
        EXPECT_FALSE(wxFileExists(folder + "/projectTMP.txt"));
    }
}

// Faults 2 and 3: links and FIFOs planted where recompare and the report
// write are replaced, never written through or opened (a FIFO would block).
TEST_F(ProjectOwnerTest, PlantedLinksAndFifosAreReplacedNeverFollowed)
{
    const wxString folder = MakeProject("P");
    WriteBytes(outside + "/victim.txt", "precious");
    // A recompare with threshold 10 names its difference images so; the
    // next one with the same threshold will write the same names into "tmp"
    // first: links to the victim wait there.
    ASSERT_EQ(RunCli(With({"recompare", "P", "--threshold", "10"})).status, 1);
    const Json before = Show("P");
    ASSERT_TRUE(before.is_object());
    ASSERT_TRUE(MakeFolders(folder + "/tmp"));
    for (const Json& page : before["pages"]) {
        const wxString diff = wxString::FromUTF8(page["diff"].get<std::string>());
        ASSERT_EQ(::symlink((outside + "/victim.txt").fn_str(),
                            (folder + "/tmp/" + diff.AfterLast('/')).fn_str()),
                  0);
    }
    ASSERT_EQ(::mkfifo((folder + "/tmp/fifo.png").fn_str(), 0644), 0);
    ASSERT_EQ(::unlink((folder + "/regions.txt").fn_str()), 0);
    ASSERT_EQ(::unlink((folder + "/" + kComparisonSettingsFileName).fn_str()), 0);
    ASSERT_EQ(::symlink((outside + "/victim.txt").fn_str(), (folder + "/regions.txt").fn_str()), 0);
    ASSERT_EQ(::symlink((outside + "/victim.txt").fn_str(),
                        (folder + "/" + kComparisonSettingsFileName).fn_str()),
              0);
    const ProcessResult recompared = RunCli(With({"recompare", "P", "--threshold", "10"}));
    EXPECT_EQ(recompared.status, 1) << recompared.err;
    EXPECT_EQ(ReadBytes(outside + "/victim.txt"), "precious");

    // The report: links and FIFOs at every name it writes.
    const wxString report = root / "report";
    ASSERT_TRUE(MakeFolders(report + "/thumbnails"));
    for (int i = 1; i <= 3; ++i) {
        const wxString thumb = report + wxString::Format("/thumbnails/page-%d.png", i);
        ASSERT_EQ(::mkfifo((thumb + ".tmp").fn_str(), 0644), 0);
        ASSERT_EQ(::symlink((outside + "/victim.txt").fn_str(), thumb.fn_str()), 0);
    }
    ASSERT_EQ(::mkfifo((report + "/index.html").fn_str(), 0644), 0);
    ASSERT_EQ(::symlink((outside + "/victim.txt").fn_str(), (report + "/junit.xml").fn_str()), 0);
    const ProcessResult written = RunCli(With({"report", "P", report.utf8_string()}));
    EXPECT_EQ(written.status, 1) << written.err;
    EXPECT_EQ(ReadBytes(outside + "/victim.txt"), "precious");
    for (const char* name : {"index.html", "junit.xml", "thumbnails/page-1.png"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((report + "/" + name).fn_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
}

// Faults 4 and 5: the settings are the project's own record. Without
// "regions.txt" the report still tells them, and a recompare with new masks
// (or with nothing named) keeps them.
TEST_F(ProjectOwnerTest, SettingsAreARecordNotOnlyACache)
{
    const wxString folder = MakeProject("S");
    ASSERT_TRUE(IsRegularFile(folder + "/" + kComparisonSettingsFileName));
    ASSERT_EQ(::unlink((folder + "/regions.txt").fn_str()), 0);
    Json shown = Show("S");
    EXPECT_EQ(shown["threshold"], 30);
    EXPECT_EQ(shown["reduce_errors"], false);
    EXPECT_EQ(shown["resolution"], 36);

    // The configured threshold (45 by default) must not replace the
    // project's when the command names none.
    WriteBytes(root / "masks.txt", "1 0 0 10 10\n");
    const ProcessResult masked =
        RunCli(With({"recompare", "S", "--masks", (root / "masks.txt").utf8_string()}));
    EXPECT_EQ(masked.status, 1) << masked.err;
    ASSERT_EQ(::unlink((folder + "/regions.txt").fn_str()), 0);
    shown = Show("S");
    EXPECT_EQ(shown["threshold"], 30);
    EXPECT_EQ(shown["reduce_errors"], false);
    const ProcessResult report = RunCli(With({"report", "S", (root / "r").utf8_string()}));
    EXPECT_EQ(report.status, 1) << report.err;
    const std::string html = ReadBytes(root / "r/index.html");
    EXPECT_NE(html.find("<tr><th>Threshold</th><td>30</td></tr>"), std::string::npos);
    EXPECT_EQ(html.find("not recorded"), std::string::npos);

    // Named on the command line, a setting replaces the recorded one.
    const ProcessResult named = RunCli(With({"recompare", "S", "--threshold", "60"}));
    EXPECT_EQ(named.status, 1) << named.err;
    EXPECT_EQ(Show("S")["threshold"], 60);
}

// Faults 6, 7 and 8: the pair number masks use, the resolution and the
// regions in points are printed; JUnit names stay across recompares; a mask
// of a page beyond the project is refused with its line.
TEST_F(ProjectOwnerTest, PairNumbersResolutionAndPointsAreTold)
{
    MakeProject("N");
    const Json shown = Show("N");
    std::set<int> pairs;
    for (const Json& page : shown["pages"]) {
        pairs.insert(page["pair"].get<int>());
        EXPECT_EQ(page["resolution"], 36);
        // The difference image itself records it too.
        EXPECT_EQ(PngFileResolution(wxString::FromUTF8(page["diff"].get<std::string>())), 36);
        // Page p's image is named "..._Page_p": the pair of one document.
        const std::string image = page["first"]["image"];
        EXPECT_EQ(image.substr(image.size() - 5, 1), std::to_string(page["pair"].get<int>()));
        for (const Json& region : page["regions"]) {
            EXPECT_DOUBLE_EQ(region["points"]["x0"].get<double>(),
                             region["x"].get<int>() * 72.0 / 36);
            EXPECT_DOUBLE_EQ(region["points"]["y1"].get<double>(),
                             (region["y"].get<int>() + region["height"].get<int>()) * 72.0 / 36);
        }
    }
    EXPECT_EQ(pairs, (std::set<int>{1, 2, 3}));

    auto junitNames = [&]() {
        const ProcessResult written = RunCli(With({"report", "N", (root / "r").utf8_string()}));
        EXPECT_EQ(written.status, 1) << written.err;
        const std::string xml = ReadBytes(root / "r/junit.xml");
        std::set<std::string> names;
        for (size_t at = xml.find(" name=\""); at != std::string::npos;
             at = xml.find(" name=\"", at + 1)) {
            const size_t end = xml.find('"', at + 7);
            names.insert(xml.substr(at + 7, end - at - 7));
        }
        return names;
    };
    const auto namesBefore = junitNames();
    EXPECT_TRUE(namesBefore.count("pair 2: a.pdf page 2 / b.pdf page 2")) << *namesBefore.begin();
    ASSERT_EQ(RunCli(With({"recompare", "N", "--threshold", "95"})).status, 1);
    EXPECT_EQ(junitNames(), namesBefore);

    const auto projectBefore = SnapshotTree(base);
    WriteBytes(root / "beyond.txt", "# one\n* 0 0 5 5\n500 0 0 10 10\n");
    const ProcessResult beyond =
        RunCli(With({"recompare", "N", "--masks", (root / "beyond.txt").utf8_string()}));
    EXPECT_EQ(beyond.status, 2);
    EXPECT_NE(beyond.err.find("line 3"), std::string::npos) << beyond.err;
    EXPECT_EQ(SnapshotTree(base), projectBefore);
    const ProcessResult made = RunCli(
        With({"new", "--name", "M", "--first", (root / "a.pdf").utf8_string(), "--second",
              (root / "b.pdf").utf8_string(), "--masks", (root / "beyond.txt").utf8_string()}));
    EXPECT_EQ(made.status, 2);
    EXPECT_NE(made.err.find("line 3"), std::string::npos) << made.err;
    EXPECT_FALSE(wxDirExists(base + "/M.cmp"));
}

// Faults 9 and 10: parallel writers of the list lose no line, a lock that
// cannot be had is a clear refusal, and delete racing recompare never
// leaves an unlisted half project.
TEST_F(ProjectOwnerTest, LocksHoldAndRefuseLoudly)
{
    // 24 processes append at once.
    std::vector<pid_t> children;
    for (int i = 0; i < 24; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool ok =
                AppendToProjectList(base, base + wxString::Format("/P%d.cmp", i), nullptr);
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ListLines().size(), 24u);

    // A lock file that cannot be locked (here: a FIFO in its place) is
    // refused with a message; nothing is appended.
    WriteList({});
    ASSERT_EQ(::unlink((base + "/" + kProjectsLockFileName).fn_str()), 0);
    ASSERT_EQ(::mkfifo((base + "/" + kProjectsLockFileName).fn_str(), 0644), 0);
    const ProcessResult refused = RunCli(With({"new", "--first", (root / "a.pdf").utf8_string(),
                                               "--second", (root / "b.pdf").utf8_string()}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("lock"), std::string::npos) << refused.err;
    EXPECT_TRUE(ListLines().empty());
    ASSERT_EQ(::unlink((base + "/" + kProjectsLockFileName).fn_str()), 0);
    // Nothing but the list, the lock file and the refused run's nothing.
    wxArrayString left;
    wxDir::GetAllFiles(base, &left, "*.cmp", wxDIR_DIRS);
    EXPECT_TRUE(left.empty());

    // Delete racing recompare: afterwards the project is either whole and
    // listed, or gone from list and disk alike.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const wxString folder = MakeProject("Race");
        ASSERT_TRUE(wxDirExists(folder));
        std::thread recompare([&] {
            (void)RunCli(With({"recompare", "Race", "--threshold", "5"}));
        });
        ::usleep(round * 40 * 1000);
        const ProcessResult deleted = RunCli(With({"delete", "Race"}));
        recompare.join();
        const bool listed = !ListLines().empty();
        EXPECT_EQ(listed, wxDirExists(folder)) << deleted.err;
        if (listed) {
            ASSERT_EQ(RunCli(With({"delete", "Race"})).status, 0);
        }
        EXPECT_FALSE(wxDirExists(folder));
    }
}

// Fault 11: a manifest line nested 200,000 deep fails alone.
TEST_F(ProjectOwnerTest, DeeplyNestedManifestLineFailsAlone)
{
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string good = "{\"name\": \"Good\", \"first\": [\"" +
                             (root / "a.pdf").utf8_string() + "\"], \"second\": [\"" +
                             (root / "a.pdf").utf8_string() + "\"]}";
    WriteBytes(root / "manifest.jsonl", deep + "\n" + good + "\n");
    const ProcessResult batch = RunCli(
        {"batch", (root / "manifest.jsonl").utf8_string(), "--projects", base.utf8_string()});
    EXPECT_EQ(batch.status, 2) << batch.err;
    EXPECT_NE(batch.out.find("\"Good\""), std::string::npos) << batch.out;
    EXPECT_NE(batch.out.find("nested too deeply"), std::string::npos) << batch.out;
    EXPECT_TRUE(wxDirExists(base + "/Good.cmp"));
}
