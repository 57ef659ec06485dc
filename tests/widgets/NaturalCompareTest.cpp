#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "widgets/NaturalCompare.h"

namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

}  // namespace

TEST(NaturalCompare, TableOfCases)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"x_Page_2.tif", "x_Page_10.tif", -1},
        {"a01", "a1", -1},   // equal numbers: the first digits decide
        {"abc", "abcd", 0},  // a prefix compares equal
        {"abcd", "abc", 0},
        {"", "x", 0},
        {"", "", 0},
        {"B", "a", -1},  // case-sensitive, by unit value
        {"D1.pdf", "d9.pdf", -1},
        {"d9.pdf", "d10.pdf", -1},
        {"d10.pdf", "d9.pdf", 1},
        {"a2b", "a2a", 1},
        {"a007x", "a7y", -1},                // 0 < 7 at the first digit
        {"n4294967295", "n4294967296", 0},   // both saturate; then equal digits to a's end
        {"n99999999999", "n4294967295", 1},  // saturated equal; first digits 9 > 4
        {"n4294967294", "n99999999999", -1},
        {"file10", "file9a", 1},
        {"10", "9", 1},
        {"0__Page_9.tif", "0__Page_10.tif", -1},
        {"9__Page_1.tif", "10__Page_1.tif", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Sign(NaturalCompare(c.a, c.b)), c.expected);
        // Swapping the arguments negates the result.
        EXPECT_EQ(Sign(NaturalCompare(c.b, c.a)), -c.expected);
    }
}

TEST(NaturalCompare, EqualLengthsGoOnAfterTheFirstTextsRun)
{
    // Equal numbers with equal first digits: both texts continue after the
    // run of the first argument, so the answer depends on the order.
    EXPECT_EQ(NaturalCompare("05x", "005"), 1);
    EXPECT_EQ(NaturalCompare("005", "05x"), 0);
}

TEST(NaturalCompare, ComparesSixteenBitUnits)
{
    // U+1F600 is the surrogate pair D83D DE00, which sorts before U+FF21.
    const wxString astral = wxString::FromUTF8("x\xF0\x9F\x98\x80");
    const wxString fullwidth = wxString::FromUTF8("x\xEF\xBC\xA1y");
    EXPECT_LT(NaturalCompare(astral, fullwidth), 0);
    // The astral character is two units long: "x" + pair equals "x" + the
    // pair's first unit + anything, as a prefix.
    EXPECT_EQ(NaturalCompare(wxString::FromUTF8("x\xF0\x9F\x98\x80"), "xy"), 1);
}

TEST(NaturalSort, SortsPageImagesAndDocuments)
{
    std::vector<wxString> pages = {"/p/1/0__Page_10.tif", "/p/1/10__Page_1.tif",
                                   "/p/1/0__Page_9.tif", "/p/1/9__Page_1.tif"};
    NaturalSort(pages);
    EXPECT_EQ(pages, (std::vector<wxString>{"/p/1/0__Page_9.tif", "/p/1/0__Page_10.tif",
                                            "/p/1/9__Page_1.tif", "/p/1/10__Page_1.tif"}));

    std::vector<wxString> docs = {"/f/d10.pdf", "/f/d9.pdf", "/f/D1.pdf"};
    NaturalSort(docs);
    EXPECT_EQ(docs, (std::vector<wxString>{"/f/D1.pdf", "/f/d9.pdf", "/f/d10.pdf"}));
}

TEST(NaturalSort, StableAndInBoundsUnderNonStrictComparison)
{
    // Prefixes compare equal to everything that extends them, so equality
    // is not transitive. The sort must still terminate, keep every element
    // and keep equal neighbours in input order.
    std::vector<wxString> texts;
    std::mt19937 rng(7);
    const wxString alphabet = "ab01";
    for (int i = 0; i < 3000; ++i) {
        wxString t;
        const int len = static_cast<int>(rng() % 6);
        for (int k = 0; k < len; ++k)
            t += alphabet[rng() % alphabet.length()];
        texts.push_back(t);
    }
    std::vector<wxString> sorted = texts;
    NaturalSort(sorted);
    ASSERT_EQ(sorted.size(), texts.size());
    std::vector<wxString> a = texts, b = sorted;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);

    // Stability: texts that are all mutual prefixes of each other stay put.
    std::vector<wxString> chain = {"abc", "a", "ab", "", "abcd"};
    NaturalSort(chain);
    EXPECT_EQ(chain, (std::vector<wxString>{"abc", "a", "ab", "", "abcd"}));
}
