/*
 * Runs RemDirRF on real folders in a temporary directory and checks three things after each call:
 * the returned result, the messages LogCapture collected, and what is left on disk.
 * MakeFullProject builds the tree that most tests remove. A LogCapture has to be in place before
 * the call whose messages are checked. Removal can also be given a function that stands in for
 * unlinkat, which lets a test make one chosen file fail.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "LogCapture.h"
#include "projects/ProjectFiles.h"
#include "projects/RemoveFolder.h"
#include "support/TestSupport.h"

namespace {

class RemoveFolderTest : public testing::Test {
protected:
    // A project folder as the runs leave it.
    wxString MakeFullProject(const wxString& name)
    {
        // The folders come first because the files below are written into them. The dot files
        // matter: a listing that skipped hidden names would leave them behind, and a folder that
        // is not empty cannot be removed.
        const wxString dir = tmp / name;
        MakeProjectFolders(tmp.Path(), dir);
        for (const char* f : {"/1/0__Page_1.tif", "/1/0__Page_1.png", "/2/0__Page_1.tif",
                              "/2/0__Page_1.png", "/project.txt", "/PdfPaths.txt", "/warnings.txt",
                              "/00.00-DIFF 0__Page_1---0__Page_1.png", "/.hidden", "/1/temp/.x"})
            WriteBytes(dir + f, "data");
        return dir;
    }

    TempDir tmp;
};

}  // namespace

TEST_F(RemoveFolderTest, RemovesAProjectWithOrWithoutTrailingSeparator)
{
    for (const char* suffix : {"", "/"}) {
        // The percent signs would be read as conversions if the path were ever used as a format
        // string.
        const wxString dir = MakeFullProject("P %s %d 100%.cmp");
        LogCapture log;
        EXPECT_TRUE(RemDirRF(dir + suffix)) << suffix;
        EXPECT_FALSE(wxDirExists(dir));
        EXPECT_TRUE(log.errors.empty());
    }
}

TEST_F(RemoveFolderTest, RefusesRootsAndReportsMissingFoldersAsPassed)
{
    // The longest of these is four characters. The log is fresh for each one, so exactly one
    // message per refusal is expected.
    for (const char* root : {"", "/", "/a", "/ab", "////", "/./", "/../"}) {
        LogCapture log;
        EXPECT_FALSE(RemDirRF(root)) << root;
        ASSERT_EQ(log.errors.size(), 1u) << root;
        EXPECT_EQ(log.errors[0], "You asked RemDirRF() to delete a possible root directory!");
    }
    LogCapture log;
    const wxString missing = tmp / "no such %d folder/";
    EXPECT_FALSE(RemDirRF(missing));
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], missing + " does not exist.  Could not remove directory.");
    // A file is no folder.
    WriteBytes(tmp / "file", "x");
    EXPECT_FALSE(RemDirRF(tmp / "file"));
    EXPECT_TRUE(wxFileExists(tmp / "file"));
}

TEST_F(RemoveFolderTest, AFileThatCannotGoTwoLevelsDown)
{
    const wxString dir = MakeFullProject("Q%1.cmp");
    WriteBytes(dir + "/1/temp/locked.tif", "x");
    // The platform lets the owner remove a read-only file; the removal is
    // made to fail for it the way it fails where read-only files are kept.
    const RemoveEntryFunction failOnLocked = [](int fd, const char* name) {
        if (std::strcmp(name, "locked.tif") == 0) {
            errno = EACCES;
            return -1;
        }
        return ::unlinkat(fd, name, 0);
    };
    LogCapture log;
    EXPECT_FALSE(RemDirRF(dir, failOnLocked));
    // The order is part of the check: the file first, then its folders from the inside out, since
    // a folder that still holds something cannot go. Folder "/2" is not listed because nothing in
    // it failed.
    EXPECT_EQ(log.errors,
              (std::vector<wxString>{"Could not remove file " + dir + "/1/temp/locked.tif",
                                     "Could not remove directory " + dir + "/1/temp/",
                                     "Could not remove directory " + dir + "/1/",
                                     "Could not remove directory " + dir + "/"}));
    // Everything else is gone.
    EXPECT_TRUE(wxFileExists(dir + "/1/temp/locked.tif"));
    EXPECT_FALSE(wxFileExists(dir + "/1/0__Page_1.tif"));
    EXPECT_FALSE(wxDirExists(dir + "/2"));
    EXPECT_FALSE(wxFileExists(dir + "/project.txt"));
}

TEST_F(RemoveFolderTest, AReadOnlyFolderBlocksRemovalForOrdinaryUsers)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser ignores folder rights";
    const wxString dir = MakeFullProject("R.cmp");
    // Removing a file needs write permission on its folder, not on the file, so 0555 on "/2" keeps
    // both pages there.
    ASSERT_EQ(::chmod((dir + "/2").fn_str(), 0555), 0);
    LogCapture log;
    EXPECT_FALSE(RemDirRF(dir));
    // The .png is expected first although the .tif was created before it.
    EXPECT_EQ(log.errors.front(), "Could not remove file " + dir + "/2/0__Page_1.png");
    EXPECT_EQ(log.errors.back(), "Could not remove directory " + dir + "/");
    ::chmod((dir + "/2").fn_str(), 0755);
}

TEST_F(RemoveFolderTest, LinksAreRemovedAsLinksAndNeverFollowed)
{
    const wxString outside = tmp / "outside";
    MakeFolders(outside + "/deep");
    WriteBytes(outside + "/keep.txt", "keep");
    WriteBytes(outside + "/deep/keep.txt", "keep");
    const wxString dir = MakeFullProject("L.cmp");
    ASSERT_EQ(::symlink(outside.fn_str(), (dir + "/1/link-to-folder").fn_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").fn_str(), (dir + "/link-to-file").fn_str()), 0);
    // A check that follows links would take this one for missing and leave it, and then the
    // project folder could not be removed.
    ASSERT_EQ(::symlink("/nonexistent", (dir + "/dangling").fn_str()), 0);
    LogCapture log;
    EXPECT_TRUE(RemDirRF(dir));
    EXPECT_TRUE(log.errors.empty());
    EXPECT_FALSE(wxDirExists(dir));
    EXPECT_TRUE(wxFileExists(outside + "/keep.txt"));
    EXPECT_TRUE(wxFileExists(outside + "/deep/keep.txt"));

    // A link given as the folder itself: the link goes, the target stays.
    ASSERT_EQ(::symlink(outside.fn_str(), (tmp / "link.cmp").fn_str()), 0);
    EXPECT_TRUE(RemDirRF(tmp / "link.cmp"));
    struct stat st {};
    // lstat looks at the link itself, so a failure here means the name is gone, whatever happened
    // to the target.
    EXPECT_NE(::lstat((tmp / "link.cmp").fn_str(), &st), 0);
    EXPECT_TRUE(wxFileExists(outside + "/deep/keep.txt"));
}
