// Fingerprints of page images and the alignment of two page sequences, on
// small images and on sequences written as letters: one letter per page,
// the same letter for the same page, a lower-case letter for a changed
// version of the upper-case page.
#include <algorithm>
#include <cctype>
#include <random>
#include <set>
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

namespace {

// The alignment with moved pages: as Describe, a moved pair marked "*".
std::string DescribeMoves(const std::string& first, const std::string& second)
{
    const std::vector<PageFingerprint> a = Pages(first), b = Pages(second);
    const std::vector<AlignedPair> steps = PairMovedPages(a, b, AlignPages(a, b));
    std::string text;
    for (const AlignedPair& step : steps) {
        if (!text.empty())
            text += ' ';
        text += step.first >= 0 ? first.at(size_t(step.first)) : '-';
        text += step.second >= 0 ? second.at(size_t(step.second)) : '-';
        if (step.moved)
            text += '*';
    }
    return text;
}

}  // namespace

TEST(PageAlignment, MovedPagesArePairedWithTheirOldVersion)
{
    struct Case {
        const char* name;
        std::string first, second, expected;
    };
    const Case cases[] = {
        {"pages 4 and 8 swapped", "ABCDEFGHIJ", "ABCHEFGDIJ", "AA BB CC HH* EE FF GG DD* II JJ"},
        {"a section of three pages moved back", "ABCDEFGHIJKL", "ABFGHICDEJKL",
         "AA BB FF GG HH II CC* DD* EE* JJ KK LL"},
        {"a section moved forward", "ABCDEFGHIJKL", "ABGHICDEFJKL",
         "AA BB GG* HH* II* CC DD EE FF JJ KK LL"},
        {"a page moved from the start to the end", "ABCDEF", "BCDEFA", "BB CC DD EE FF AA*"},
        {"swapped and slightly changed", "ABCDEFGH", "ABCgEFdH", "AA BB CC Gg* EE FF Dd* HH"},
        {"a swap beside an insertion and a deletion", "ABCDEFGHIJ", "ABXCHEFGDJ",
         "AA BB -X CC HH* EE FF GG DD* I- JJ"},
        // Nothing moved: the alignment stays as it was.
        {"an insertion and a deletion", "ABCDE", "AXBCE", "AA -X BB CC D- EE"},
        {"a page replaced", "ABCDE", "ABXDE", "AA BB CX DD EE"},
        // Two pages alike (blank pages, repeated forms) are never told
        // apart by chance: neither is taken as moved.
        {"a repeated page is not taken as moved", "AABCDE", "BCDEAA", "A- A- BB CC DD EE -A -A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DescribeMoves(c.first, c.second), c.expected);
    }
}

TEST(PageAlignment, AMovedPageNeedsAsMuchLikenessAsSamePages)
{
    // D comes back at the end heavily reworked (a tenth of its cells): it
    // is still closer to D than to any other page, but not close enough to
    // be called the same page. F, moved and unchanged, is paired; D and
    // its reworked version stand alone rather than be called "moved".
    std::vector<PageFingerprint> first = Pages("ABCDEF");
    PageFingerprint reworked = first[3];
    for (int cell = 0; cell < kFingerprintCells / 10; ++cell)
        reworked.grey[size_t(cell)] = uint8_t(reworked.grey[size_t(cell)] - 30);
    ASSERT_LT(PageDistance(first[3], reworked), 1.0);
    ASSERT_GE(PageDistance(first[3], reworked), kSamePageDistance);
    std::vector<PageFingerprint> second = Pages("ABCFE");
    second.push_back(reworked);
    const std::vector<AlignedPair> steps = PairMovedPages(first, second, AlignPages(first, second));
    const std::vector<AlignedPair> expected = {{0, 0},       {1, 1}, {2, 2}, {3, -1},
                                               {5, 3, true}, {4, 4}, {-1, 5}};
    EXPECT_EQ(steps, expected);
}

TEST(PageAlignment, MovedPagesFoundThroughGreySumsAreThoseEveryPairWouldGive)
{
    // Pages close to one another near the limit of "the same page": each
    // variant changes k cells of a base page by one grey level, k around
    // the limit (about 227 cells), either all up (the sums differ by k), or
    // up in the top half and down in the bottom half (the sums agree, the
    // row sums differ by k), or up and down at random (both agree more or
    // less). The search that skips pages by their sums and row sums must
    // pair exactly the pages the comparison of every pair pairs.
    std::mt19937 random(77);
    std::vector<PageFingerprint> first, second;
    for (int base = 0; base < 16; ++base) {
        const PageFingerprint page = TextPage(500 + unsigned(base));
        first.push_back(page);
        for (int variant = 0; variant < 3; ++variant) {
            PageFingerprint changed = page;
            const int k = 205 + int(random() % 45);
            const int mode = int(random() % 3);
            // Text cells only (never white), so that a step up is one.
            std::vector<int> top, bottom;
            for (int c = 0; c < kFingerprintCells; ++c)
                if (page.grey[size_t(c)] < 255)
                    (c < kFingerprintCells / 2 ? top : bottom).push_back(c);
            std::shuffle(top.begin(), top.end(), random);
            std::shuffle(bottom.begin(), bottom.end(), random);
            std::vector<int> all = top;
            all.insert(all.end(), bottom.begin(), bottom.end());
            std::shuffle(all.begin(), all.end(), random);
            for (int c = 0; c < k; ++c) {
                const int cell =
                    mode == 1 ? (c % 2 == 0 ? top : bottom)[size_t(c / 2)] : all[size_t(c)];
                const bool up = mode == 0 || (mode == 1 ? c % 2 == 0 : random() % 2 == 0);
                uint8_t& grey = changed.grey[size_t(cell)];
                grey = up ? uint8_t(grey + 1) : uint8_t(grey - 1);
            }
            // Only some variants go into the second set, so that some bases
            // have one close page there and some several.
            if (random() % 2 == 0)
                second.push_back(changed);
        }
    }
    std::shuffle(second.begin(), second.end(), random);
    // Every page alone: all take part.
    std::vector<AlignedPair> alone;
    for (int i = 0; i < int(first.size()); ++i)
        alone.push_back({i, -1});
    for (int j = 0; j < int(second.size()); ++j)
        alone.push_back({-1, j});

    std::set<std::pair<int, int>> expected;
    for (int i = 0; i < int(first.size()); ++i) {
        std::vector<int> close;
        for (int j = 0; j < int(second.size()); ++j)
            if (PageDistance(first[size_t(i)], second[size_t(j)]) < kSamePageDistance)
                close.push_back(j);
        if (close.size() != 1)
            continue;
        int back = 0;
        for (int other = 0; other < int(first.size()); ++other)
            back +=
                PageDistance(first[size_t(other)], second[size_t(close[0])]) < kSamePageDistance;
        if (back == 1)
            expected.insert({i, close[0]});
    }
    std::set<std::pair<int, int>> found;
    for (const AlignedPair& step : PairMovedPages(first, second, alone))
        if (step.moved)
            found.insert({step.first, step.second});
    EXPECT_EQ(found, expected);
    // The data set means something: some pairs moved, some bases with
    // several close pages left alone.
    EXPECT_GE(expected.size(), 2u);
    EXPECT_LT(expected.size(), first.size());
}

TEST(PageAlignment, TooManyAlikePagesLeaveTheAlignmentAsItIs)
{
    // 4,500 pages on each side, all of the same overall grey (each a
    // shuffle of the same cells), one of them moved: more candidate pairs
    // than the search compares, so nothing is taken as moved.
    std::mt19937 random(5);
    PageFingerprint base = TextPage(9);
    std::vector<PageFingerprint> first, second;
    for (int k = 0; k < 4500; ++k) {
        std::shuffle(base.grey.begin(), base.grey.end(), random);
        first.push_back(base);
        std::shuffle(base.grey.begin(), base.grey.end(), random);
        second.push_back(base);
    }
    second[4000] = first[10];
    std::vector<AlignedPair> alone;
    for (int i = 0; i < 4500; ++i)
        alone.push_back({i, -1});
    for (int j = 0; j < 4500; ++j)
        alone.push_back({-1, j});
    EXPECT_EQ(PairMovedPages(first, second, alone), alone);
    // With fewer pages the same moved page is found.
    first.resize(100);
    second.erase(second.begin() + 100, second.begin() + 4000);
    second.resize(101);
    alone.clear();
    for (int i = 0; i < 100; ++i)
        alone.push_back({i, -1});
    for (int j = 0; j < 101; ++j)
        alone.push_back({-1, j});
    const std::vector<AlignedPair> steps = PairMovedPages(first, second, alone);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), AlignedPair{10, 100, true}), 1);
}
