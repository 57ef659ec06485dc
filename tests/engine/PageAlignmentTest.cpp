// Fingerprints of page images and the alignment of two page sequences, on
// small images and on sequences written as letters: one letter per page,
// the same letter for the same page, a lower-case letter for a changed
// version of the upper-case page.
#include <cctype>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include "engine/RgbImage.h"

#include "engine/PageAlignment.h"

namespace {

void Fill(RgbImage& image, const IntRect& r, unsigned char red, unsigned char green,
          unsigned char blue)
{
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            image.SetRGB(x, y, red, green, blue);
}

RgbImage WhiteImage(int w, int h)
{
    RgbImage image(w, h, false);
    Fill(image, IntRect(0, 0, w, h), 255, 255, 255);
    return image;
}

// The image at half its size, each pixel the mean of a 2 x 2 box.
RgbImage HalfSize(const RgbImage& image)
{
    RgbImage half(image.GetWidth() / 2, image.GetHeight() / 2, false);
    for (int y = 0; y < half.GetHeight(); ++y)
        for (int x = 0; x < half.GetWidth(); ++x) {
            auto mean = [&](unsigned char (RgbImage::*channel)(int, int) const) {
                const int sum =
                    (image.*channel)(2 * x, 2 * y) + (image.*channel)(2 * x + 1, 2 * y) +
                    (image.*channel)(2 * x, 2 * y + 1) + (image.*channel)(2 * x + 1, 2 * y + 1);
                return static_cast<unsigned char>((sum + 2) / 4);
            };
            half.SetRGB(x, y, mean(&RgbImage::GetRed), mean(&RgbImage::GetGreen),
                        mean(&RgbImage::GetBlue));
        }
    return half;
}

// A page of "text": grey cells in rows, a different pattern per seed.
PageFingerprint TextPage(unsigned seed)
{
    PageFingerprint print;
    print.width = 612;
    print.height = 792;
    std::mt19937 random(seed);
    for (int cell = 0; cell < kFingerprintCells; ++cell) {
        const bool textRow = (cell / kFingerprintGrid) % 3 != 2;
        print.grey[size_t(cell)] = textRow ? uint8_t(200 + random() % 50) : uint8_t(255);
    }
    return print;
}

// The page of `letter`: upper case is the page as first made, lower case
// the same page with one line changed (a few cells a little darker).
PageFingerprint PageOf(char letter)
{
    PageFingerprint print = TextPage(unsigned(std::toupper(letter)));
    if (std::islower(letter)) {
        for (int cell = 100; cell < 104; ++cell)
            print.grey[size_t(cell)] = uint8_t(print.grey[size_t(cell)] - 30);
    }
    return print;
}

std::vector<PageFingerprint> Pages(const std::string& letters)
{
    std::vector<PageFingerprint> pages;
    for (char letter : letters)
        pages.push_back(PageOf(letter));
    return pages;
}

// The alignment as text: "AA" for a pair, "A-" for a page only in the
// first sequence, "-A" for one only in the second, separated by blanks.
std::string Describe(const std::string& first, const std::string& second,
                     const std::vector<AlignedPair>& steps)
{
    std::string text;
    for (const AlignedPair& step : steps) {
        if (!text.empty())
            text += ' ';
        text += step.first >= 0 ? first.at(size_t(step.first)) : '-';
        text += step.second >= 0 ? second.at(size_t(step.second)) : '-';
    }
    return text;
}

}  // namespace

TEST(PageFingerprint, IsTheMeanGreyOfAGridOverThePage)
{
    // 64 x 96: every cell is 2 x 3 pixels. The top half black, one pixel
    // of cell (0, 20) white: (0*5 + 255) / 6 = 42.5, rounded to 43.
    RgbImage page = WhiteImage(64, 96);
    Fill(page, IntRect(0, 0, 64, 48), 0, 0, 0);
    page.SetRGB(40, 0, 255, 255, 255);
    const PageFingerprint print = FingerprintOf(page);
    EXPECT_EQ(print.width, 64);
    EXPECT_EQ(print.height, 96);
    EXPECT_EQ(print.grey[20], 43);
    EXPECT_EQ(print.grey[21], 0);
    EXPECT_EQ(print.grey[size_t(15 * kFingerprintGrid + 31)], 0);
    EXPECT_EQ(print.grey[size_t(16 * kFingerprintGrid)], 255);

    // Pure colours take their luma; a page narrower than the grid leaves
    // the cells between its columns white rather than failing.
    RgbImage red = WhiteImage(8, 8);
    Fill(red, IntRect(0, 0, 8, 8), 255, 0, 0);
    const PageFingerprint small = FingerprintOf(red);
    EXPECT_EQ(small.grey[0], 76);
    EXPECT_EQ(small.grey[1], 255);

    EXPECT_EQ(FingerprintOf(RgbImage()).width, 0);
}

TEST(PageFingerprint, DistanceRanksSameChangedUnrelatedAndOtherShapes)
{
    const PageFingerprint page = PageOf('A');
    EXPECT_EQ(PageDistance(page, page), 0.0);
    const double changed = PageDistance(page, PageOf('a'));
    const double unrelated = PageDistance(page, PageOf('B'));
    EXPECT_GT(changed, 0.0);
    EXPECT_LT(changed, 0.1);
    EXPECT_EQ(unrelated, 1.0);

    // A good part of the page changed (a tenth of the cells by 30): still
    // closer than any unrelated page.
    PageFingerprint reworked = page;
    for (int cell = 0; cell < kFingerprintCells / 10; ++cell)
        reworked.grey[size_t(cell)] = uint8_t(reworked.grey[size_t(cell)] - 30);
    EXPECT_GT(PageDistance(page, reworked), 0.5);
    EXPECT_LT(PageDistance(page, reworked), 1.0);

    // The same page at another resolution is far closer than another page.
    RgbImage drawn = WhiteImage(300, 400);
    Fill(drawn, IntRect(30, 40, 200, 20), 0, 0, 0);
    Fill(drawn, IntRect(30, 100, 120, 200), 90, 90, 200);
    const PageFingerprint big = FingerprintOf(drawn);
    const PageFingerprint scaled = FingerprintOf(HalfSize(drawn));
    EXPECT_LT(PageDistance(big, scaled), 0.3);

    // Landscape against portrait, and an unreadable page, match nothing.
    PageFingerprint landscape = page;
    std::swap(landscape.width, landscape.height);
    EXPECT_EQ(PageDistance(page, landscape), 1.0);
    EXPECT_EQ(PageDistance(page, PageFingerprint{}), 1.0);
    EXPECT_EQ(PageDistance(PageFingerprint{}, PageFingerprint{}), 1.0);
}

TEST(PageAlignment, PairsSamePagesAndLeavesInsertedAndDeletedPagesAlone)
{
    struct Case {
        const char* name;
        std::string first, second, expected;
    };
    const Case cases[] = {
        {"identical", "ABCDE", "ABCDE", "AA BB CC DD EE"},
        {"deleted in the middle", "ABCDE", "ABDE", "AA BB C- DD EE"},
        {"inserted at the start", "ABC", "XABC", "-X AA BB CC"},
        {"inserted at the end", "ABC", "ABCX", "AA BB CC -X"},
        {"two separate insertions", "ABCDE", "AXBCDYE", "AA -X BB CC DD -Y EE"},
        {"a changed page stays with its old version", "ABCD", "AbCD", "AA Bb CC DD"},
        {"changed page beside an insertion", "ABCD", "AXbCD", "AA -X Bb CC DD"},
        {"changed page beside a deletion", "ABCDE", "AbDE", "AA Bb C- DD EE"},
        {"a page moved from the start to the end", "ABCDEF", "BCDEFA", "A- BB CC DD EE FF -A"},
        {"deleted at the start, inserted at the end", "ABCDEF", "BCDEFX", "A- BB CC DD EE FF -X"},
        {"nothing matches: pairs by position", "ABC", "XYZ", "AX BY CZ"},
        {"nothing matches, unequal: extra pages last", "ABC", "XYZW", "AX BY CZ -W"},
        {"one side empty", "", "XY", "-X -Y"},
        {"all changed", "ABC", "abc", "Aa Bb Cc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(c.first, c.second, AlignPages(Pages(c.first), Pages(c.second))),
                  c.expected);
    }
}

TEST(PageAlignment, LongSequencesKeepEveryPageOnceInOrder)
{
    // 1,000 pages; the second set lacks 300 pages from 200 on and has one
    // page inserted near its end: far from the diagonal, still found.
    std::vector<PageFingerprint> first, second;
    for (unsigned k = 0; k < 1000; ++k)
        first.push_back(TextPage(1000 + k));
    for (unsigned k = 0; k < 1000; ++k) {
        if (k >= 200 && k < 500)
            continue;
        if (k == 900)
            second.push_back(TextPage(7));
        second.push_back(first[k]);
    }
    const std::vector<AlignedPair> steps = AlignPages(first, second);
    ASSERT_EQ(steps.size(), 1001u);
    int nextFirst = 0, nextSecond = 0, deleted = 0, inserted = 0;
    for (const AlignedPair& step : steps) {
        if (step.first >= 0) {
            EXPECT_EQ(step.first, nextFirst++);
        }
        if (step.second >= 0) {
            EXPECT_EQ(step.second, nextSecond++);
        }
        if (step.first >= 0 && step.second >= 0) {
            EXPECT_EQ(first[size_t(step.first)], second[size_t(step.second)]);
        }
        deleted += step.second < 0;
        inserted += step.first < 0;
    }
    EXPECT_EQ(deleted, 300);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(steps[900], (AlignedPair{-1, 600}));
}
