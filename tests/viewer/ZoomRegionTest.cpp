// The image panes' arithmetic on small worked examples.
#include <cmath>

#include <gtest/gtest.h>

#include "viewer/ZoomRegion.h"

namespace {

ZoomState AtZoom(double zoomRoot)
{
    ZoomState state;
    state.zoomRoot = zoomRoot;
    ApplyZoomLimits(state);
    return state;
}

}  // namespace

TEST(ZoomLimits, RepeatedStepsStopAtThirtyAndOneTenth)
{
    ZoomState state;
    for (int i = 0; i < 40; ++i) {
        state.zoomRoot += 0.3;
        ApplyZoomLimits(state);
        EXPECT_LE(state.zoom, 30.0);
    }
    EXPECT_DOUBLE_EQ(state.zoom, 30.0);
    EXPECT_NEAR(state.zoomRoot, 3.1072325, 1e-7);

    for (int i = 0; i < 40; ++i) {
        state.zoomRoot -= 0.3;
        ApplyZoomLimits(state);
        EXPECT_GE(state.zoom, 0.1);
    }
    EXPECT_DOUBLE_EQ(state.zoom, 0.1);
    EXPECT_NEAR(state.zoomRoot, 0.4641588, 1e-7);
}

TEST(ZoomLimits, StepsActOnTheCubeRootAndRepaintInPlace)
{
    ZoomState state;
    EXPECT_TRUE(state.clearOnPaint);
    state.zoomRoot += 0.1;  // the timer's first step
    ApplyZoomLimits(state);
    EXPECT_NEAR(state.zoom, 1.331, 1e-12);
    EXPECT_FALSE(state.clearOnPaint);

    // A negative root counts as 0, which is below the lower limit.
    state.zoomRoot = -2;
    ApplyZoomLimits(state);
    EXPECT_DOUBLE_EQ(state.zoom, 0.1);
}

TEST(Overview, FitsTheImageByItsAspect)
{
    struct Case {
        int imageW, imageH, cw, ch;
        int overviewW, overviewH;
        double scale;
    };
    const Case cases[] = {
        // 2:1 image in a square pane: full width, half height.
        {200, 100, 300, 300, 300, 150, 200.0 / 300},
        // 2:1 image in a wide pane: full height.
        {200, 100, 400, 100, 200, 100, 1.0},
        // 1:2 image in a narrow pane: 100 * 0.5 fits only after the swap.
        {100, 200, 100, 300, 100, 200, 1.0},
        // Letter page at 72 dpi in a 500 x 400 pane: 400 * 612 / 792 = 309.09.
        {612, 792, 500, 400, 309, 400, 612.0 / 309},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.imageW << "x" << c.imageH << " in " << c.cw << "x" << c.ch);
        ZoomState state;
        ASSERT_TRUE(ComputeOverview(state, c.imageW, c.imageH, c.cw, c.ch));
        EXPECT_EQ(state.overviewW, c.overviewW);
        EXPECT_EQ(state.overviewH, c.overviewH);
        EXPECT_DOUBLE_EQ(state.imagePerOverviewPixel, c.scale);
    }
}

TEST(Overview, NothingToFitGivesNoLayout)
{
    ZoomState state;
    EXPECT_FALSE(ComputeOverview(state, 0, 0, 100, 100));   // no image
    EXPECT_FALSE(ComputeOverview(state, 100, 100, 0, 50));  // pane without width
    // 1 x 1000 image in a 10 x 10 pane: the picture would be 0 pixels wide.
    EXPECT_FALSE(ComputeOverview(state, 1, 1000, 10, 10));
    EXPECT_FALSE(LayOutOverview(state, 1, 1000, 10, 10).valid);
}

TEST(Overview, WholeImageRegionStartsOnePixelAboveThePicture)
{
    // 200 x 100 image, 400 x 100 pane, zoom 1: the picture is 200 x 100 at
    // (200, 0), one image pixel per overview pixel. The region would be
    // 400 x 100 and is lowered to 200 x 100; top = min(0, 100 - 100 - 1).
    ZoomState state;
    const OverviewLayout layout = LayOutOverview(state, 200, 100, 400, 100);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.picture, IntRect(200, 0, 200, 100));
    EXPECT_EQ(layout.outline, IntRect(200, -1, 200, 100));
    // y0 = -1 * 1 is raised to 0.
    EXPECT_EQ(layout.region, (ImageRegion{0, 0, 200, 100}));
}

TEST(Overview, RegionFollowsTheCentreAndStaysOnThePicture)
{
    // 1000 x 500 image in a 200 x 100 pane at zoom 2: picture 200 x 100,
    // 5 image pixels per overview pixel, region 200/5/2 = 20 by 100/5/2 = 10.
    struct Case {
        int centreX, centreY;
        IntRect outline;
        ImageRegion region;
        int storedX, storedY;
    };
    const Case cases[] = {
        // In the middle: left 100 - 10, top 50 - 5.
        {100, 50, {90, 45, 20, 10}, {450, 225, 550, 275}, 100, 50},
        // Far off the bottom right: left 180, top 100 - 10 - 1 = 89.
        {500, 500, {180, 89, 20, 10}, {900, 445, 1000, 495}, 500, 500},
        // Off the top left: the centre itself is raised to 0.
        {-30, -7, {0, 0, 20, 10}, {0, 0, 100, 50}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.centreX << "," << c.centreY);
        ZoomState state;
        state.zoom = 2.0;
        state.centreX = c.centreX;
        state.centreY = c.centreY;
        const OverviewLayout layout = LayOutOverview(state, 1000, 500, 200, 100);
        ASSERT_TRUE(layout.valid);
        EXPECT_EQ(state.regionW, 20);
        EXPECT_EQ(state.regionH, 10);
        EXPECT_EQ(layout.outline, c.outline);
        EXPECT_EQ(layout.region, c.region);
        EXPECT_EQ(state.centreX, c.storedX);
        EXPECT_EQ(state.centreY, c.storedY);
    }
}

TEST(Overview, RegionCoversThePictureOnceTheZoomIsSmallEnough)
{
    // 1000 x 500 image, 200 x 100 pane: the region covers everything once
    // the zoom is at most 200 / 1000 = 0.2.
    ZoomState state = AtZoom(std::cbrt(0.19));
    OverviewLayout layout = LayOutOverview(state, 1000, 500, 200, 100);
    EXPECT_EQ(state.regionW, 200);
    EXPECT_EQ(state.regionH, 100);
    EXPECT_EQ(layout.region, (ImageRegion{0, 0, 1000, 500}));

    // At zoom 1 a detail pane as large as the overview shows 200 x 100 image
    // pixels: pixel for pixel.
    state = AtZoom(1.0);
    state.centreX = 100;
    state.centreY = 50;
    layout = LayOutOverview(state, 1000, 500, 200, 100);
    EXPECT_EQ(layout.region, (ImageRegion{400, 200, 600, 300}));
    const Placement detail = PlaceDetail(layout.region, 1000, 500, 200, 100, false);
    ASSERT_TRUE(detail.valid);
    EXPECT_EQ(detail.source.GetSize(), detail.target.GetSize());
}

TEST(Overview, CentreOnIsRelativeToThePicture)
{
    ZoomState state;
    ASSERT_TRUE(LayOutOverview(state, 200, 100, 400, 100).valid);  // picture at (200, 0)
    state.clearOnPaint = true;
    CentreOn(state, 250, 40, 400, 100);
    EXPECT_EQ(state.centreX, 50);
    EXPECT_EQ(state.centreY, 40);
    EXPECT_FALSE(state.clearOnPaint);

    // A click left of the picture moves the region only to its edge.
    state = ZoomState{};
    state.zoom = 4.0;
    ASSERT_TRUE(LayOutOverview(state, 200, 100, 400, 100).valid);
    CentreOn(state, 10, 10, 400, 100);
    EXPECT_EQ(state.centreX, -190);
    const OverviewLayout layout = LayOutOverview(state, 200, 100, 400, 100);
    EXPECT_EQ(layout.outline.x, 200);
    EXPECT_EQ(layout.region.x0, 0);
}

TEST(Detail, TargetSizeRule)
{
    struct Case {
        const char* what;
        ImageRegion region;
        int imageW, imageH, cw, ch;
        bool bottomRight;
        IntRect target;
    };
    const Case cases[] = {
        {"stretched to the pane",
         {450, 225, 550, 275},
         1000,
         500,
         200,
         100,
         false,
         {0, 0, 200, 100}},
        {"stretched, bottom right",
         {450, 225, 550, 275},
         1000,
         500,
         200,
         100,
         true,
         {0, 0, 200, 100}},
        // rw 199 >= 200 - 1: tw = 199 / 100 * 150 = 298.5 -> 298.
        {"full width fits by aspect",
         {1, 0, 200, 100},
         200,
         100,
         300,
         150,
         false,
         {0, 0, 298, 150}},
        // Whole 2:1 image in a square pane: tw = 2 * 300, wider than the pane.
        {"full width, bottom right",
         {0, 0, 200, 100},
         200,
         100,
         300,
         300,
         true,
         {-300, 0, 600, 300}},
        // rw 50 < 99, rh 200 >= 199: th = 100 / (50 / 200) = 400.
        {"full height", {10, 0, 60, 200}, 100, 200, 100, 300, false, {0, 0, 100, 400}},
        {"full height, bottom right",
         {10, 0, 60, 200},
         100,
         200,
         100,
         300,
         true,
         {0, -100, 100, 400}},
        // Portrait page fully shown in a landscape pane: tw = 612/792 * 400.
        {"whole page", {0, 0, 612, 792}, 612, 792, 500, 400, false, {0, 0, 309, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Placement p = PlaceDetail(c.region, c.imageW, c.imageH, c.cw, c.ch, c.bottomRight);
        ASSERT_TRUE(p.valid);
        EXPECT_EQ(p.source, IntRect(c.region.x0, c.region.y0, c.region.x1 - c.region.x0,
                                    c.region.y1 - c.region.y0));
        EXPECT_EQ(p.target, c.target);
    }
}

TEST(Detail, EmptyOrForeignRegionDrawsNothing)
{
    EXPECT_FALSE(PlaceDetail({5, 5, 5, 20}, 100, 100, 50, 50, false).valid);    // no width
    EXPECT_FALSE(PlaceDetail({5, 5, 20, 5}, 100, 100, 50, 50, false).valid);    // no height
    EXPECT_FALSE(PlaceDetail({0, 0, 120, 90}, 100, 100, 50, 50, false).valid);  // page too small
    EXPECT_FALSE(PlaceDetail({0, 0, 10, 10}, 100, 100, 0, 50, false).valid);    // no pane
    EXPECT_FALSE(PlacePreview(0, 0, 50, 50).valid);
}

TEST(Preview, WholeImageAtThePaneHeight)
{
    const Placement p = PlacePreview(200, 100, 300, 100);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.target, IntRect(0, 0, 200, 100));
    // The right strip stays uncovered and gets cleared.
    const auto parts = UncoveredParts(p.target, 300, 100);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], IntRect(200, 0, 100, 100));
}

TEST(Scaling, SamplesOnlyTheVisiblePixels)
{
    // 4 x 2 image whose pixel (x, y) has red x and green y.
    RgbImage image(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.SetRGB(x, y, static_cast<unsigned char>(x), static_cast<unsigned char>(y), 7);

    // Whole image doubled to 8 x 4 and placed at (-4, 0) in a 4 x 4 pane:
    // the visible half shows source columns 2 and 3, each twice.
    Placement p;
    p.valid = true;
    p.source = IntRect(0, 0, 4, 2);
    p.target = IntRect(-4, 0, 8, 4);
    IntPoint at;
    const RgbImage part = ScaleVisiblePart(image, p, 4, 4, at);
    ASSERT_TRUE(part.IsOk());
    EXPECT_EQ(at, IntPoint(0, 0));
    ASSERT_EQ(part.GetSize(), IntSize(4, 4));
    const int expectRed[] = {2, 2, 3, 3};
    const int expectGreen[] = {0, 0, 1, 1};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(part.GetRed(x, y), expectRed[x]) << x << "," << y;
            EXPECT_EQ(part.GetGreen(x, y), expectGreen[y]) << x << "," << y;
            EXPECT_EQ(part.GetBlue(x, y), 7);
        }

    // A cut-out shrunk: source columns 1..3 to 2 pixels samples 1 and 2
    // (floor(t * 3 / 2)), placed at (3, 1) in a 4 x 4 pane: one column shows.
    p.source = IntRect(1, 0, 3, 2);
    p.target = IntRect(3, 1, 2, 2);
    const RgbImage corner = ScaleVisiblePart(image, p, 4, 4, at);
    ASSERT_EQ(corner.GetSize(), IntSize(1, 2));
    EXPECT_EQ(at, IntPoint(3, 1));
    EXPECT_EQ(corner.GetRed(0, 0), 1);
    EXPECT_EQ(corner.GetGreen(0, 1), 1);

    // A huge magnification costs only the pane's pixels.
    p.source = IntRect(0, 0, 1, 1);
    p.target = IntRect(0, 0, 2000000, 1000000);
    EXPECT_EQ(ScaleVisiblePart(image, p, 30, 20, at).GetSize(), IntSize(30, 20));

    // Off the pane, or outside the image: nothing.
    p.target = IntRect(10, 10, 5, 5);
    EXPECT_FALSE(ScaleVisiblePart(image, p, 4, 4, at).IsOk());
    p.source = IntRect(2, 0, 3, 2);
    p.target = IntRect(0, 0, 4, 4);
    EXPECT_FALSE(ScaleVisiblePart(image, p, 4, 4, at).IsOk());
}

TEST(Scaling, UncoveredPartsSurroundThePicture)
{
    const auto parts = UncoveredParts(IntRect(10, 20, 30, 40), 100, 100);
    long area = 0;
    for (const IntRect& r : parts) {
        EXPECT_FALSE(r.Intersects(IntRect(10, 20, 30, 40)));
        area += static_cast<long>(r.width) * r.height;
    }
    EXPECT_EQ(area, 100 * 100 - 30 * 40);
    EXPECT_TRUE(UncoveredParts(IntRect(-5, -5, 200, 200), 100, 100).empty());
    ASSERT_EQ(UncoveredParts(IntRect(300, 0, 5, 5), 100, 100).size(), 1u);
}
