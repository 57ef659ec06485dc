// The review marks file: lines read back as written, damaged lines cost
// only their own mark, a missing file means no marks, and concurrent
// read-modify-writes never lose each other's marks.
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "projects/ReviewMarks.h"
#include "support/TestFiles.h"

namespace {

// Two regions: 150 and 12 red pixels.
const ReviewMark kTwoRegions = ReviewMarkOf({{10, 5, 20, 10, 150}, {0, 40, 100, 10, 12}});

}  // namespace

TEST(ReviewMarks, LinesReadBackAsWritten)
{
    EXPECT_EQ(kTwoRegions.redPixels, 162);
    const std::string line = FormatReviewMarkLine(7, kTwoRegions);
    EXPECT_EQ(line, "7 162 2 10 5 20 10 150 0 40 100 10 12");
    int pair = 0;
    ReviewMark read;
    ASSERT_TRUE(ParseReviewMarkLine(line, pair, read));
    EXPECT_EQ(pair, 7);
    EXPECT_EQ(read, kTwoRegions);

    // A page without differences is marked with no region.
    ASSERT_TRUE(ParseReviewMarkLine(FormatReviewMarkLine(1, ReviewMarkOf({})), pair, read));
    EXPECT_EQ(pair, 1);
    EXPECT_EQ(read, ReviewMark());
}

TEST(ReviewMarks, MalformedLinesAreRefused)
{
    for (const char* line : {
             "",
             "0 0 0",                                  // pairs count from 1
             "-1 0 0",                                 //
             "1 0",                                    // no region count
             "1 0 0 ",                                 // trailing blank
             "1  0 0",                                 // two blanks
             "1\t0 0",                                 // a tab
             "1 +0 0",                                 // a sign
             "1 0 0 5",                                // more than the count says
             "1 0 1",                                  // fewer regions than counted
             "1 163 2 10 5 20 10 150 0 40 100 10 12",  // red is not the sum
             "1 201 1 0 0 10 20 201",                  // more pixels than the box holds
             "1 0 1 0 0 0 5 0",                        // an empty box
             "1 99999999999999999999 0",               // does not fit
             "1 0 99999",                              // a count the line cannot hold
             "x 0 0",
         }) {
        int pair = 0;
        ReviewMark mark;
        EXPECT_FALSE(ParseReviewMarkLine(line, pair, mark)) << line;
    }
}

TEST(ReviewMarks, TheFileKeepsMarksAndDropsOnlyDamagedLines)
{
    TempDir project;
    // A missing file: no marks, and reading makes no file.
    EXPECT_TRUE(ReadReviewMarks(project.Path()).empty());
    EXPECT_FALSE(wxFileExists(project / "reviewed.txt"));

    // A byte-order mark, a line that is not UTF-8, a damaged line, CR, LF
    // and CR LF ends, a later line for one pair and a last line without an
    // end.
    WriteBytes(project / "reviewed.txt", "\xEF\xBB\xBF"
                                         "3 0 0\r\n"
                                         "\xFF\xFE 4 0 0\r\n"
                                         "5 1 1 0 0 1 1 2\n"
                                         "6 0 0\r"
                                         "3 1 1 0 0 1 1 1\r\n"
                                         "9 162 2 10 5 20 10 150 0 40 100 10 12");
    const ReviewMarks read = ReadReviewMarks(project.Path());
    EXPECT_EQ(
        read,
        (ReviewMarks{{3, ReviewMarkOf({{0, 0, 1, 1, 1}})}, {6, ReviewMark()}, {9, kTwoRegions}}));

    // A change rewrites the whole file in pair order, without the damaged
    // lines; clearing a mark that is not there changes nothing else.
    ASSERT_TRUE(SetReviewMark(project.Path(), 2, kTwoRegions));
    ASSERT_TRUE(SetReviewMark(project.Path(), 6, std::nullopt));
    ASSERT_TRUE(SetReviewMark(project.Path(), 40, std::nullopt));
    EXPECT_EQ(ReadBytes(project / "reviewed.txt"), "2 162 2 10 5 20 10 150 0 40 100 10 12\r\n"
                                                   "3 1 1 0 0 1 1 1\r\n"
                                                   "9 162 2 10 5 20 10 150 0 40 100 10 12\r\n");
}

TEST(ReviewMarks, SomethingElseInTheFilesPlaceIsNeverWrittenThrough)
{
    TempDir project;
    // A folder: no marks, and no change can be saved.
    ASSERT_TRUE(MakeFolders(project / "reviewed.txt"));
    EXPECT_TRUE(ReadReviewMarks(project.Path()).empty());
    EXPECT_FALSE(SetReviewMark(project.Path(), 1, ReviewMark()));
    EXPECT_TRUE(wxDirExists(project / "reviewed.txt"));

    // A link is replaced by the project's own file; its target is untouched.
    TempDir elsewhere;
    WriteBytes(elsewhere / "target.txt", "1 0 0\r\n");
    TempDir linked;
    ASSERT_EQ(::symlink((elsewhere / "target.txt").fn_str(), (linked / "reviewed.txt").fn_str()),
              0);
    ASSERT_TRUE(SetReviewMark(linked.Path(), 2, ReviewMark()));
    EXPECT_EQ(ReadBytes(elsewhere / "target.txt"), "1 0 0\r\n");
    EXPECT_EQ(ReadBytes(linked / "reviewed.txt"), "1 0 0\r\n2 0 0\r\n");
}

TEST(ReviewMarks, ConcurrentChangesKeepEveryMark)
{
    // Each writer reads, changes and replaces the whole file; without the
    // lock most of these marks would be lost to a writer that read earlier.
    TempDir project;
    constexpr int kWriters = 4, kMarksEach = 15;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&project, w] {
            for (int k = 0; k < kMarksEach; ++k)
                EXPECT_TRUE(SetReviewMark(project.Path(), 1 + w * kMarksEach + k, ReviewMark()));
        });
    }
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(ReadReviewMarks(project.Path()).size(), size_t(kWriters * kMarksEach));
}
