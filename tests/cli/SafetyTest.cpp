// sidora-cli against hostile and damaged project files, several processes on
// one projects folder, runs killed at random moments and special files.
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include "engine/PageImageFiles.h"

#include "CliProcess.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/TextFile.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "viewer/PageList.h"

namespace {

// Writes a PNG filled with one grey value. The ASSERT leaves only this helper, so after a failed
// save the calling test runs on with the failure recorded.
void WritePng(const wxString& path, int width, int height, unsigned char grey)
{
    RgbImage image(width, height);
    image.SetRGB(IntRect(0, 0, width, height), grey, grey, grey);
    ASSERT_TRUE(SavePng(image, path)) << path;
}

// Gives each test a projects folder (base) and a sibling folder of things that must stay as they
// are (outside), both under one temporary root. Tests write the project list by hand or through
// real runs, then read it back to see what the separate processes left.
class SafetyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        ASSERT_TRUE(MakeFolders(base));
        ASSERT_TRUE(MakeFolders(outside));
    }
    void TearDown() override { ResetGlobals(); }

    // Points a run at the test's own projects folder; the options go last, so callers pass just
    // the command and its arguments.
    std::vector<std::string> With(std::vector<std::string> args) const
    {
        args.push_back("--projects");
        args.push_back(base.utf8_string());
        return args;
    }
    // Replaces the whole project list, bypassing the program, so that its lines can name places a
    // normal run would not have written.
    void WriteList(const std::vector<wxString>& lines) const
    {
        std::string bytes;
        for (const wxString& line : lines)
            bytes += line.utf8_string() + "\r\n";
        WriteBytes(ProjectListPath(base), bytes);
    }
    // The result of Load is dropped, so a list that cannot be read shows up only in the lines the
    // caller compares.
    std::vector<wxString> ListLines() const
    {
        TextFile file;
        (void)file.Load(ProjectListPath(base));
        return file.Lines();
    }
    // A folder that looks like a project, with one file in it.
    wxString MakeFakeProject(const wxString& folder) const
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // do not compile in a function that returns one.
        EXPECT_TRUE(MakeFolders(folder + "/1"));
        WriteBytes(folder + "/project.txt", "");
        return folder;
    }

    ScopedTestHome home;
    TempDir root;
    // Both paths are built from root while the fixture is constructed, so they must be declared
    // after it.
    wxString base = root / "projects";
    wxString outside = root / "sentinels";
};

}  // namespace

TEST_F(SafetyTest, HostileProjectFilesTouchNothingOutsideTheProject)
{
    // Sentinels beside the projects folder: project-like folders, a plain
    // file, a PNG, and a folder a link will point to.
    MakeFakeProject(outside + "/victim.cmp");
    MakeFakeProject(outside + "/dotdot.cmp");
    MakeFakeProject(outside + "/linked.cmp");
    MakeFakeProject(outside + "/relative.cmp");
    WriteBytes(outside + "/system.txt", "precious");
    WritePng(outside + "/planted.png", 4, 4, 10);
    ASSERT_TRUE(MakeFolders(outside + "/tmpdir"));
    WritePng(outside + "/tmpdir/moved.png", 4, 4, 20);
    // Through this link, base/through/linked.cmp begins with the projects folder's path as text
    // but really lies in the sentinels. Comparing path prefixes alone would take it for an inner
    // project.
    ASSERT_EQ(::symlink(outside.fn_str(), (base + "/through").fn_str()), 0);

    // A project of the folder whose files name places outside it: its
    // first group's difference image is the planted PNG, and its "tmp" is a
    // link to the sentinels.
    const wxString planted = base + "/Planted.cmp";
    ASSERT_TRUE(MakeFolders(planted + "/1"));
    ASSERT_TRUE(MakeFolders(planted + "/2"));
    // The two images are fully black and fully white, a difference of 255 against the threshold of
    // 10 used below, so the recompare has a real change to deal with while the listed difference
    // image lies outside.
    WritePng(planted + "/1/0__Page_1.png", 4, 4, 0);
    WritePng(planted + "/2/0__Page_1.png", 4, 4, 255);
    WriteBytes(planted + "/project.txt", (outside + "/planted.png\r\n" + planted +
                                          "/1/0__Page_1.png\r\n" + planted + "/2/0__Page_1.png\r\n")
                                             .utf8_string());
    ASSERT_EQ(::symlink((outside + "/tmpdir").fn_str(), (planted + "/tmp").fn_str()), 0);

    // Four lines lead outside, each in its own way: an absolute path, "..", a link and a relative
    // path. Only the last one names a folder really inside base.
    WriteList({outside + "/victim.cmp", base + "/../sentinels/dotdot.cmp",
               base + "/through/linked.cmp", "relative.cmp", planted});
    // Taken once all sentinels exist and before the first run. Only seven plain files were written
    // there, so a count of at least twelve also proves that the snapshot records folders; an empty
    // snapshot would make the later comparison meaningless.
    const auto before = SnapshotTree(outside);
    ASSERT_GE(before.size(), 12u);

    // A relative line would resolve against the working folder.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Child processes inherit this folder, where relative.cmp really exists, so a run that
    // resolved the line against it would hit a sentinel.
    ASSERT_EQ(::chdir(outside.fn_str()), 0);
    const ProcessResult listed = RunCli(With({"list"}));
    const ProcessResult recompared = RunCli(With({"recompare", "Planted", "--threshold", "10"}));
    // One run gets both kinds of project: the four outside ones lose only their lines, while
    // Planted loses its folder too, and the status is still 0.
    const ProcessResult deleted =
        RunCli(With({"delete", "victim", "dotdot", "linked", "relative", "Planted"}));
    ASSERT_TRUE(WriteSimplePdf(root / "a.pdf", 1));
    const ProcessResult made = RunCli(With({"new", "--first", (root / "a.pdf").utf8_string(),
                                            "--second", (root / "a.pdf").utf8_string()}));
    ASSERT_EQ(::chdir(cwd), 0);

    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "victim\ndotdot\nlinked\nrelative\nPlanted\n");
    // Status 2 stands for an error. Whether the recompare finds changes (1) or none (0) is left
    // open here.
    EXPECT_NE(recompared.status, 2) << recompared.err;
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_NE(deleted.err.find("not inside the projects folder"), std::string::npos) << deleted.err;
    EXPECT_EQ(made.status, 0) << made.err;

    EXPECT_EQ(SnapshotTree(outside), before);
    EXPECT_FALSE(wxDirExists(planted));  // the project of the folder itself is gone
    // The new run had no --name, hence Untitled. Its line standing alone shows that the four
    // outside entries left the list although their folders remain.
    EXPECT_EQ(ListLines(), std::vector<wxString>{base + "/Untitled.cmp"});
}

TEST_F(SafetyTest, ParallelRunsShareOneProjectsFolderSafely)
{
    ASSERT_TRUE(WriteSimplePdf(root / "a.pdf", 2, 0));
    ASSERT_TRUE(WriteSimplePdf(root / "b.pdf", 2, 1));

    // Four new projects with one name at once: four folders, four lines.
    const int runs = 4;
    // The results are sized before any thread starts and each thread writes only its own slot, so
    // no lock is needed and no element moves. The index is captured by value because the loop
    // changes it.
    std::vector<std::thread> threads;
    std::vector<ProcessResult> results(runs);
    for (int i = 0; i < runs; ++i) {
        threads.emplace_back([&, i] {
            results[size_t(i)] =
                RunCli(With({"new", "--first", (root / "a.pdf").utf8_string(), "--second",
                             (root / "b.pdf").utf8_string(), "--name", "Same"}));
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const ProcessResult& r : results)
        EXPECT_EQ(r.status, 1) << r.err;
    std::vector<wxString> lines = ListLines();
    // The order of the lines depends on which run got there first. Sorted, "Same-1.cmp" comes
    // before "Same.cmp" because '-' (0x2D) is lower than '.' (0x2E).
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines, (std::vector<wxString>{base + "/Same-1.cmp", base + "/Same-2.cmp",
                                            base + "/Same-3.cmp", base + "/Same.cmp"}));
    // Two runs sharing a folder could still leave four lines, so each project must also load with
    // its own two pages.
    for (const wxString& folder : lines) {
        PageList list;
        ASSERT_TRUE(list.Load(folder)) << folder;
        EXPECT_EQ(list.Count(), 2u) << folder;
    }

    // Three deletions at once leave exactly the fourth.
    threads.clear();
    for (const char* name : {"Same", "Same-1", "Same-3"}) {
        threads.emplace_back([this, name] {
            const ProcessResult r = RunCli(With({"delete", name}));
            EXPECT_EQ(r.status, 0) << r.err;
        });
    }
    for (std::thread& t : threads)
        t.join();
    // If one run wrote back a list it had read before another's delete, a deleted line would
    // reappear here.
    EXPECT_EQ(ListLines(), std::vector<wxString>{base + "/Same-2.cmp"});
    EXPECT_TRUE(wxDirExists(base + "/Same-2.cmp"));
    EXPECT_FALSE(wxDirExists(base + "/Same.cmp"));
    EXPECT_FALSE(wxDirExists(base + "/Same-3.cmp"));
}

TEST_F(SafetyTest, KilledRunsLeaveProjectsCompleteOrMarkedIncomplete)
{
    std::vector<PdfPage> pages(8);
    // The index is copied into each lambda, as the drawing happens later in WritePdf, and it gives
    // every page different content.
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i].draw = [i](cairo_t* cr) { DrawTextLikeContent(cr, 612, 792, unsigned(i)); };
    ASSERT_TRUE(WritePdf(root / "long.pdf", pages));

    // How long one whole run takes here, so that the kills spread over it.
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult whole =
        RunCli(With({"new", "--first", (root / "long.pdf").utf8_string(), "--second",
                     (root / "long.pdf").utf8_string(), "--name", "Whole"}));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    // The fixed seed repeats the same random series, but the delays still scale with the time
    // measured on this machine.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<long long> moment(0, span.count());
    for (int i = 0; i < 10; ++i) {
        const auto delay = std::chrono::microseconds(moment(random));
        // SIGKILL cannot be caught, so the run gets no chance to tidy up. A delay close to the
        // full span may let it finish first, which is why both outcomes are accepted below.
        RunCli(With({"new", "--first", (root / "long.pdf").utf8_string(), "--second",
                     (root / "long.pdf").utf8_string(), "--name", "Killed"}),
               [delay](pid_t pid) {
                   std::this_thread::sleep_for(delay);
                   ::kill(pid, SIGKILL);
               });
    }
    int incomplete = 0;
    for (const wxString& folder : ListLines()) {
        const wxString name = ShownNameOf(ProjectKeyOf(folder));
        const ProcessResult shown = RunCli(With({"show", name.utf8_string()}));
        PageList list;
        // A listed project must be in one of two states: marked incomplete, and then refused by
        // loading, show and recompare alike, or complete with all eight pages. The uninterrupted
        // "Whole" project is listed as well.
        if (IsProjectIncomplete(folder)) {
            ++incomplete;
            EXPECT_FALSE(list.Load(folder)) << folder;
            EXPECT_EQ(shown.status, 2) << folder;
            EXPECT_NE(shown.err.find("was interrupted"), std::string::npos) << shown.err;
            const ProcessResult again = RunCli(With({"recompare", name.utf8_string()}));
            EXPECT_EQ(again.status, 2) << folder;
        } else {
            ASSERT_TRUE(list.Load(folder)) << folder;
            EXPECT_EQ(list.Count(), 8u) << folder;
            EXPECT_EQ(shown.status, 0) << shown.err;
        }
    }
    // Killed projects are deleted like any other.
    for (const wxString& folder : ListLines()) {
        // The loop walks a copy of the lines read beforehand, so the deletes can shrink the file
        // without disturbing it.
        const wxString name = ShownNameOf(ProjectKeyOf(folder));
        EXPECT_EQ(RunCli(With({"delete", name.utf8_string()})).status, 0) << folder;
    }
    EXPECT_TRUE(ListLines().empty());
    // Recorded, not checked: how many kills land in the middle of a run depends on timing.
    RecordProperty("incomplete", incomplete);
}

TEST_F(SafetyTest, SpecialFilesAndOddNamesAreRefusedClearly)
{
    ASSERT_TRUE(WriteSimplePdf(root / "a.pdf", 1));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so the file type has to be found out before such an open.
    ASSERT_EQ(::mkfifo((root / "fifo.pdf").fn_str(), 0600), 0);
    ASSERT_TRUE(MakeFolders(root / "folder"));
    ASSERT_EQ(::mkfifo((root / "folder/x.pdf").fn_str(), 0600), 0);

    // Each run is ended by force after a while, so a hang fails the test
    // instead of blocking it.
    auto guarded = [this](std::vector<std::string> args) {
        // The callback must return at once for the run to be waited for, so the timer gets a
        // detached thread; joining it would stretch every run to 30 seconds. A run killed this way
        // does not exit with the expected status.
        return RunCli(With(std::move(args)), [](pid_t pid) {
            std::thread([pid] {
                std::this_thread::sleep_for(std::chrono::seconds(30));
                ::kill(pid, SIGKILL);
            }).detach();
        });
    };
    const ProcessResult fifo = guarded({"new", "--first", (root / "fifo.pdf").utf8_string(),
                                        "--second", (root / "a.pdf").utf8_string()});
    EXPECT_EQ(fifo.status, 2) << fifo.err;
    EXPECT_NE(fifo.err.find("Not a regular file: " + (root / "fifo.pdf").utf8_string()),
              std::string::npos)
        << fifo.err;
    const ProcessResult inFolder = guarded({"new", "--first", (root / "folder").utf8_string(),
                                            "--second", (root / "a.pdf").utf8_string()});
    EXPECT_EQ(inFolder.status, 2) << inFolder.err;
    // The message has to name the file found inside the folder, not just the folder that was
    // passed.
    EXPECT_NE(inFolder.err.find("x.pdf"), std::string::npos) << inFolder.err;

    // A FIFO in place of a project's text file.
    const wxString project = MakeFakeProject(base + "/Piped.cmp");
    // mkfifo fails on an existing path, so the plain file goes first.
    wxRemoveFile(project + "/project.txt");
    ASSERT_EQ(::mkfifo((project + "/project.txt").fn_str(), 0600), 0);
    WriteList({project});
    const ProcessResult piped = guarded({"show", "Piped"});
    EXPECT_EQ(piped.status, 2) << piped.err;

    // A PDF whose path holds a line break, and a name that holds one.
    ASSERT_TRUE(WriteSimplePdf(root / "two\nlines.pdf", 1));
    const ProcessResult broken = guarded({"new", "--first", (root / "two\nlines.pdf").utf8_string(),
                                          "--second", (root / "a.pdf").utf8_string()});
    EXPECT_EQ(broken.status, 2) << broken.err;
    EXPECT_NE(broken.err.find("line break"), std::string::npos) << broken.err;
    // Unlike a path, a name can be altered and still serve: the line feed, the carriage return and
    // the delete character each become "_", giving one_two_three_.
    const ProcessResult named =
        guarded({"new", "--first", (root / "a.pdf").utf8_string(), "--second",
                 (root / "a.pdf").utf8_string(), "--name", "one\ntwo\rthree\x7f"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(ListLines(), (std::vector<wxString>{project, base + "/one_two_three_.cmp"}));

    // Arguments that are not UTF-8 never become the working folder.
    const ProcessResult bytes = guarded({"new", "--first", "\xff\xfe", "--second", "\xff"});
    // The byte 0xFF occurs nowhere in valid UTF-8, so neither argument can be converted.
    EXPECT_EQ(bytes.status, 2);
    EXPECT_NE(bytes.err.find("not valid UTF-8"), std::string::npos) << bytes.err;
    EXPECT_EQ(ListLines().size(), 2u);

    // images: an output that cannot be written is an error, not a result.
    WritePng(root / "p.png", 4, 4, 0);
    // The two outputs fail at different stages: /dev/full opens but refuses every write for lack
    // of space, while the other path cannot even be created because its folder does not exist.
    for (const char* out : {"/dev/full", "/nonexistent-folder/out.png"}) {
        const ProcessResult r = guarded(
            {"images", (root / "p.png").utf8_string(), (root / "p.png").utf8_string(), out});
        EXPECT_EQ(r.status, 2) << out << r.err;
    }
}
