// The grouping of red pixels into changed regions, on small images drawn
// here: worked cases, then random images held against a plain flood fill.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include "engine/RgbImage.h"

#include "engine/ChangedRegions.h"
#include "engine/PageImageFiles.h"

namespace {

// A faded grey difference image with red rectangles painted on it.
struct DiffPicture {
    int width, height;
    std::vector<std::uint8_t> rgb;
    DiffPicture(int w, int h) : width(w), height(h), rgb(std::size_t(w) * h * 3, 245) {}
    void Red(int x, int y)
    {
        std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
        p[0] = 255;
        p[1] = 0;
        p[2] = 0;
    }
    void Mark(int x, int y, int w, int h)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                Red(i, j);
    }
    bool IsRed(int x, int y) const
    {
        const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    }
    std::vector<ChangedRegion> Regions(int dpi) const
    {
        return FindChangedRegions(rgb.data(), width, height, dpi);
    }
};

// The rule as plainly as it can be said: a flood fill in which red pixels
// at most d apart along both axes are neighbours.
std::vector<ChangedRegion> FloodFillModel(const DiffPicture& pic, int d)
{
    std::vector<ChangedRegion> regions;
    std::vector<char> seen(std::size_t(pic.width) * pic.height, 0);
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            if (!pic.IsRed(x, y) || seen[std::size_t(y) * pic.width + x])
                continue;
            int x0 = x, y0 = y, x1 = x, y1 = y;
            long long n = 0;
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[std::size_t(y) * pic.width + x] = 1;
            while (!todo.empty()) {
                auto [cx, cy] = todo.back();
                todo.pop_back();
                ++n;
                x0 = std::min(x0, cx), x1 = std::max(x1, cx);
                y0 = std::min(y0, cy), y1 = std::max(y1, cy);
                for (int ny = std::max(0, cy - d); ny <= std::min(pic.height - 1, cy + d); ++ny)
                    for (int nx = std::max(0, cx - d); nx <= std::min(pic.width - 1, cx + d); ++nx)
                        if (pic.IsRed(nx, ny) && !seen[std::size_t(ny) * pic.width + nx]) {
                            seen[std::size_t(ny) * pic.width + nx] = 1;
                            todo.push_back({nx, ny});
                        }
            }
            regions.push_back({x0, y0, x1 - x0 + 1, y1 - y0 + 1, n});
        }
    }
    SortLargestFirst(regions);
    return regions;
}

TEST(ChangedRegions, MergeDistanceScalesWithResolution)
{
    EXPECT_EQ(RegionMergeDistance(72), 6);
    EXPECT_EQ(RegionMergeDistance(150), 13);  // 12.5 rounded
    EXPECT_EQ(RegionMergeDistance(300), 25);
    EXPECT_EQ(RegionMergeDistance(10), 1);  // never below plain neighbours
    EXPECT_EQ(RegionMergeDistance(0), 6);   // unknown: as at 72 dpi
    EXPECT_EQ(RegionMergeDistance(-5), 6);
}

TEST(ChangedRegions, WorkedCases)
{
    struct Case {
        const char* what;
        int dpi;
        std::vector<std::array<int, 4>> marks;
        std::vector<ChangedRegion> expected;
    };
    const std::vector<Case> cases = {
        // 3x3 marks with five blank columns between them: 6 apart, within
        // reach at 72 dpi.
        {"two marks merged", 72, {{10, 10, 3, 3}, {18, 10, 3, 3}}, {{10, 10, 11, 3, 18}}},
        // Diagonal neighbours only, 6 apart on both axes: still one region.
        {"diagonal within reach", 72, {{0, 0, 2, 2}, {7, 7, 2, 2}}, {{0, 0, 9, 9, 8}}},
        // 8 apart at 72 dpi: two regions, the larger (4x4) first.
        {"two far apart kept",
         72,
         {{2, 2, 3, 3}, {12, 2, 4, 4}},
         {{12, 2, 4, 4, 16}, {2, 2, 3, 3, 9}}},
        // The same distance is nothing at 150 dpi (13 pixels reach).
        {"merged at a higher resolution", 150, {{2, 2, 3, 3}, {12, 2, 4, 4}}, {{2, 2, 14, 4, 25}}},
        // Marks in the last column and row, and in the corner.
        {"regions at the image edges",
         72,
         {{38, 0, 2, 5}, {0, 28, 6, 2}, {39, 29, 1, 1}},
         {{0, 28, 6, 2, 12}, {38, 0, 2, 5, 10}, {39, 29, 1, 1, 1}}},
        // A ring: one region although its parts meet only around the hole.
        {"ring",
         10,
         {{5, 5, 9, 1}, {5, 13, 9, 1}, {5, 6, 1, 7}, {13, 6, 1, 7}},
         {{5, 5, 9, 9, 32}}},
        // Equal sizes: top to bottom, then left to right.
        {"ties in reading order",
         10,
         {{20, 9, 2, 2}, {5, 20, 2, 2}, {5, 9, 2, 2}},
         {{5, 9, 2, 2, 4}, {20, 9, 2, 2, 4}, {5, 20, 2, 2, 4}}},
        {"no red pixel", 72, {}, {}},
    };
    for (const Case& c : cases) {
        DiffPicture pic(40, 30);
        for (const auto& m : c.marks)
            pic.Mark(m[0], m[1], m[2], m[3]);
        EXPECT_EQ(pic.Regions(c.dpi), c.expected) << c.what;
    }
}

TEST(ChangedRegions, OnlyPureRedCounts)
{
    DiffPicture pic(8, 4);
    pic.Mark(1, 1, 2, 2);
    // Nearly red, and a grey of the faded page: not changes.
    for (auto [x, y, r, g, b] : {std::array<int, 5>{5, 1, 255, 0, 1},
                                 {6, 1, 254, 0, 0},
                                 {5, 2, 255, 1, 0},
                                 {6, 2, 238, 238, 238}}) {
        std::uint8_t* p = &pic.rgb[(std::size_t(y) * pic.width + x) * 3];
        p[0] = std::uint8_t(r), p[1] = std::uint8_t(g), p[2] = std::uint8_t(b);
    }
    EXPECT_EQ(pic.Regions(10), (std::vector<ChangedRegion>{{1, 1, 2, 2, 4}}));
    EXPECT_TRUE(FindChangedRegions(nullptr, 8, 4, 72).empty());
    EXPECT_TRUE(FindChangedRegions(pic.rgb.data(), 0, 4, 72).empty());
    EXPECT_TRUE(FindChangedRegions(RgbImage(), 72).empty());
}

// Random scatters of marks and single pixels at several resolutions: the
// same regions as the flood fill, and the counts add up to the red total.
TEST(ChangedRegions, AgreesWithFloodFillOnRandomImages)
{
    std::mt19937 random(18);
    for (int round = 0; round < 60; ++round) {
        const int width = 1 + int(random() % 70);
        const int height = 1 + int(random() % 50);
        DiffPicture pic(width, height);
        const int marks = int(random() % 12);
        for (int m = 0; m < marks; ++m) {
            const int x = int(random() % width), y = int(random() % height);
            pic.Mark(x, y, std::min(width - x, 1 + int(random() % 6)),
                     std::min(height - y, 1 + int(random() % 4)));
        }
        for (int k = int(random() % 40); k > 0; --k)
            pic.Red(int(random() % width), int(random() % height));
        long long red = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                red += pic.IsRed(x, y);

        for (const int dpi : {10, 72, 150, 300}) {
            const std::vector<ChangedRegion> regions = pic.Regions(dpi);
            ASSERT_EQ(regions, FloodFillModel(pic, RegionMergeDistance(dpi)))
                << "round " << round << " at " << dpi << " dpi";
            long long total = 0;
            for (const ChangedRegion& r : regions)
                total += r.pixels;
            EXPECT_EQ(total, red);
        }
    }
}

TEST(ChangedRegions, ResolutionOfImagesAndPngFiles)
{
    RgbImage image(4, 3);
    EXPECT_EQ(ImageResolution(image), 0);
    image.resolution = {150, 150, ResolutionUnit::Inches};
    EXPECT_EQ(ImageResolution(image), 150);
    // Pixels per centimetre (as a PNG's pixel size is read), rounded to dpi.
    image.resolution = {118, 118, ResolutionUnit::Centimetres};
    EXPECT_EQ(ImageResolution(image), 300);
    image.resolution = {150, 150, ResolutionUnit::None};
    EXPECT_EQ(ImageResolution(image), 0);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sidora-regions-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // 72 dpi is 2834.6 pixels per metre, stored as 2834: read back as 72.
    for (const int dpi : {72, 150, 300}) {
        image.resolution = {dpi, dpi, ResolutionUnit::Inches};
        const wxString path = (folder / "page.png").string();
        ASSERT_TRUE(SavePng(image, path));
        EXPECT_EQ(PngFileResolution(path), dpi);
    }
    const wxString plain = (folder / "plain.png").string();
    ASSERT_TRUE(SavePng(RgbImage(4, 3), plain));
    EXPECT_EQ(PngFileResolution(plain), 0);
    EXPECT_EQ(PngFileResolution((folder / "missing.png").string()), 0);
    EXPECT_EQ(PngFileResolution(folder.string()), 0);  // a folder
    std::filesystem::remove_all(folder);
}

}  // namespace

TEST(ChangedRegions, TheMinimumRegionSizeScalesWithTheAreaOfAPixel)
{
    // N x (dpi / 72)^2, to the nearest pixel, halves up; no resolution is
    // 72 dpi; no minimum stays none.
    const struct {
        int minimum, dpi;
        long long expected;
    } cases[] = {
        {10, 72, 10},
        {10, 0, 10},
        {10, -5, 10},
        {10, 144, 40},
        {3, 144, 12},
        {10, 300, 174},
        {1, 100, 2},
        {1, 50, 0},
        {5, 51, 3},
        {0, 300, 0},
        {-4, 72, 0},
        {100, 71, 97},
        {2147483647, 600, 149130808819LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << " at " << c.dpi);
        EXPECT_EQ(MinimumRegionPixelsAt(c.minimum, c.dpi), c.expected);
    }
    const std::vector<ChangedRegion> regions = {{0, 0, 3, 3, 9}, {10, 10, 1, 1, 1}};
    EXPECT_TRUE(HasCountingRegion(regions, 0, 72));
    EXPECT_TRUE(HasCountingRegion(regions, 9, 72));
    EXPECT_FALSE(HasCountingRegion(regions, 10, 72));
    EXPECT_FALSE(HasCountingRegion(regions, 3, 144));  // 12 at 144 dpi
    EXPECT_FALSE(HasCountingRegion({}, 0, 72));
}
