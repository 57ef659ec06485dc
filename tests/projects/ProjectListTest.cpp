#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "LogCapture.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/RemoveFolder.h"
#include "projects/TextFile.h"
#include "support/TestSupport.h"

namespace {

class ProjectListTest : public testing::Test {
protected:
    void SetUp() override { MakeFolders(baseDir); }

    // Makes a project folder with some content and returns its path.
    wxString MakeProject(const wxString& name, const wxString& parent = wxString())
    {
        const wxString dir = (parent.empty() ? baseDir : parent) + "/" + name;
        MakeProjectFolders(parent.empty() ? baseDir : parent, dir);
        WriteBytes(dir + "/project.txt", "x\r\n");
        return dir;
    }
    std::string ListBytes() const { return ReadBytes(ProjectListPath(baseDir)); }

    TempDir tmp;
    wxString baseDir = tmp / "SidoraProjects";
    ProjectPathMap projects;
};

std::string Utf16LE(const wxString& s)
{
    std::string out("\xFF\xFE", 2);
    for (wxUniChar c : s) {
        const auto v = static_cast<unsigned>(c.GetValue());
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    }
    return out;
}

}  // namespace

TEST_F(ProjectListTest, LoadsNamesInFileOrderAndToleratesOddLines)
{
    const wxString other = tmp / "other";
    const wxString text = baseDir + "/Zeta.cmp\r\n\r\n   \nno-separator\n" + other +
                          "/Alpha.cmp/\n" + baseDir + "/Alpha.cmp\rab\n";
    WriteBytes(ProjectListPath(baseDir), text.utf8_string());
    const ProjectListing l = LoadProjectList(baseDir, projects);
    EXPECT_TRUE(l.opened);
    EXPECT_EQ(l.names, (std::vector<wxString>{"Zeta", "no-separ", "Alpha", "Alpha", ""}));
    // The later of two lines with the same folder name wins.
    EXPECT_EQ(projects["Alpha.cmp"], baseDir + "/Alpha.cmp");
    EXPECT_EQ(projects["no-separator"], "no-separator");
    EXPECT_EQ(projects.size(), 4u);

    // Entries already in the map stay; a missing file leaves the map alone.
    ProjectPathMap kept{{"Old.cmp", "/x/Old.cmp"}};
    const ProjectListing none = LoadProjectList(tmp / "nowhere", kept);
    EXPECT_FALSE(none.opened);
    EXPECT_TRUE(none.names.empty());
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(ProjectListTest, DeletionRewritesUtf16ListAsSortedUtf8)
{
    const wxString b = MakeProject("Beta.cmp");
    const wxString a = MakeProject(wxString::FromUTF8("a \xC3\xA4%s,[1].cmp"));
    const wxString c = MakeProject("Cut.cmp");
    WriteBytes(ProjectListPath(baseDir), Utf16LE(a + "\r\n" + c + "\n" + b + "\r\n"));
    const ProjectListing l = LoadProjectList(baseDir, projects);
    ASSERT_EQ(l.names.size(), 3u);
    EXPECT_EQ(l.names[0], wxString::FromUTF8("a \xC3\xA4%s,[1]"));

    LogCapture log;
    DeleteProject(baseDir, projects, "Cut");
    EXPECT_TRUE(log.errors.empty());
    EXPECT_FALSE(wxDirExists(c));
    EXPECT_TRUE(wxDirExists(a));
    // Key order: capital B before small a; UTF-8 without a mark; CR LF.
    EXPECT_EQ(ListBytes(), (b + "\r\n" + a + "\r\n").utf8_string());

    // Deleting the rest leaves an empty file, not a missing one.
    DeleteProject(baseDir, projects, "Beta");
    DeleteProject(baseDir, projects, wxString::FromUTF8("a \xC3\xA4%s,[1]"));
    EXPECT_TRUE(wxFileExists(ProjectListPath(baseDir)));
    EXPECT_EQ(ListBytes(), "");
    EXPECT_TRUE(projects.empty());
    EXPECT_FALSE(wxDirExists(a));
}

TEST_F(ProjectListTest, DeletionGuardsFoldersAndMissingFiles)
{
    // A folder whose extension is not "cmp" stays on disk, its line goes.
    const wxString keep = MakeProject("Keep.dir");
    const wxString upper = MakeProject("Upper.CMP");
    projects["Keep.cmp"] = keep;  // an entry that names a foreign folder
    WriteBytes(ProjectListPath(baseDir), (keep + "\r\n" + upper + "\r\n").utf8_string());
    DeleteProject(baseDir, projects, "Keep");
    EXPECT_TRUE(wxDirExists(keep));
    // The extension matches in any letter case... but "Upper.CMP" is not
    // the key "Upper.cmp", so nothing is found for that name.
    projects["Upper.cmp"] = upper;
    DeleteProject(baseDir, projects, "Upper");
    EXPECT_FALSE(wxDirExists(upper));
    EXPECT_EQ(ListBytes(), "");

    // A listed project whose folder is gone leaves the list quietly.
    projects["Gone.cmp"] = baseDir + "/Gone.cmp";
    WriteBytes(ProjectListPath(baseDir), (baseDir + "/Gone.cmp\r\n").utf8_string());
    LogCapture log;
    DeleteProject(baseDir, projects, "Gone");
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(ListBytes(), "");

    // No list file: nothing is written, nothing created.
    wxRemoveFile(ProjectListPath(baseDir));
    projects["X.cmp"] = baseDir + "/X.cmp";
    DeleteProject(baseDir, projects, "X");
    EXPECT_FALSE(wxFileExists(ProjectListPath(baseDir)));

    // An unreadable list is left as it was.
    const std::string broken = "\xFF\xFF\xFF";
    WriteBytes(ProjectListPath(baseDir), broken);
    projects["Y.cmp"] = baseDir + "/Y.cmp";
    DeleteProject(baseDir, projects, "Y");
    EXPECT_EQ(ListBytes(), broken);
}

TEST_F(ProjectListTest, DuplicateNamesRemoveOnlyTheChosenFolder)
{
    const wxString first = MakeProject("Same.cmp");
    const wxString second = MakeProject("Same.cmp", tmp / "two");
    WriteBytes(ProjectListPath(baseDir), (first + "\r\n" + second + "\r\n").utf8_string());
    ProjectListing l = LoadProjectList(baseDir, projects);
    ASSERT_EQ(l.names, (std::vector<wxString>{"Same", "Same"}));
    EXPECT_EQ(projects["Same.cmp"], second);

    // The user picks the first entry: only its folder goes, the other stays
    // listed.
    ProjectDeletion done = DeleteProject(baseDir, projects, l.names[0], l.folders[0]);
    EXPECT_TRUE(done.folderRemoved);
    EXPECT_TRUE(done.problem.empty());
    EXPECT_FALSE(wxDirExists(first));
    EXPECT_TRUE(wxDirExists(second));
    EXPECT_EQ(ListBytes(), (second + "\r\n").utf8_string());

    // Picking the second of the pair keeps the first listed; the second lies
    // outside the projects folder, so only its line goes.
    const wxString again = MakeProject("Same.cmp");
    WriteBytes(ProjectListPath(baseDir), (again + "\r\n" + second + "\r\n").utf8_string());
    projects.clear();
    l = LoadProjectList(baseDir, projects);
    done = DeleteProject(baseDir, projects, l.names[1], l.folders[1]);
    EXPECT_FALSE(done.folderRemoved);
    EXPECT_NE(done.problem.find("not inside the projects folder"), wxString::npos);
    EXPECT_TRUE(wxDirExists(second));
    EXPECT_TRUE(wxDirExists(again));
    EXPECT_EQ(ListBytes(), (again + "\r\n").utf8_string());
}

TEST_F(ProjectListTest, ListChangesNeverBringBackLinesOthersRemoved)
{
    const wxString a = MakeProject("A.cmp");
    const wxString b = MakeProject("B.cmp");
    const wxString c = MakeProject("C.cmp");
    WriteBytes(ProjectListPath(baseDir), (c + "\r\n" + a + "\r\n" + b + "\r\n").utf8_string());
    LoadProjectList(baseDir, projects);
    // Another program deletes B after our last reload; our map still holds it.
    WriteBytes(ProjectListPath(baseDir), (c + "\r\n" + a + "\r\n").utf8_string());
    // An entry of an earlier projects folder lingers in the map too.
    projects["Old.cmp"] = tmp / "elsewhere/Old.cmp";
    DeleteProject(baseDir, projects, "C");
    EXPECT_EQ(ListBytes(), (a + "\r\n").utf8_string());
    EXPECT_TRUE(wxDirExists(b));  // B's own deletion is not ours to repeat
}

TEST_F(ProjectListTest, FolderThatCannotBeRemovedIsReported)
{
    const wxString p = MakeProject("Stuck.cmp");
    WriteBytes(ProjectListPath(baseDir), (p + "\r\n").utf8_string());
    LoadProjectList(baseDir, projects);
    LogCapture log;
    const ProjectDeletion done =
        DeleteProject(baseDir, projects, "Stuck", wxString(), [](const wxString& folder) {
            return RemDirRF(folder, [](int, const char*) {
                errno = EACCES;
                return -1;
            });
        });
    EXPECT_TRUE(done.removalFailed);
    EXPECT_FALSE(done.folderRemoved);
    EXPECT_TRUE(done.lineRemoved);
    EXPECT_FALSE(done.problem.empty());
}

TEST_F(ProjectListTest, RewriteDropsANewProjectAndKeepsOtherProgramsLines)
{
    const wxString a = MakeProject("A.cmp");
    ASSERT_TRUE(AppendToProjectList(baseDir, a));
    LoadProjectList(baseDir, projects);
    // Another program registers a project after our last reload, and a run
    // of ours registers a new one that is then cancelled.
    const wxString other = MakeProject("Other.cmp");
    ASSERT_TRUE(AppendToProjectList(baseDir, other));
    const wxString fresh = MakeProject("Fresh.cmp");
    ASSERT_TRUE(AppendToProjectList(baseDir, fresh));
    EXPECT_TRUE(RewriteProjectList(baseDir, projects, fresh));
    EXPECT_EQ(ListBytes(), (a + "\r\n" + other + "\r\n").utf8_string());
    EXPECT_TRUE(wxDirExists(fresh));

    // The same through DeleteProject with the folder path as the name: the
    // line goes, the folder is left to the caller.
    ASSERT_TRUE(AppendToProjectList(baseDir, fresh));
    DeleteProject(baseDir, projects, fresh);
    EXPECT_EQ(ListBytes(), (a + "\r\n" + other + "\r\n").utf8_string());
    EXPECT_TRUE(wxDirExists(fresh));
}

TEST_F(ProjectListTest, AppendWaitsForTheLockOfAnotherProgram)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: holds the lock for a while, then appends a line
        // the way a second writer would.
        ProjectListLock held(baseDir);
        if (!held.Held())
            ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        ::usleep(300 * 1000);
        const std::string path = ProjectListPath(baseDir).utf8_string();
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        (void)!::write(out, "/other/P.cmp\r\n", 14);
        ::close(out);
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_TRUE(AppendToProjectList(baseDir, "/ours/Q.cmp"));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(ListBytes(), "/other/P.cmp\r\n/ours/Q.cmp\r\n");

    // A lock that is never released: the list is left alone, and the
    // append says why.
    const pid_t holder = ::fork();
    if (holder == 0) {
        ProjectListLock held(baseDir);
        (void)!::write(ready[1], held.Held() ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    {
        ProjectListLock lock(baseDir, 200);
        EXPECT_FALSE(lock.Held());
        EXPECT_TRUE(lock.Problem().Contains("held by another program")) << lock.Problem();
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}
