// Masks on pixels: which pixels a mask in points covers at a resolution,
// the way back from a rectangle drawn on pixels, and taking the red out.
#include <algorithm>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "engine/PageCompare.h"
#include "engine/PageMasks.h"

TEST(MaskPixels, CoversEveryPixelTheRectangleTouchesAtItsResolution)
{
    struct Case {
        PageMask mask;
        int resolution, width, height;
        MaskArea want;
    } cases[] = {
        {{1, 10, 20, 30, 40}, 72, 100, 100, {10, 20, 30, 40}},
        // 150 dpi: 10 pt is 20.83 pixels; the edges round outwards.
        {{1, 10, 20, 30, 40}, 150, 300, 300, {20, 41, 63, 84}},
        {{1, 10.5, 0, 11, 1}, 72, 100, 100, {10, 0, 11, 1}},
        // Clipped to the image; one wholly outside covers nothing.
        {{1, 90, 90, 200, 200}, 72, 100, 50, {90, 0, 0, 0}},
        {{1, 90, 40, 200, 200}, 72, 100, 50, {90, 40, 100, 50}},
        {{1, 150, 0, 160, 10}, 72, 100, 100, {0, 0, 0, 0}},
        // No resolution recorded: 72 dpi.
        {{kEveryPage, 1, 2, 3, 4}, 0, 10, 10, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask.x0 << " at " << c.resolution);
        MaskArea got = MaskPixels(c.mask, c.resolution, c.width, c.height);
        if (c.want.Empty())
            EXPECT_TRUE(got.Empty());
        else
            EXPECT_EQ(got, c.want);
    }
}

TEST(MaskPixels, ARectangleDrawnOnPixelsComesBackAsThosePixels)
{
    for (int resolution : {72, 96, 110, 150, 300, 600, 1200}) {
        for (const MaskArea& area :
             {MaskArea{0, 0, 1, 1}, MaskArea{17, 33, 250, 401}, MaskArea{123, 7, 124, 999}}) {
            const PageMask mask = MaskFromPixels(3, area.x1, area.y1, area.x0, area.y0, resolution);
            EXPECT_EQ(mask.page, 3);
            EXPECT_LT(mask.x0, mask.x1);
            EXPECT_EQ(MaskPixels(mask, resolution, 2000, 2000), area) << resolution;
        }
    }
}

TEST(ApplyMasks, RedUnderAMaskBecomesTheFadedFirstPageAndIsCountedOnce)
{
    RgbImage first(20, 10), diff(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            first.SetRGB(x, y, (unsigned char)(10 * x), (unsigned char)(20 * y), 7);
            // Red on every odd column, grey elsewhere.
            if (x % 2)
                diff.SetRGB(x, y, 255, 0, 0);
            else
                diff.SetRGB(x, y, 200, 200, 200);
        }
    const RgbImage before = diff.Copy();
    // Two overlapping masks over columns 4 to 11 of rows 2 to 5, and one on
    // another page that does not apply.
    const std::vector<PageMask> masks = {{1, 4, 2, 10, 6}, {1, 8, 2, 12, 6}};
    EXPECT_EQ(ApplyMasks(diff, first, masks, 72), 4 * 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool masked = x >= 4 && x < 12 && y >= 2 && y < 6 && x % 2;
            const unsigned char grey =
                FadedGrey(first.GetRed(x, y), first.GetGreen(x, y), first.GetBlue(x, y));
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(diff.GetRed(x, y), masked ? grey : before.GetRed(x, y));
            EXPECT_EQ(diff.GetGreen(x, y), masked ? grey : before.GetGreen(x, y));
        }
    // Nothing red is left there: applying again changes nothing, and images
    // of different sizes are left alone.
    EXPECT_EQ(ApplyMasks(diff, first, masks, 72), 0);
    RgbImage small(5, 5);
    EXPECT_EQ(ApplyMasks(small, first, masks, 72), 0);
}

TEST(MasksOfPage, TakesThePagesOwnAndThoseOfEveryPage)
{
    const std::vector<PageMask> masks = {
        {1, 0, 0, 1, 1}, {kEveryPage, 2, 2, 3, 3}, {2, 4, 4, 5, 5}};
    EXPECT_EQ(MasksOfPage(masks, 1), (std::vector<PageMask>{masks[0], masks[1]}));
    EXPECT_EQ(MasksOfPage(masks, 2), (std::vector<PageMask>{masks[1], masks[2]}));
    EXPECT_EQ(MasksOfPage(masks, 3), (std::vector<PageMask>{masks[1]}));
}

// The sweep that applies all masks of a page at once against the plain
// rule, mask by mask, on random overlapping, touching, clipped and empty
// masks over a random red pattern: the same pixels and the same count.
TEST(ApplyMasks, ManyMasksGiveWhatEachMaskAloneWouldGive)
{
    std::mt19937 random(27);
    for (int round = 0; round < 40; ++round) {
        const int width = 1 + int(random() % 60), height = 1 + int(random() % 60);
        RgbImage first(width, height, false), diff(width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                first.SetRGB(x, y, (unsigned char)(random() % 256), (unsigned char)(random() % 256),
                             (unsigned char)(random() % 256));
                if (random() % 2)
                    diff.SetRGB(x, y, 255, 0, 0);
                else
                    diff.SetRGB(x, y, 200, 200, 200);
            }
        std::vector<PageMask> masks;
        const int count = int(random() % 30);
        for (int i = 0; i < count; ++i) {
            const double x0 = double(random() % 80) - 10, y0 = double(random() % 80) - 10;
            masks.push_back({1, std::max(0.0, x0), std::max(0.0, y0),
                             std::max(0.0, x0) + double(random() % 30),
                             std::max(0.0, y0) + double(random() % 30)});
        }
        RgbImage want = diff.Copy();
        int wantCount = 0;
        for (const PageMask& mask : masks) {
            const MaskArea area = MaskPixels(mask, 72, width, height);
            for (int y = area.y0; y < area.y1; ++y)
                for (int x = area.x0; x < area.x1; ++x)
                    if (want.GetRed(x, y) == 255 && want.GetGreen(x, y) == 0 &&
                        want.GetBlue(x, y) == 0) {
                        const unsigned char g = FadedGrey(first.GetRed(x, y), first.GetGreen(x, y),
                                                          first.GetBlue(x, y));
                        want.SetRGB(x, y, g, g, g);
                        ++wantCount;
                    }
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(ApplyMasks(diff, first, masks, 72), wantCount);
        EXPECT_EQ(0, std::memcmp(diff.GetData(), want.GetData(), size_t(width) * height * 3));
    }
}
