// The page comparison held against the plain model of its rules, on the
// worked cases of the rules and on random images of random sizes; the
// worker and its wait helper without a display.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <random>

#include <gtest/gtest.h>
#include <wx/utils.h>

#include "ComparisonModel.h"
#include "engine/CompareImagesThread.h"
#include "engine/ChangedRegions.h"
#include "engine/PageCompare.h"
#include "settings/Progress.h"

namespace {

RgbImage ToImage(const Picture& p)
{
    if (p.width <= 0 || p.height <= 0)
        return RgbImage();
    RgbImage image(p.width, p.height, false);
    std::memcpy(image.GetData(), p.bytes.data(), p.bytes.size());
    return image;
}

Picture ToPicture(const RgbImage& image)
{
    if (!image.IsOk())
        return Picture();
    Picture p(image.GetWidth(), image.GetHeight());
    std::memcpy(p.bytes.data(), image.GetData(), p.bytes.size());
    return p;
}

// Runs the engine on copies of the pictures, the way the comparison run
// calls it (a black difference image of the first image's size).
struct EngineRun {
    RgbImage first, second, diff;
    CompareResult result;
};

EngineRun RunEngine(const Picture& first, const Picture& second, int threshold, bool reduceErrors,
                    const MarkAllocator& allocate = {})
{
    EngineRun run;
    run.first = ToImage(first);
    run.second = ToImage(second);
    run.diff = MakeBlackImage(first.width, first.height);
    run.result = CompareImages(run.diff, run.first, run.second, threshold, reduceErrors, allocate);
    return run;
}

// Holds engine and model to the same bytes, count and warning.
void ExpectSameAsModel(const Picture& first, const Picture& second, int threshold, bool reduce)
{
    const EngineRun run = RunEngine(first, second, threshold, reduce);
    const ModelResult expected =
        RunModel(first, second, Picture(first.width, first.height), threshold, reduce);
    ASSERT_TRUE(run.result.errorText.empty());
    EXPECT_EQ(run.result.diffCount, expected.diffCount);
    EXPECT_EQ(run.result.warningText.utf8_string(), expected.warning);
    const Picture diff = ToPicture(run.diff);
    ASSERT_EQ(diff.width, expected.diff.width);
    ASSERT_EQ(diff.height, expected.diff.height);
    if (diff.bytes != expected.diff.bytes) {
        const auto at =
            std::mismatch(diff.bytes.begin(), diff.bytes.end(), expected.diff.bytes.begin());
        const std::size_t pixel = std::size_t(at.first - diff.bytes.begin()) / 3;
        ADD_FAILURE() << "difference image differs first at pixel (" << pixel % diff.width << ", "
                      << pixel / diff.width << ")";
    }
    EXPECT_TRUE(ToPicture(run.first).bytes == expected.first.bytes);
    EXPECT_TRUE(ToPicture(run.second).bytes == expected.second.bytes);
}

Picture Filled(int w, int h, int r, int g, int b)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.Set(x, y, r, g, b);
    return p;
}

// A one-row image: white, black from `blackFrom` on.
Picture WhiteThenBlack(int width, int blackFrom)
{
    Picture p = Filled(width, 1, 255, 255, 255);
    for (int x = blackFrom; x < width; ++x)
        p.Set(x, 0, 0, 0, 0);
    return p;
}

bool IsRed(const RgbImage& image, int x, int y)
{
    return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 0;
}

}  // namespace

TEST(PageCompare, IdenticalImagesGiveTheFadedGreyCopy)
{
    // 2 x 1: black becomes 255 - 255 / 15 = 238; (30, 60, 90) averages 60,
    // 255 - 195 / 15 = 242.
    Picture page(2, 1);
    page.Set(0, 0, 0, 0, 0);
    page.Set(1, 0, 30, 60, 90);
    for (bool reduce : {false, true}) {
        const EngineRun run = RunEngine(page, page, 45, reduce);
        EXPECT_EQ(run.result.diffCount, 0);
        EXPECT_TRUE(run.result.warningText.empty());
        EXPECT_TRUE(run.result.errorText.empty());
        EXPECT_EQ(run.diff.GetRed(0, 0), 238);
        EXPECT_EQ(run.diff.GetBlue(0, 0), 238);
        EXPECT_EQ(run.diff.GetGreen(1, 0), 242);
    }
    const EngineRun white =
        RunEngine(Filled(3, 3, 255, 255, 255), Filled(3, 3, 255, 255, 255), 0, true);
    EXPECT_EQ(white.diff.GetRed(2, 2), 255);
}

TEST(PageCompare, PixelTestCases)
{
    struct Case {
        const char* what;
        int r1, g1, b1, r2, g2, b2;
        int threshold;
        bool red;
    };
    const Case cases[] = {
        {"threshold 0, one unit apart", 100, 100, 100, 100, 101, 100, 0, true},
        {"threshold 0, equal", 100, 100, 100, 100, 100, 100, 0, false},
        {"difference equal to the threshold", 100, 100, 100, 145, 100, 100, 45, false},
        {"difference above the threshold", 100, 100, 100, 146, 100, 100, 45, true},
        {"near-white, 5 apart, threshold 0", 255, 255, 255, 250, 255, 255, 0, false},
        {"near-white, 6 apart, threshold 0", 255, 255, 255, 249, 255, 255, 0, true},
        {"near-white against 240 at threshold 45", 255, 255, 255, 240, 240, 240, 45, true},
        {"second pixel near-white", 240, 240, 240, 251, 251, 251, 45, true},
        {"250 is not near-white", 250, 250, 250, 240, 240, 240, 45, false},
        {"black against white at 100", 0, 0, 0, 255, 255, 255, 100, true},
        {"threshold above the channel range", 0, 0, 0, 200, 200, 200, 300, false},
        {"near-white wins over a large threshold", 255, 255, 255, 0, 0, 0, 300, true},
        {"negative threshold counts equal pixels", 7, 7, 7, 7, 7, 7, -1, true},
        {"negative threshold, near-white pair", 255, 255, 255, 253, 253, 253, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineRun run = RunEngine(Filled(1, 1, c.r1, c.g1, c.b1),
                                        Filled(1, 1, c.r2, c.g2, c.b2), c.threshold, false);
        EXPECT_EQ(IsRed(run.diff, 0, 0), c.red);
        EXPECT_EQ(run.result.diffCount, c.red ? 1 : 0);
    }
}

TEST(PageCompare, ReduceErrorsFollowsRunEnds)
{
    // First row: white for x = 0..9, black from 10 on (20 pixels).
    struct Case {
        int secondBlackFrom;
        std::vector<int> red;
    };
    const Case cases[] = {
        {8, {}},         // edge two pixels further left: 8 and 9 differ but stay grey
        {7, {7, 8, 9}},  // three pixels further left: the white run is marked
        {11, {10}},      // one pixel further right: black starts where the second is white
        {10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondBlackFrom);
        const EngineRun run =
            RunEngine(WhiteThenBlack(20, 10), WhiteThenBlack(20, c.secondBlackFrom), 45, true);
        std::vector<int> red;
        for (int x = 0; x < 20; ++x)
            if (IsRed(run.diff, x, 0))
                red.push_back(x);
        EXPECT_EQ(red, c.red);
        EXPECT_EQ(run.result.diffCount, int(c.red.size()));
    }
}

TEST(PageCompare, SameRunEndsInAnotherColourStayGreyWithReduceErrors)
{
    Picture first = Filled(30, 1, 255, 255, 255);
    Picture second = first;
    for (int x = 10; x < 20; ++x) {
        first.Set(x, 0, 0, 0, 255);
        second.Set(x, 0, 255, 0, 0);
    }
    const EngineRun reduced = RunEngine(first, second, 45, true);
    EXPECT_EQ(reduced.result.diffCount, 0);
    const EngineRun plain = RunEngine(first, second, 45, false);
    EXPECT_EQ(plain.result.diffCount, 10);
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(IsRed(plain.diff, x, 0), x >= 10 && x < 20) << x;
}

TEST(PageCompare, DifferentSizesArePaddedOnBlackCanvases)
{
    // 100 x 50 against 90 x 60: common 100 x 60, the first at (0, 5), the
    // second at (5, 0).
    const EngineRun run =
        RunEngine(Filled(100, 50, 255, 255, 255), Filled(90, 60, 255, 255, 255), 45, false);
    EXPECT_EQ(run.result.warningText, "Files are not the same size!");
    ASSERT_EQ(run.diff.GetSize(), IntSize(100, 60));
    ASSERT_EQ(run.first.GetSize(), IntSize(100, 60));
    ASSERT_EQ(run.second.GetSize(), IntSize(100, 60));
    EXPECT_EQ(run.first.GetRed(0, 4), 0);
    EXPECT_EQ(run.first.GetRed(0, 5), 255);
    EXPECT_EQ(run.first.GetRed(99, 54), 255);
    EXPECT_EQ(run.first.GetRed(99, 55), 0);
    EXPECT_EQ(run.second.GetRed(4, 0), 0);
    EXPECT_EQ(run.second.GetRed(5, 0), 255);
    EXPECT_EQ(run.second.GetRed(94, 59), 255);
    EXPECT_EQ(run.second.GetRed(95, 59), 0);
    // The margins take part: of the 6000 pixels, white meets white in the
    // overlap x 5..94, y 5..54 (90 x 50) and black meets black in the four
    // 5 x 5 corners (100); the other 1400 are black against white.
    EXPECT_EQ(run.result.diffCount, 6000 - 90 * 50 - 100);
    ExpectSameAsModel(Filled(100, 50, 255, 255, 255), Filled(90, 60, 255, 255, 255), 45, false);
}

TEST(PageCompare, AnUnreadablePageIsComparedAgainstBlack)
{
    // An empty image stands for a page image that could not be loaded.
    const EngineRun oneEmpty = RunEngine(Picture(), Filled(4, 3, 255, 255, 255), 45, false);
    EXPECT_EQ(oneEmpty.result.warningText, "Files are not the same size!");
    EXPECT_EQ(oneEmpty.diff.GetSize(), IntSize(4, 3));
    EXPECT_EQ(oneEmpty.result.diffCount, 12);

    const EngineRun bothEmpty = RunEngine(Picture(), Picture(), 45, true);
    EXPECT_TRUE(bothEmpty.result.warningText.empty());
    EXPECT_TRUE(bothEmpty.result.errorText.empty());
    EXPECT_EQ(bothEmpty.result.diffCount, 0);
    EXPECT_FALSE(bothEmpty.diff.IsOk());
}

TEST(PageCompare, AllocationFailureLeavesTheDifferenceImageAlone)
{
    int calls = 0;
    const MarkAllocator failSecond =
        [&calls](std::size_t bytes) -> std::unique_ptr<std::uint8_t[]> {
        if (++calls == 2)
            throw std::bad_alloc();
        return std::make_unique<std::uint8_t[]>(bytes);
    };
    RgbImage first = ToImage(Filled(8, 8, 0, 0, 0));
    RgbImage second = ToImage(Filled(8, 8, 255, 255, 255));
    RgbImage diff = ToImage(Filled(8, 8, 7, 8, 9));
    const CompareResult result = CompareImages(diff, first, second, 45, true, failSecond);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(result.errorText, std::bad_alloc().what());
    EXPECT_EQ(result.diffCount, 0);
    EXPECT_TRUE(ToPicture(diff).bytes == Filled(8, 8, 7, 8, 9).bytes);
}

TEST(PageCompare, PaintsOnlyItsOwnCopyOfASharedDifferenceImage)
{
    RgbImage shown = ToImage(Filled(5, 5, 1, 2, 3));
    RgbImage preview = shown;  // shares the pixels
    RgbImage first = ToImage(Filled(5, 5, 0, 0, 0));
    RgbImage second = ToImage(Filled(5, 5, 255, 255, 255));
    const CompareResult result = CompareImages(preview, first, second, 45, false);
    EXPECT_EQ(result.diffCount, 25);
    EXPECT_TRUE(IsRed(preview, 4, 4));
    EXPECT_EQ(shown.GetRed(4, 4), 1);
}

TEST(PageCompare, ADifferenceImageOfAnotherSizeGetsThePixelsInsideIt)
{
    RgbImage first = ToImage(Filled(6, 4, 0, 0, 0));
    RgbImage second = ToImage(Filled(6, 4, 255, 255, 255));
    RgbImage diff = ToImage(Filled(3, 5, 9, 9, 9));
    const CompareResult result = CompareImages(diff, first, second, 45, false);
    EXPECT_EQ(result.diffCount, 24);
    EXPECT_TRUE(IsRed(diff, 2, 3));
    EXPECT_EQ(diff.GetRed(2, 4), 9);
}

namespace {

// Rows of runs drawn from a palette chosen to sit on the rules' edges:
// white, near-white (251 to 255), just below (245 to 250) and colours 4 to
// 11 units apart, so that runs end, continue and switch tolerance.
Picture RandomRuns(std::mt19937& rng, int width, int height)
{
    static const int palette[][3] = {
        {255, 255, 255}, {251, 253, 255}, {248, 250, 252}, {246, 246, 246}, {245, 251, 251},
        {0, 0, 0},       {4, 4, 4},       {9, 0, 9},       {10, 10, 10},    {120, 60, 200},
        {125, 55, 205},  {129, 69, 190},  {255, 0, 0},     {0, 0, 255},     {252, 241, 255},
    };
    Picture p(width, height);
    std::uniform_int_distribution<int> colour(0, int(std::size(palette)) - 1);
    std::geometric_distribution<int> length(0.08);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            const int* c = palette[colour(rng)];
            const int end = std::min(width, x + 1 + length(rng));
            for (; x < end; ++x)
                p.Set(x, y, c[0], c[1], c[2]);
        }
    }
    return p;
}

// The first picture with runs moved, colours nudged and single pixels
// changed.
Picture Perturb(std::mt19937& rng, const Picture& first, int width, int height)
{
    Picture p(width, height, 255);
    std::uniform_int_distribution<int> shift(-4, 4);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> nudge(-12, 12);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y) {
        const int dx = percent(rng) < 30 ? shift(rng) : 0;
        for (int x = 0; x < width; ++x) {
            const int sx = std::clamp(x + dx, 0, std::max(first.width - 1, 0));
            const int sy = std::min(y, first.height - 1);
            if (first.width > 0 && first.height > 0) {
                const std::uint8_t* s = first.At(sx, sy);
                p.Set(x, y, s[0], s[1], s[2]);
            }
            const int roll = percent(rng);
            if (roll < 3)
                p.Set(x, y, byte(rng), byte(rng), byte(rng));
            else if (roll < 10) {
                std::uint8_t* q = p.At(x, y);
                for (int c = 0; c < 3; ++c)
                    q[c] = std::uint8_t(std::clamp(q[c] + nudge(rng), 0, 255));
            }
        }
    }
    return p;
}

Picture RandomNoise(std::mt19937& rng, int width, int height)
{
    Picture p(width, height);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : p.bytes)
        b = std::uint8_t(byte(rng));
    return p;
}

}  // namespace

TEST(PageCompare, MatchesTheModelOnRandomImages)
{
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> side(1, 160);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> anyThreshold(0, 100);
    const int oddThresholds[] = {-7, -1, 255, 256, 1000};
    for (int round = 0; round < 300; ++round) {
        const int w1 = side(rng), h1 = 1 + side(rng) / 8;
        int w2 = w1, h2 = h1;
        if (percent(rng) < 20) {
            w2 = side(rng);
            h2 = 1 + side(rng) / 8;
        }
        const Picture first =
            percent(rng) < 15 ? RandomNoise(rng, w1, h1) : RandomRuns(rng, w1, h1);
        Picture second = percent(rng) < 15 ? RandomNoise(rng, w2, h2) : Perturb(rng, first, w2, h2);
        if (w1 == w2 && h1 == h2 && percent(rng) < 40) {
            // Unchanged rows, as on most of a revised page.
            for (int y = 0; y < h1; ++y)
                if (percent(rng) < 60)
                    std::memcpy(second.At(0, y), first.At(0, y), std::size_t(w1) * 3);
        }
        const int threshold =
            percent(rng) < 10 ? oddThresholds[percent(rng) % 5] : anyThreshold(rng);
        const bool reduce = percent(rng) < 60;
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ": " << w1 << "x" << h1 << " against " << w2 << "x"
                     << h2 << ", threshold " << threshold << (reduce ? ", reduce errors" : ""));
        ExpectSameAsModel(first, second, threshold, reduce);
        if (HasFailure())
            break;
    }
}

TEST(PageCompare, MatchesTheModelOnLongWhiteRowsWithSparseMarks)
{
    // Page-like rows: long white stretches (the block scan) broken by short
    // dark strokes and near-white specks, with the second page's strokes
    // moved by a few pixels.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> percent(0, 999);
    std::uniform_int_distribution<int> shift(0, 4);
    for (int round = 0; round < 20; ++round) {
        const int w = 300 + round * 37, h = 6;
        Picture first(w, h, 255), second(w, h, 255);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int roll = percent(rng);
                if (roll < 15) {
                    const int len = 1 + shift(rng) * 3;
                    const int moved = x + shift(rng) - 2;
                    for (int k = 0; k < len && x + k < w; ++k) {
                        first.Set(x + k, y, 20, 20, 20);
                        if (moved + k >= 0 && moved + k < w)
                            second.Set(moved + k, y, 25, 18, 20);
                    }
                } else if (roll < 25) {
                    first.Set(x, y, 251, 252, 250 + shift(rng));
                }
            }
        }
        SCOPED_TRACE(round);
        for (bool reduce : {true, false})
            ExpectSameAsModel(first, second, 45, reduce);
    }
}

// --- The worker and its wait, without a display -------------------------

namespace {

class CountingProgress final : public ProgressReporter {
public:
    void Begin(const wxString&, int) override {}
    bool Update(int, const wxString&) override { return !cancelled; }
    bool Pulse(const wxString&) override { return !cancelled; }
    bool KeepAlive() override
    {
        ++keepAlives;
        if (keepAlives == cancelAt)
            cancelled = true;
        return !cancelled;
    }
    void End() override {}

    int keepAlives = 0;
    int cancelAt = -1;
    bool cancelled = false;
};

// A worker that runs until released (or at most 10 seconds).
class GatedWorker final : public WaitableThread {
public:
    explicit GatedWorker(std::atomic<bool>& releaseFlag) : release(releaseFlag) {}
    bool sawRelease = false;

protected:
    ExitCode Entry() override
    {
        for (int i = 0; i < 1000 && !release; ++i)
            wxMilliSleep(10);
        sawRelease = release;
        MarkFinished();
        return nullptr;
    }

private:
    std::atomic<bool>& release;
};

class ReleasingProgress final : public ProgressReporter {
public:
    explicit ReleasingProgress(std::atomic<bool>& releaseFlag) : release(releaseFlag) {}
    void Begin(const wxString&, int) override {}
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool KeepAlive() override
    {
        // Cancel on the third call, and let the worker end on the fifth.
        if (++calls == 5)
            release = true;
        return calls < 3;
    }
    void End() override {}
    int calls = 0;

private:
    std::atomic<bool>& release;
};

}  // namespace

TEST(CompareWorker, GivesTheSameResultsAsTheDirectComparison)
{
    std::mt19937 rng(99);
    const Picture a = RandomRuns(rng, 120, 40);
    const Picture b = Perturb(rng, a, 110, 44);
    const EngineRun direct = RunEngine(a, b, 30, true);

    RgbImage first = ToImage(a), second = ToImage(b), diff = MakeBlackImage(a.width, a.height);
    CompareImagesThread worker(&diff, &first, &second, 30, true);
    CountingProgress progress;
    const WorkerRun run = RunWorker(worker, &progress);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.cancelRequested);
    EXPECT_EQ(worker.GetDiffCount(), direct.result.diffCount);
    EXPECT_EQ(worker.GetWarningText(), "Files are not the same size!");
    EXPECT_TRUE(worker.GetErrorText().empty());
    EXPECT_TRUE(ToPicture(diff).bytes == ToPicture(direct.diff).bytes);
    EXPECT_TRUE(ToPicture(first).bytes == ToPicture(direct.first).bytes);
    EXPECT_TRUE(ToPicture(second).bytes == ToPicture(direct.second).bytes);
}

TEST(CompareWorker, ReportsAnAllocationFailureAndEndsNormally)
{
    RgbImage first = ToImage(Filled(10, 10, 0, 0, 0));
    RgbImage second = ToImage(Filled(10, 10, 255, 255, 255));
    RgbImage diff = MakeBlackImage(10, 10);
    CompareImagesThread worker(
        &diff, &first, &second, 45, false,
        [](std::size_t) -> std::unique_ptr<std::uint8_t[]> { throw std::bad_alloc(); });
    ASSERT_TRUE(RunWorker(worker, nullptr).started);
    EXPECT_FALSE(worker.GetErrorText().empty());
    EXPECT_EQ(worker.GetDiffCount(), 0);
    EXPECT_EQ(diff.GetRed(5, 5), 0);
}

TEST(CompareWorker, KeepsTheProgressAliveAndNotesCancelWithoutStoppingTheWorker)
{
    std::atomic<bool> release{false};
    GatedWorker worker(release);
    ReleasingProgress progress(release);
    const WorkerRun run = RunWorker(worker, &progress);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.cancelRequested);
    // The wait went on after Cancel until the worker ended by itself.
    EXPECT_TRUE(worker.sawRelease);
    EXPECT_GE(progress.calls, 5);
}

// The comparison with buffers kept from page to page: one difference image
// and one set of mark rows serve pages of every size one after the other,
// large and small, and every result is the model's (no pixel of an earlier,
// larger page shows through, quick rows mark nothing the model marks).
TEST(PageCompare, ReusedBuffersMatchTheModelPageAfterPage)
{
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> side(1, 160);
    std::uniform_int_distribution<int> percent(0, 99);
    const int thresholds[] = {-1, 0, 3, 5, 6, 45, 255, 256};
    RgbImage diff;
    MarkScratch scratch;
    for (int round = 0; round < 200; ++round) {
        const int w1 = side(rng), h1 = 1 + side(rng) / 8;
        int w2 = w1, h2 = h1;
        if (percent(rng) < 15) {
            w2 = side(rng);
            h2 = 1 + side(rng) / 8;
        }
        const Picture first = RandomRuns(rng, w1, h1);
        Picture second = Perturb(rng, first, w2, h2);
        if (w1 == w2 && h1 == h2 && percent(rng) < 50) {
            // Rows within a few units of the first page's, as after
            // another program rendered it, and rows left equal.
            for (int y = 0; y < h1; ++y) {
                const int nudge = percent(rng) % 7;
                for (int x = 0; x < w1 * 3; ++x)
                    second.At(0, y)[x] =
                        std::uint8_t(std::max(0, int(first.At(0, y)[x]) - (x % 3 ? 0 : nudge)));
            }
        }
        const int threshold = thresholds[round % 8];
        const bool reduce = round % 3 != 0;
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ": " << w1 << "x" << h1 << " against " << w2 << "x"
                     << h2 << ", threshold " << threshold << (reduce ? ", reduce errors" : ""));
        RgbImage a = ToImage(first), b = ToImage(second);
        const CompareResult got = CompareImages(diff, a, b, threshold, reduce, scratch);
        const ModelResult expected =
            RunModel(first, second, Picture(first.width, first.height), threshold, reduce);
        ASSERT_TRUE(got.errorText.empty());
        EXPECT_EQ(got.diffCount, expected.diffCount);
        EXPECT_EQ(got.warningText.utf8_string(), expected.warning);
        EXPECT_TRUE(ToPicture(diff).bytes == expected.diff.bytes);
        EXPECT_EQ(diff.resolution, ImageResolutionInfo{});
        if (HasFailure())
            break;
    }
}

// The known result of two identical pages is what the comparison paints,
// into a buffer that held a larger page before.
TEST(PageCompare, PaintUnchangedIsTheComparisonOfAPageWithItself)
{
    std::mt19937 rng(7);
    RgbImage diff(300, 40);
    for (const auto& [w, h] : {std::pair{120, 9}, std::pair{37, 3}, std::pair{200, 30}}) {
        const Picture page = RandomRuns(rng, w, h);
        const RgbImage image = ToImage(page);
        ASSERT_TRUE(PaintUnchanged(diff, image));
        for (const int threshold : {0, 45, 255, 1000})
            for (const bool reduce : {false, true}) {
                const EngineRun run = RunEngine(page, page, threshold, reduce);
                EXPECT_EQ(run.result.diffCount, 0);
                EXPECT_TRUE(ToPicture(diff).bytes == ToPicture(run.diff).bytes);
            }
    }
}

// The list of differing pixels paints, for every threshold of 0 or more
// and either "Reduce errors" setting, exactly what comparing the two pages
// paints: whatever setting the list was made with, on pages built to sit
// on the rules' edges (near-white channels 250/251, differences equal to
// the threshold, runs that end a few pixels apart, rows a little off).
TEST(PageCompare, DifferencesPaintWhatTheComparisonPaints)
{
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> side(1, 160);
    std::uniform_int_distribution<int> percent(0, 99);
    const int madeWith[] = {-1, 0, 5, 45, 300};
    const int thresholds[] = {0, 1, 4, 5, 6, 11, 30, 45, 100, 250, 254, 255, 256, 1000};
    RgbImage diff, painted;
    MarkScratch scratch;
    PixelDifferences record;
    for (int round = 0; round < 150; ++round) {
        const int w = side(rng), h = 1 + side(rng) / 8;
        const Picture first = RandomRuns(rng, w, h);
        Picture second = Perturb(rng, first, w, h);
        for (int y = 0; y < h; ++y) {
            const int kind = percent(rng);
            if (kind < 30)
                std::memcpy(second.At(0, y), first.At(0, y), std::size_t(w) * 3);
            else if (kind < 50)
                for (int x = 0; x < w * 3; ++x)  // off by exactly 0 to 6
                    second.At(0, y)[x] = std::uint8_t(
                        std::clamp(int(first.At(0, y)[x]) - (x % 3 ? 0 : kind % 7), 0, 255));
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << w << "x" << h);
        RgbImage a = ToImage(first), b = ToImage(second);
        const int made = madeWith[round % 5];
        const CompareResult compared =
            CompareImages(diff, a, b, made, round % 2 == 0, scratch, &record);
        ASSERT_TRUE(compared.errorText.empty());
        ASSERT_TRUE(record.complete);
        ASSERT_EQ(record.width, w);
        ASSERT_EQ(record.height, h);
        for (const int threshold : thresholds)
            for (const bool reduce : {false, true}) {
                const ModelResult expected =
                    RunModel(first, second, Picture(w, h), threshold, reduce);
                // The faded first page, then the record's red.
                ASSERT_TRUE(PaintUnchanged(painted, a));
                const CompareResult got =
                    PaintRedFromDifferences(painted, record, threshold, reduce);
                ASSERT_TRUE(got.errorText.empty());
                EXPECT_EQ(got.diffCount, expected.diffCount) << threshold << " " << reduce;
                EXPECT_TRUE(ToPicture(painted).bytes == expected.diff.bytes)
                    << threshold << " " << reduce;
                // The rows it says hold red are all the regions need.
                ASSERT_EQ(got.redRows.size(), std::size_t(h));
                EXPECT_EQ(FindChangedRegions(painted.GetData(), w, h, 72, got.redRows.data()),
                          FindChangedRegions(painted, 72));
            }
        ASSERT_EQ(compared.redRows.size(), std::size_t(h));
        EXPECT_EQ(FindChangedRegions(diff.GetData(), w, h, 150, compared.redRows.data()),
                  FindChangedRegions(diff, 150));
        if (HasFailure())
            break;
    }
}

// No list is kept where it could not serve: pages of different sizes, and
// pages that differ almost everywhere (beyond the list's limit). Either way
// the comparison itself is whole; a list of two equal pages is empty.
TEST(PageCompare, DifferencesAreKeptOnlyWhereTheyServe)
{
    std::mt19937 rng(3);
    RgbImage diff;
    MarkScratch scratch;
    PixelDifferences record;
    struct Case {
        Picture first, second;
        bool complete;
    };
    const Picture page = RandomRuns(rng, 120, 12);
    std::vector<Case> cases;
    cases.push_back({page, page, true});
    cases.push_back({page, RandomRuns(rng, 121, 12), false});
    cases.push_back({RandomNoise(rng, 300, 40), RandomNoise(rng, 300, 40), false});
    for (const Case& c : cases) {
        RgbImage a = ToImage(c.first), b = ToImage(c.second);
        const CompareResult got = CompareImages(diff, a, b, 45, true, scratch, &record);
        const ModelResult expected =
            RunModel(c.first, c.second, Picture(c.first.width, c.first.height), 45, true);
        EXPECT_EQ(record.complete, c.complete);
        if (!c.complete) {
            EXPECT_TRUE(record.pixels.empty());
        }
        EXPECT_EQ(got.diffCount, expected.diffCount);
        EXPECT_TRUE(ToPicture(diff).bytes == expected.diff.bytes);
    }
    EXPECT_GT(MaxDifferingPixels(300, 40), 0u);
    EXPECT_LT(MaxDifferingPixels(300, 40), 300u * 40u);
}
