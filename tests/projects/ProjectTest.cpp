// The project owner on real folders: which list lines may be written and how
// they resolve, the settings record, the safe writer against whatever is
// planted at its target, and the project lock between threads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <wx/dir.h>

#include "files/SafeWrite.h"
#include "projects/Project.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "support/TestFiles.h"

namespace {

class ProjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeFolders(base + "/In.cmp"));
        ASSERT_TRUE(MakeFolders(base + "/sub"));
        ASSERT_TRUE(MakeFolders(outside + "/Out.cmp"));
        WriteBytes(outside + "/victim.txt", "precious");
    }

    TempDir tmp;
    wxString base = tmp / "projects";
    wxString outside = tmp / "outside";
};

std::string Kind(const wxString& path)
{
    struct stat st {};
    if (::lstat(path.fn_str(), &st) != 0)
        return "none";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return S_ISREG(st.st_mode) ? "file" : "other";
}

}  // namespace

TEST_F(ProjectTest, OnlyAFolderDirectlyInsideMayBeWrittenAndItHasOneSpelling)
{
    ASSERT_EQ(::symlink(base.fn_str(), (tmp / "baselink").fn_str()), 0);
    ASSERT_EQ(::symlink((outside + "/Out.cmp").fn_str(), (base + "/Linked.cmp").fn_str()), 0);
    ASSERT_EQ(::symlink((base + "/In.cmp").fn_str(), (base + "/Alias.cmp").fn_str()), 0);
    ASSERT_TRUE(MakeFolders(base + "/Plain"));
    const wxString canonical = wxString::FromUTF8(::realpath(base.fn_str(), nullptr)) + "/In.cmp";
    struct Case {
        wxString line;
        bool found, writable;
    } cases[] = {
        {base + "/In.cmp", true, true},
        {base + "/./In.cmp", true, true},
        {base + "//In.cmp", true, true},
        {base + "/In.cmp/", true, true},
        {base + "/sub/../In.cmp", true, true},
        {tmp / "baselink/In.cmp", true, true},
        // A link named like a project, to one outside or inside: read only.
        {base + "/Linked.cmp", true, false},
        {base + "/Alias.cmp", true, false},
        {outside + "/Out.cmp", true, false},
        {base + "/../outside/Out.cmp", true, false},
        {base + "/In.cmp/..", true, false},
        {base + "/Plain", true, false},
        {"In.cmp", false, false},
        {base + "/Missing.cmp", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.utf8_string());
        const Project project = Project::OpenByLine(base, c.line);
        EXPECT_EQ(project.Found(), c.found);
        EXPECT_EQ(project.Writable(), c.writable);
        EXPECT_EQ(project.Problem().empty(), c.writable) << project.Problem();
        if (c.writable) {
            EXPECT_EQ(project.Folder(), canonical);
        } else {
            EXPECT_EQ(project.WriteSettings(ComparisonSettings{}), EPERM);
        }
    }
    EXPECT_EQ(Kind(outside + "/Out.cmp/" + kComparisonSettingsFileName), "none");
}

TEST_F(ProjectTest, SettingsAreRecordedAndOlderProjectsFallBackToTheirCache)
{
    const Project project = Project::OpenByLine(base, base + "/In.cmp");
    // An older project: only its regions cache knows.
    WriteBytes(base + "/In.cmp/" + kRegionsFileName, "");
    EXPECT_FALSE(project.Settings().Known());
    ComparisonSettings settings;
    settings.threshold = 12;
    settings.reduceErrors = 0;
    settings.resolution = 150;
    settings.alignPages = 1;
    settings.reusedPages = 3;
    ASSERT_EQ(project.WriteSettings(settings), 0);
    EXPECT_EQ(project.Settings(), settings);
    EXPECT_EQ(ReadBytes(base + "/In.cmp/comparison.txt"),
              "threshold=12\r\nreduceErrors=0\r\nresolution=150\r\nalignPages=1\r\n"
              "reusedPages=3\r\n");
    // A minimum region size is recorded when above 0; a record without
    // one reads as 0.
    EXPECT_EQ(project.Settings().minRegionPixels, 0);
    settings.minRegionPixels = 40;
    ASSERT_EQ(project.WriteSettings(settings), 0);
    EXPECT_EQ(project.Settings(), settings);
    EXPECT_NE(ReadBytes(base + "/In.cmp/comparison.txt").find("minRegionPixels=40\r\n"),
              std::string::npos);
    EXPECT_EQ(ParseComparisonSettings({"minRegionPixels=-3"}).minRegionPixels, 0);
    // Damaged values are not recorded values; unknown keys are ignored.
    const ComparisonSettings read = ParseComparisonSettings(
        {"threshold=101", "reduceErrors=1", "resolution=x", "colour=red", "garbage"});
    EXPECT_EQ(read.threshold, -1);
    EXPECT_EQ(read.reduceErrors, 1);
    EXPECT_EQ(read.resolution, 0);
}

// Whatever is at the target is replaced, never written through or opened
// (a FIFO would block); a device is left alone; a failure leaves no
// temporary file behind.
TEST_F(ProjectTest, TheSafeWriterReplacesWhatIsInTheWay)
{
    struct Case {
        const char* name;
        std::function<void(const wxString&)> plant;
        int error;
        std::string kindAfter;
    } cases[] = {
        {"nothing", [](const wxString&) {}, 0, "file"},
        {"old file", [](const wxString& p) { WriteBytes(p, "old"); }, 0, "file"},
        {"link to a file outside",
         [this](const wxString& p) {
             EXPECT_EQ(0, ::symlink((outside + "/victim.txt").fn_str(), p.fn_str()));
         },
         0, "file"},
        {"dangling link",
         [this](const wxString& p) {
             EXPECT_EQ(0, ::symlink((outside + "/new.txt").fn_str(), p.fn_str()));
         },
         0, "file"},
        {"fifo", [](const wxString& p) { (void)::mkfifo(p.fn_str(), 0644); }, 0, "file"},
        {"folder", [](const wxString& p) { (void)MakeFolders(p + "/x"); }, EISDIR, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString folder = base + "/In.cmp/" + wxString::FromUTF8(c.name);
        ASSERT_TRUE(MakeFolders(folder));
        const wxString target = folder + "/file.png";
        c.plant(target);
        const int error = WriteFileSafely(std::string(target.fn_str()), std::string("new"));
        EXPECT_EQ(error == 0, c.error == 0) << error;
        EXPECT_EQ(Kind(target), c.kindAfter);
        if (c.error == 0) {
            EXPECT_EQ(ReadBytes(target), "new");
        }
        wxArrayString files;
        EXPECT_EQ(wxDir::GetAllFiles(folder, &files, "*.tmp", wxDIR_FILES | wxDIR_HIDDEN), 0u);
    }
    EXPECT_EQ(ReadBytes(outside + "/victim.txt"), "precious");
    EXPECT_EQ(Kind(outside + "/new.txt"), "none");
    // A device is never opened nor replaced.
    struct stat st {};
    if (::stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode)) {
        EXPECT_EQ(WriteFileSafely("/dev/null", std::string("x")), EEXIST);
        ASSERT_EQ(::stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    // A regular file keeps its rights.
    const wxString kept = base + "/In.cmp/kept.txt";
    WriteBytes(kept, "x");
    ASSERT_EQ(::chmod(kept.fn_str(), 0600), 0);
    ASSERT_EQ(WriteFileSafely(std::string(kept.fn_str()), std::string("y")), 0);
    ASSERT_EQ(::stat(kept.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two threads of one process exclude each other (the lock belongs to the
// open file, not to the process); two projects do not.
TEST_F(ProjectTest, TheProjectLockExcludesThreadsAndOnlyItsOwnProject)
{
    ASSERT_TRUE(MakeFolders(base + "/Other.cmp"));
    const Project in = Project::OpenByLine(base, base + "/In.cmp");
    const Project other = Project::OpenByLine(base, base + "/Other.cmp");
    auto held = std::make_unique<ProjectLock>(in);
    ASSERT_TRUE(held->Held()) << held->Problem();
    std::atomic<bool> sameRefused{false}, otherTaken{false}, listTaken{false};
    std::thread([&] {
        ProjectLock same(in, 100);
        sameRefused = !same.Held() && same.Problem().Contains("held by another program");
        ProjectLock second(other, 100);
        otherTaken = second.Held();
        ProjectListLock list(base, 100);
        listTaken = list.Held();
    }).join();
    EXPECT_TRUE(sameRefused);
    EXPECT_TRUE(otherTaken);
    EXPECT_TRUE(listTaken);
    // Released: the next one gets it, even after waiting for it.
    std::thread waiter([&] {
        ProjectLock later(in, 5000);
        sameRefused = later.Held();
    });
    ::usleep(100 * 1000);
    held.reset();
    waiter.join();
    EXPECT_TRUE(sameRefused);
}
