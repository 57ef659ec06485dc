// The regions file: its lines read back as written, damaged lines cost only
// their own page, stale lines are recognised, and the writers never follow
// a link or let a cut-off line swallow the next.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "projects/RegionsFile.h"
#include "support/TestFiles.h"

namespace {

PageRegions Sample(const wxString& name)
{
    PageRegions page;
    page.diffName = name;
    page.width = 100;
    page.height = 50;
    page.fileBytes = 3;
    page.threshold = 45;
    page.reduceErrors = 1;
    page.resolution = 72;
    page.regions = {{10, 5, 20, 10, 150}, {0, 40, 100, 10, 12}};
    return page;
}

void ExpectSame(const PageRegions& a, const PageRegions& b)
{
    EXPECT_EQ(a.diffName, b.diffName);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.fileBytes, b.fileBytes);
    EXPECT_EQ(a.threshold, b.threshold);
    EXPECT_EQ(a.reduceErrors, b.reduceErrors);
    EXPECT_EQ(a.resolution, b.resolution);
    EXPECT_EQ(a.regions, b.regions);
}

TEST(RegionsFile, LinesReadBackAsWritten)
{
    const PageRegions page = Sample(wxString::FromUTF8("03.25-DIFF 0__Page_3---0__Page_3 é.png"));
    const wxString line = FormatRegionsLine(page);
    EXPECT_EQ(line, wxString::FromUTF8("03.25-DIFF 0__Page_3---0__Page_3 é.png\t100 50 3 45 1 "
                                       "72 2 10 5 20 10 150 0 40 100 10 12"));
    PageRegions read;
    ASSERT_TRUE(ParseRegionsLine(line, read));
    ExpectSame(read, page);

    PageRegions unknown = Sample("a.png");
    unknown.threshold = -1;
    unknown.reduceErrors = -1;
    unknown.resolution = 0;
    unknown.regions.clear();
    ASSERT_TRUE(ParseRegionsLine(FormatRegionsLine(unknown), read));
    ExpectSame(read, unknown);
}

TEST(RegionsFile, MalformedLinesAreRefused)
{
    const char* const bad[] = {
        "",
        "a.png",                                               // no tab
        "\t100 50 3 45 1 72 0",                                // no name
        "d/a.png\t100 50 3 45 1 72 0",                         // a path, not a name
        "..\t100 50 3 45 1 72 0",                              //
        "a.png\t100 50 3 45 1 72",                             // no count
        "a.png\t100 50 3 45 1 72 1",                           // count without its region
        "a.png\t100 50 3 45 1 72 0 1 2 3 4 5",                 // a region more than counted
        "a.png\t100 50 3 45 1 72 1 10 5 20 10",                // region cut short
        "a.png\t100 50 3 45 1 72 0 ",                          // trailing blank
        "a.png\t100  50 3 45 1 72 0",                          // double blank
        "a.png\t100 50 3 45 1 72 +0",                          // sign
        "a.png\t100 50 3 45 1 72 0x1",                         //
        "a.png\t0 50 3 45 1 72 0",                             // empty image
        "a.png\t100000 100000 3 45 1 72 0",                    // larger than any page
        "a.png\t100 50 -2 45 1 72 0",                          // negative file size
        "a.png\t100 50 3 101 1 72 0",                          // threshold out of range
        "a.png\t100 50 3 45 2 72 0",                           // reduce errors not 0 or 1
        "a.png\t100 50 3 45 1 -72 0",                          // negative resolution
        "a.png\t100 50 3 45 1 72 1 95 5 20 10 150",            // beyond the right edge
        "a.png\t100 50 3 45 1 72 1 10 45 20 10 150",           // beyond the bottom
        "a.png\t100 50 3 45 1 72 1 -1 5 20 10 150",            // left of the image
        "a.png\t100 50 3 45 1 72 1 10 5 0 10 1",               // empty box
        "a.png\t100 50 3 45 1 72 1 10 5 20 10 201",            // more pixels than the box
        "a.png\t100 50 3 45 1 72 1 10 5 20 10 0",              // no pixel
        "a.png\t10 10 3 45 1 72 2 0 0 10 10 100 0 0 10 10 1",  // more than the image
        "a.png\t100 50 3 45 1 72 99999999 1 1 1 1 1",          // forged count
        "a.png\t100 50 99999999999999999999 45 1 72 0",        // overflow
    };
    for (const char* line : bad) {
        PageRegions page;
        EXPECT_FALSE(ParseRegionsLine(wxString::FromUTF8(line), page)) << line;
    }
}

TEST(RegionsFile, DamagedLinesCostOnlyTheirPage)
{
    TempDir dir;
    const std::string good1 = FormatRegionsLine(Sample("a.png")).utf8_string();
    PageRegions later = Sample("a.png");
    later.regions.pop_back();
    const std::string good2 = FormatRegionsLine(later).utf8_string();
    const std::string good3 = FormatRegionsLine(Sample("c.png")).utf8_string();
    // A line that is not UTF-8, a damaged one, a later line for "a.png"
    // with LF only, and a last line cut off while it was written.
    WriteBytes(dir / "regions.txt", good1 + "\r\n" + "b.png\t\xff\xfe\r\n" +
                                        "x.png\t100 50 3 45 1 72 1 10 5\r\n" + good2 + "\n" +
                                        good3 + "\r\n" + good3.substr(0, 20));
    const auto pages = ReadRegionsFile(dir.Path());
    ASSERT_EQ(pages.size(), 2u);
    ExpectSame(pages.at("a.png"), later);
    ExpectSame(pages.at("c.png"), Sample("c.png"));

    // A line appended after the cut-off one is read on a line of its own.
    WriteBytes(dir / "d.png", "12345");
    ASSERT_TRUE(AppendPageRegions(dir.Path(), dir / "d.png", Sample("ignored")));
    const auto after = ReadRegionsFile(dir.Path());
    ASSERT_EQ(after.count("d.png"), 1u);
    EXPECT_EQ(after.at("d.png").fileBytes, 5);
    EXPECT_TRUE(RegionsMatchImage(after.at("d.png"), dir / "d.png"));
    EXPECT_EQ(after.size(), 3u);
}

TEST(RegionsFile, StaleLinesAreRecognised)
{
    TempDir dir;
    WriteBytes(dir / "a.png", "1234");
    ASSERT_TRUE(AppendPageRegions(dir.Path(), dir / "a.png", Sample("a.png")));
    const PageRegions page = ReadRegionsFile(dir.Path()).at("a.png");
    EXPECT_TRUE(RegionsMatchImage(page, dir / "a.png"));
    WriteBytes(dir / "a.png", "123456");  // another image under the same name
    EXPECT_FALSE(RegionsMatchImage(page, dir / "a.png"));
    EXPECT_FALSE(RegionsMatchImage(page, dir / "b.png"));
    ::unlink((dir / "a.png").fn_str());
    EXPECT_FALSE(RegionsMatchImage(page, dir / "a.png"));
    EXPECT_FALSE(AppendPageRegions(dir.Path(), dir / "a.png", Sample("a.png")));
}

TEST(RegionsFile, WholeFileReplacesDamageAndLeavesOutMissingImages)
{
    TempDir dir;
    WriteBytes(dir / "regions.txt", "\xff\xfe\xfd garbage that does not decode\n");
    WriteBytes(dir / "a.png", "12");
    ASSERT_TRUE(WriteRegionsFile(dir.Path(), {Sample("a.png"), Sample("missing.png")}));
    const auto pages = ReadRegionsFile(dir.Path());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages.at("a.png").fileBytes, 2);
    EXPECT_EQ(ReadBytes(dir / "regions.txt"),
              FormatRegionsLine(pages.at("a.png")).utf8_string() + "\r\n");
}

TEST(RegionsFile, SpecialFilesAreNeverFollowed)
{
    TempDir dir;
    TempDir elsewhere;
    WriteBytes(dir / "a.png", "12");
    // A link in the file's place: nothing is appended through it.
    WriteBytes(elsewhere / "target.txt", "");
    ASSERT_EQ(::symlink((elsewhere / "target.txt").fn_str(), (dir / "regions.txt").fn_str()), 0);
    EXPECT_FALSE(AppendPageRegions(dir.Path(), dir / "a.png", Sample("a.png")));
    EXPECT_EQ(ReadBytes(elsewhere / "target.txt"), "");
    ::unlink((dir / "regions.txt").fn_str());
    // A FIFO is not read (it would block) and not appended to.
    ASSERT_EQ(::mkfifo((dir / "regions.txt").fn_str(), 0600), 0);
    EXPECT_TRUE(ReadRegionsFile(dir.Path()).empty());
    EXPECT_FALSE(AppendPageRegions(dir.Path(), dir / "a.png", Sample("a.png")));
}

}  // namespace
