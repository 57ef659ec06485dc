// The words file: its lines read back as written, a damaged line costs only
// its own page (whose words then read as unknown, never as none), and the
// words of a region and its kind come out of the boxes as a reader expects.
#include <gtest/gtest.h>

#include "projects/PageWords.h"
#include "support/TestFiles.h"

namespace {

PageWords Sample()
{
    // "Total 19.99" on one line, then "Due" below it.
    return {1,
            "0__Page_3.png",
            {{72, 190, 110, 204, "Total"},
             {114, 190, 152.5, 204, "19.99"},
             {72, 300, 100, 314, "Due"}}};
}

}  // namespace

TEST(PageWords, LinesReadBackAsWritten)
{
    PageWords page = Sample();
    page.words.push_back({1, 2, 3, 4, wxString::FromUTF8("tab\there, and \xc3\xbc")});
    page.words.push_back({1, 2, 3, 4, ""});  // left out
    const wxString line = FormatPageWordsLine(page);
    PageWords again;
    ASSERT_TRUE(ParsePageWordsLine(line, again)) << line;
    EXPECT_EQ(again.set, 1);
    EXPECT_EQ(again.image, "0__Page_3.png");
    ASSERT_EQ(again.words.size(), 4u);
    EXPECT_EQ(again.words[1], page.words[1]);
    EXPECT_EQ(again.words[3].text, wxString::FromUTF8("tab here, and \xc3\xbc"));
    // A page without words is a page known to have none.
    ASSERT_TRUE(ParsePageWordsLine("2\tBlank_1.png", again));
    EXPECT_TRUE(again.words.empty());
    EXPECT_EQ(again.set, 2);
}

TEST(PageWords, DamagedLinesAreNotRead)
{
    const char* lines[] = {
        "",
        "3\tx.png",                        // no such set
        "1\t",                             // no image
        "1\t../x.png",                     // a path, not a name
        "1\tx.png\t1 2 3 4",               // a box without its word
        "1\tx.png\t1 2 3 4\t",             // an empty word
        "1\tx.png\t1 2 3\tword",           // three numbers
        "1\tx.png\t1 2 3 4 5\tword",       // five
        "1\tx.png\t3 2 1 4\tword",         // inverted
        "1\tx.png\t1 2 3 nan\tword",       // not a number
        "1\tx.png\t1 2 3 1e9\tword",       // far off any page
        "1\tx.png\t1 2 3 99999999\tword",  // far off any page
        "1\tx.png\t1  2 3 4\tword",        // two spaces
    };
    for (const char* line : lines) {
        PageWords page;
        EXPECT_FALSE(ParsePageWordsLine(wxString::FromUTF8(line), page)) << line;
    }

    // In a file, the good lines stay and the bad one costs its own page.
    TempDir dir;
    WriteBytes(dir / kPageWordsFileName, FormatPageWordsLine(Sample()).utf8_string() +
                                             "\r\n2\tbad.png\t1 2\tx\r\n\xff\xfe\r\n" +
                                             "2\t0__Page_3.png\r\n");
    const PageWordsMap read = ReadPageWordsFile(dir.Path());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at(PageWordsKey(1, "/p/1/0__Page_3.png")), Sample());
    EXPECT_TRUE(read.at("2/0__Page_3.png").words.empty());
    EXPECT_EQ(read.count("2/bad.png"), 0u);
    // A FIFO or a folder in its place is no file.
    EXPECT_TRUE(ReadPageWordsFile(dir / "missing").empty());
}

TEST(PageWords, WordsAndKindOfARegion)
{
    const PageWords first = Sample();
    PageWords second = Sample();
    second.set = 2;
    second.words[1].text = "21.99";
    const PageWords none{1, "x.png", {}};
    // Regions in pixels at 144 dpi: two pixels a point.
    const struct {
        const char* name;
        const PageWords* first;
        const PageWords* second;
        ChangedRegion region;
        RegionWords expected;
    } cases[] = {
        {"the price", &first, &second, {240, 384, 60, 20, 1}, {ChangeKind::Text, "19.99", "21.99"}},
        {"the whole line",
         &first,
         &second,
         {140, 380, 200, 30, 1},
         {ChangeKind::Text, "Total 19.99", "Total 21.99"}},
        {"a word drawn anew",
         &first,
         &second,
         {150, 600, 20, 20, 1},
         {ChangeKind::SameText, "Due", "Due"}},
        {"between the lines",
         &first,
         &second,
         {140, 420, 200, 160, 1},
         {ChangeKind::Graphics, "", ""}},
        {"words on one side only",
         &first,
         &none,
         {150, 600, 20, 20, 1},
         {ChangeKind::Text, "Due", ""}},
        {"the second side not recorded",
         &first,
         nullptr,
         {150, 600, 20, 20, 1},
         {ChangeKind::Unknown, "Due", std::nullopt}},
        {"nothing recorded",
         nullptr,
         nullptr,
         {150, 600, 20, 20, 1},
         {ChangeKind::Unknown, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordsOfRegion(c.first, c.second, c.region, 144), c.expected) << c.name;

    EXPECT_EQ(DescribeRegionWords({ChangeKind::Text, "19.99", "21.99"}),
              "text: \"19.99\" -> \"21.99\"");
    EXPECT_EQ(DescribeRegionWords({ChangeKind::SameText, "Due", "Due"}), "same text: \"Due\"");
    EXPECT_EQ(DescribeRegionWords({ChangeKind::Graphics, "", ""}), "graphics");
    EXPECT_EQ(DescribeRegionWords({ChangeKind::Unknown, "Due", std::nullopt}),
              "unknown: the words were not recorded, first \"Due\"");
}
