// "masks.txt" and the files of --masks: what reads as a mask, which line
// is reported when one does not, and writing the project's file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <wx/filefn.h>

#include "projects/MasksFile.h"
#include "support/TestSupport.h"

TEST(MasksFile, ReadsMasksSkippingCommentsAndBlankLines)
{
    TempDir dir;
    // The text mixes what must all be accepted: CRLF and LF endings, a tab between fields, spaces
    // around a mask, ".5" without its zero and a last line that has no line end.
    WriteBytes(dir / "m.txt", "# footer with the build number\r\n"
                              "\r\n"
                              "  * 0 760.5 612 792  \r\n"
                              "3\t100 .5 200.25 40\n"
                              "12 1 2 3 4");
    const MasksRead read = ReadMasksFile(dir / "m.txt");
    ASSERT_TRUE(read.ok) << read.error;
    // "*" reads as kEveryPage, so "* 0 760.5 612 792" and a numbered page share one type.
    EXPECT_EQ(read.masks,
              (std::vector<PageMask>{
                  {kEveryPage, 0, 760.5, 612, 792}, {3, 100, 0.5, 200.25, 40}, {12, 1, 2, 3, 4}}));
}

TEST(MasksFile, ABadLineIsReportedWithItsNumberAndNoMaskIsUsed)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1 0 0 10", "expected PAGE X0 Y0 X1 Y1"},
        {"1 0 0 10 10 10", "expected PAGE X0 Y0 X1 Y1"},
        {"0 0 0 10 10", "the page must be"},
        {"-2 0 0 10 10", "the page must be"},
        {"p1 0 0 10 10", "the page must be"},
        {"1 a 0 10 10", "\"a\" is not a number"},
        {"1 0 0 1e3 10", "\"1e3\" is not a number"},
        {"1 0 0 nan 10", "is not a number"},
        {"1 0 0 10,5 10", "is not a number"},
        {"1 -1 0 10 10", "\"-1\" is outside the page"},
        {"1 10 0 10 10", "must be greater"},
        {"1 0 20 10 10", "must be greater"},
    };
    for (const auto& [line, reason] : cases) {
        SCOPED_TRACE(line);
        const MasksRead read = ParseMasks({"# masks", "1 0 0 5 5", line, "2 0 0 5 5"}, "m.txt");
        EXPECT_FALSE(read.ok);
        EXPECT_TRUE(read.masks.empty());
        EXPECT_TRUE(read.error.StartsWith("\"m.txt\", line 3: ")) << read.error;
        EXPECT_NE(read.error.Find(reason), wxNOT_FOUND) << read.error;
    }
}

TEST(MasksFile, FilesThatCannotBeMasksFilesAreErrors)
{
    TempDir dir;
    EXPECT_FALSE(ReadMasksFile(dir / "missing.txt").ok);
    EXPECT_FALSE(ReadMasksFile(dir.Path()).ok);
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").fn_str(), 0600), 0);
    EXPECT_FALSE(ReadMasksFile(dir / "fifo").ok);  // and does not block
    // The bytes after the first line are not valid UTF-8. The good mask before them does not make
    // the file readable.
    WriteBytes(dir / "bad.txt", "1 0 0 5 5\n\xff\xfe\xfd\n");
    EXPECT_FALSE(ReadMasksFile(dir / "bad.txt").ok);
    // An empty file has no masks, which is not an error.
    WriteBytes(dir / "empty.txt", "");
    const MasksRead empty = ReadMasksFile(dir / "empty.txt");
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.masks.empty());
}

TEST(MasksFile, TheProjectsFileIsWrittenExactlyAndRemovedWithTheLastMask)
{
    TempDir project;
    // A project without the file simply has no masks: the read succeeds and is empty.
    MasksRead none = ReadProjectMasks(project.Path());
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.masks.empty());

    // 1.0 / 3 has no short decimal form. The equality check below holds only if enough digits are
    // written to give back the same double.
    const std::vector<PageMask> masks = {{kEveryPage, 0.1, 0.2, 612, 791.99},
                                         {7, 1.0 / 3, 2, 100.125, 1e5}};
    // A link in the file's place is replaced, never written through.
    WriteBytes(project / "elsewhere.txt", "keep");
    ASSERT_EQ(::symlink((project / "elsewhere.txt").fn_str(), (project / kMasksFileName).fn_str()),
              0);
    ASSERT_TRUE(WriteProjectMasks(project.Path(), masks));
    EXPECT_EQ(ReadBytes(project / "elsewhere.txt"), "keep");
    const MasksRead read = ReadProjectMasks(project.Path());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.masks, masks);  // every number reads back exactly

    // Writing no masks deletes the file instead of leaving an empty one. The second such call
    // finds nothing to delete and must succeed as well.
    ASSERT_TRUE(WriteProjectMasks(project.Path(), {}));
    EXPECT_FALSE(wxFileExists(project / kMasksFileName));
    EXPECT_TRUE(WriteProjectMasks(project.Path(), {}));
}
