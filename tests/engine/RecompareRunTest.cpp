// The recompare run on a real project folder.
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>

#include "engine/ChangedRegions.h"
#include "engine/PageCompare.h"
#include "engine/PageImageFiles.h"
#include "engine/RecompareRun.h"
#include "projects/ProjectFiles.h"
#include "projects/RegionsFile.h"
#include "projects/ReviewMarks.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"

namespace {

using PageProgress = ProgressRecorder;

class RecompareRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // Recompare writes only project folders directly inside the
        // projects folder.
        AppSettings.baseDir = base.Path();
        projectDir = base / "Report.cmp";
        MakeFolders(projectDir + "/1");
        MakeFolders(projectDir + "/2");
        services.showError = [this](const wxString& m) { shown.push_back(m); };
        services.logError = [this](const wxString& m) { logged.push_back(m); };
        job.projectDir = projectDir;
        job.threshold = 45;
        job.reduceErrors = false;
    }
    void TearDown() override { ResetGlobals(); }

    // A project of `pages` pages whose second page images have a black
    // block of 10 x (page + 1) pixels on 20 x 10 white pages, with old
    // difference images named "77.00-DIFF ..." holding a marker colour.
    void MakeProject(int pages, bool incompleteLastGroup = false)
    {
        TextFile file;
        (void)file.LoadOrCreate(projectDir + "/project.txt");
        for (int p = 0; p < pages; ++p) {
            const wxString stem = wxString::Format("0__Page_%d", p + 1);
            RgbImage first(20, 10, false), second(20, 10, false);
            std::memset(first.GetData(), 255, 600);
            std::memset(second.GetData(), 255, 600);
            for (int y = 0; y <= p && y < 10; ++y)
                for (int x = 0; x < 10; ++x)
                    second.SetRGB(x, y, 0, 0, 0);
            const wxString firstPath = projectDir + "/1/" + stem + ".png";
            const wxString secondPath = projectDir + "/2/" + stem + ".png";
            EXPECT_TRUE(SavePng(first, firstPath));
            EXPECT_TRUE(SavePng(second, secondPath));
            const wxString oldDiff = projectDir + "/77.00-DIFF " + stem + "---" + stem + ".png";
            RgbImage marker(20, 10, false);
            std::memset(marker.GetData(), 7, 600);
            EXPECT_TRUE(SavePng(marker, oldDiff));
            file.AddLine(oldDiff);
            file.AddLine(firstPath);
            file.AddLine(secondPath);
        }
        if (incompleteLastGroup)
            file.AddLine(projectDir + "/dangling.png");
        ASSERT_TRUE(file.Write());
    }

    std::vector<wxString> ProjectLines()
    {
        TextFile file;
        (void)file.Load(projectDir + "/project.txt");
        return file.Lines();
    }

    std::set<wxString> Pngs(const wxString& folder)
    {
        wxArrayString found;
        wxDir::GetAllFiles(folder, &found, "*.png", wxDIR_FILES);
        std::set<wxString> names;
        for (const wxString& f : found)
            names.insert(f.AfterLast('/'));
        return names;
    }

    // Every page of the list as comparing its two images alone gives it:
    // its difference image, its name and its regions.
    void ExpectEveryPageComparedAlone(size_t pages, int threshold, bool reduceErrors,
                                      const std::vector<PageMask>& masks = {})
    {
        const std::vector<wxString> lines = ProjectLines();
        ASSERT_EQ(lines.size(), 3 * pages);
        const auto regions = ReadRegionsFile(projectDir);
        for (size_t i = 0; i < pages; ++i) {
            SCOPED_TRACE(testing::Message() << "page " << i + 1);
            RgbImage first = LoadPngImage(lines[3 * i + 1]);
            RgbImage second = LoadPngImage(lines[3 * i + 2]);
            SetResolutionFromPng(first, lines[3 * i + 1]);
            SetResolutionFromPng(second, lines[3 * i + 2]);
            RgbImage diff;
            MarkScratch scratch;
            const PagePairResult alone =
                ComparePagePairInMemory(diff, first, second, false, threshold, reduceErrors,
                                        MasksOfPage(masks, int(i) + 1), scratch);
            const wxString name = DiffImageName(alone.percent, lines[3 * i + 1], lines[3 * i + 2]);
            EXPECT_EQ(lines[3 * i], projectDir + "/" + name);
            const RgbImage written = LoadPngImage(lines[3 * i]);
            ASSERT_EQ(written.GetSize(), diff.GetSize());
            EXPECT_EQ(std::memcmp(written.GetData(), diff.GetData(), diff.ByteCount()), 0);
            ASSERT_EQ(regions.count(name), 1u);
            EXPECT_EQ(regions.at(name).regions, alone.regions.regions);
            EXPECT_EQ(regions.at(name).resolution, alone.regions.resolution);
        }
    }

    bool Run() { return RecompareProject(job, progress, services); }

    TempDir base;
    wxString projectDir;
    RecompareJob job;
    ComparisonServices services;
    PageProgress progress;
    std::vector<wxString> shown, logged;
};

}  // namespace

TEST_F(RecompareRunTest, ReplacesTheDifferenceImagesAndTheList)
{
    // 7 lines: two pages and a line that belongs to no complete group.
    MakeProject(2, true);
    ASSERT_EQ(ProjectLines().size(), 7u);
    EXPECT_TRUE(Run());
    EXPECT_EQ(progress.title, "Comparing...");
    EXPECT_EQ(progress.range, 2);
    EXPECT_EQ(progress.messages, (std::vector<wxString>{"Page 1 of 2", "Page 2 of 2"}));
    EXPECT_TRUE(progress.wasCurrent);
    EXPECT_EQ(progress.ends, 1);
    EXPECT_EQ(currentProgress, nullptr);

    const std::vector<wxString> lines = ProjectLines();
    ASSERT_EQ(lines.size(), 6u);
    // Page 1: 10 of 200 pixels differ, 5 percent; page 2: 20 of 200.
    EXPECT_EQ(lines[0], projectDir + "/05.00-DIFF 0__Page_1---0__Page_1.png");
    EXPECT_EQ(lines[1], projectDir + "/1/0__Page_1.png");
    EXPECT_EQ(lines[3], projectDir + "/10.00-DIFF 0__Page_2---0__Page_2.png");
    EXPECT_EQ(Pngs(projectDir), (std::set<wxString>{"05.00-DIFF 0__Page_1---0__Page_1.png",
                                                    "10.00-DIFF 0__Page_2---0__Page_2.png"}));
    EXPECT_TRUE(Pngs(projectDir + "/tmp").empty());
    EXPECT_FALSE(wxFileExists(projectDir + "/projectTMP.txt"));
    EXPECT_TRUE(shown.empty());

    // The regions file describes the new images only: page 2's block of
    // 10 x 2 pixels, with the settings it was found with.
    const auto regions = ReadRegionsFile(projectDir);
    ASSERT_EQ(regions.size(), 2u);
    const PageRegions& page2 = regions.at("10.00-DIFF 0__Page_2---0__Page_2.png");
    EXPECT_TRUE(RegionsMatchImage(page2, lines[3]));
    EXPECT_EQ(page2.regions, (std::vector<ChangedRegion>{{0, 0, 10, 2, 20}}));
    EXPECT_EQ(page2.threshold, 45);
    EXPECT_EQ(page2.reduceErrors, 0);
}

TEST_F(RecompareRunTest, TheSameSettingsGiveTheSameNamesAndImages)
{
    MakeProject(3);
    ASSERT_TRUE(Run());
    const std::vector<wxString> first = ProjectLines();
    const std::string image = ReadBytes(first[3]);
    ASSERT_TRUE(Run());
    EXPECT_EQ(ProjectLines(), first);
    EXPECT_EQ(ReadBytes(first[3]), image);
    EXPECT_EQ(Pngs(projectDir).size(), 3u);
}

TEST_F(RecompareRunTest, PagesOfChangingSizesGiveWhatEachPageComparedAloneGives)
{
    // The run reads page after page into the same buffers: larger, then
    // smaller pages, a pair of two sizes (padded when compared), a page
    // with a resolution. Every difference image, name and region is what
    // comparing that page alone from fresh images gives.
    struct Page {
        IntSize first, second;
        int resolution;
    };
    const Page sizes[] = {{{60, 40}, {60, 40}, 150}, {{20, 10}, {20, 10}, 0},
                          {{30, 50}, {20, 10}, 0},   {{60, 40}, {60, 40}, 72},
                          {{8, 6}, {8, 6}, 150},     {{60, 40}, {40, 60}, 0}};
    TextFile list;
    (void)list.LoadOrCreate(projectDir + "/project.txt");
    int page = 0;
    for (const Page& size : sizes) {
        ++page;
        const wxString stem = wxString::Format("0__Page_%d", page);
        auto draw = [&](IntSize at, unsigned seed) {
            RgbImage image(at.width, at.height, false);
            for (size_t i = 0; i < image.ByteCount(); ++i)
                image.GetData()[i] = (i * seed) % 7 == 0 ? 0 : 255;
            if (size.resolution > 0)
                image.resolution = {size.resolution, size.resolution, ResolutionUnit::Inches};
            return image;
        };
        const wxString firstPath = projectDir + "/1/" + stem + ".png";
        const wxString secondPath = projectDir + "/2/" + stem + ".png";
        ASSERT_TRUE(SavePng(draw(size.first, 3), firstPath));
        ASSERT_TRUE(SavePng(draw(size.second, 5 + unsigned(page)), secondPath));
        const wxString oldDiff = projectDir + "/77.00-DIFF " + stem + "---" + stem + ".png";
        ASSERT_TRUE(SavePng(RgbImage(4, 4), oldDiff));
        list.AddLine(oldDiff);
        list.AddLine(firstPath);
        list.AddLine(secondPath);
    }
    ASSERT_TRUE(list.Write());
    job.threshold = 20;
    ASSERT_TRUE(Run());
    EXPECT_TRUE(shown.empty());

    ExpectEveryPageComparedAlone(std::size(sizes), 20, false);
}

TEST_F(RecompareRunTest, CancelLeavesTheProjectUnchanged)
{
    MakeProject(5);
    const std::vector<wxString> before = ProjectLines();
    const std::set<wxString> imagesBefore = Pngs(projectDir);
    progress.cancelAtValue = 2;  // "Page 3 of 5"
    EXPECT_FALSE(Run());
    EXPECT_EQ(progress.messages.back(), "Page 3 of 5");
    EXPECT_EQ(progress.ends, 1);
    EXPECT_EQ(ProjectLines(), before);
    EXPECT_EQ(Pngs(projectDir), imagesBefore);
    EXPECT_EQ(Pngs(projectDir + "/tmp").size(), 2u);

    // The next run discards them (never moving them into the project
    // unlisted), and a leftover list that does not even decode does not stop
    // it.
    const std::set<wxString> leftovers = Pngs(projectDir + "/tmp");
    WriteBytes(projectDir + "/projectTMP.txt", "\xFF\xFE\x00");
    progress = PageProgress();
    job.threshold = 44;
    job.reduceErrors = true;
    EXPECT_TRUE(Run());
    EXPECT_TRUE(Pngs(projectDir + "/tmp").empty());
    EXPECT_FALSE(wxFileExists(projectDir + "/projectTMP.txt"));
    const std::set<wxString> after = Pngs(projectDir);
    const std::vector<wxString> lines = ProjectLines();
    for (const wxString& name : leftovers) {
        const bool listed =
            std::find(lines.begin(), lines.end(), projectDir + "/" + name) != lines.end();
        EXPECT_EQ(after.count(name) != 0, listed) << name;
    }
}

TEST_F(RecompareRunTest, AnAlmostFullDiskStopsBeforeAPageAndChangesNothing)
{
    MakeProject(3);
    const std::vector<wxString> before = ProjectLines();
    const std::set<wxString> imagesBefore = Pngs(projectDir);
    long long freeBytes = 50'000'000;
    services.freeDiskSpace = [&freeBytes](const wxString&) { return freeBytes; };
    progress.cancelAtValue = -1;
    // The disk fills up after the first page.
    services.runWorker = [&freeBytes](WaitableThread& worker, ProgressReporter* p) {
        freeBytes = 9'999'999;
        return RunWorker(worker, p);
    };
    EXPECT_FALSE(Run());
    EXPECT_EQ(shown, std::vector<wxString>{"Disk is almost full! Cancelling."});
    EXPECT_EQ(progress.messages.back(), "Page 2 of 3");
    EXPECT_EQ(ProjectLines(), before);
    EXPECT_EQ(Pngs(projectDir), imagesBefore);
}

TEST_F(RecompareRunTest, AFailedPageKeepsItsEarlierResult)
{
    MakeProject(3);
    const std::vector<wxString> before = ProjectLines();
    int runs = 0;
    services.runWorker = [&runs](WaitableThread& worker, ProgressReporter* p) {
        return ++runs == 1 ? WorkerRun{} : RunWorker(worker, p);
    };
    int allocations = 0;
    services.allocateMarks = [&allocations](std::size_t bytes) -> std::unique_ptr<std::uint8_t[]> {
        // The first started worker is page 2: its first array fails.
        if (++allocations == 1)
            throw std::bad_alloc();
        return std::make_unique<std::uint8_t[]>(bytes);
    };
    EXPECT_TRUE(Run());
    EXPECT_EQ(logged, std::vector<wxString>{"Cant create thread!"});
    EXPECT_EQ(shown, std::vector<wxString>{std::bad_alloc().what()});
    const std::vector<wxString> lines = ProjectLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], before[0]);
    EXPECT_EQ(lines[3], before[3]);
    EXPECT_EQ(lines[6], projectDir + "/15.00-DIFF 0__Page_3---0__Page_3.png");
    for (size_t k = 0; k < 9; k += 3)
        EXPECT_TRUE(wxFileExists(lines[k])) << lines[k];
    EXPECT_FALSE(wxFileExists(before[6]));
}

TEST_F(RecompareRunTest, ALeftOverListIsNotCarriedOver)
{
    MakeProject(2);
    WriteBytes(projectDir + "/projectTMP.txt", "a\r\nb\r\nc\r\n");
    EXPECT_TRUE(Run());
    const std::vector<wxString> lines = ProjectLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], projectDir + "/05.00-DIFF 0__Page_1---0__Page_1.png");
}

TEST_F(RecompareRunTest, ANewImageThatCannotBeSavedLeavesTheProjectAlone)
{
    MakeProject(2);
    const std::vector<wxString> before = ProjectLines();
    MakeFolders(projectDir + "/tmp/10.00-DIFF 0__Page_2---0__Page_2.png");
    EXPECT_FALSE(Run());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].Find("10.00-DIFF"), wxNOT_FOUND);
    EXPECT_EQ(ProjectLines(), before);
    for (const wxString& line : before)
        EXPECT_TRUE(wxFileExists(line)) << line;
}

TEST_F(RecompareRunTest, AnUnreadableListIsLeftAlone)
{
    // Not UTF-8: the text layer refuses it, and it must not be replaced by
    // an empty list.
    WriteBytes(projectDir + "/project.txt", std::string("\xff\xfe\x00\xd8", 4));
    EXPECT_FALSE(Run());
    EXPECT_EQ(ReadBytes(projectDir + "/project.txt"), std::string("\xff\xfe\x00\xd8", 4));
    EXPECT_EQ(progress.ends, 0);
    // The run says so itself, once (not through the toolkit's log).
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Contains("Cannot read")) << shown[0];

    wxRemoveFile(projectDir + "/project.txt");
    EXPECT_FALSE(Run());
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_FALSE(wxFileExists(projectDir + "/project.txt"));
}

TEST_F(RecompareRunTest, APageWithTheSameImagesOnBothSidesKeepsItsDifferenceImage)
{
    // Page 1 differs; page 2's images are one file content on both sides.
    MakeProject(2);
    std::vector<wxString> lines = ProjectLines();
    ASSERT_TRUE(wxCopyFile(lines[4], lines[5], true));
    const wxString keptName = DiffImageName(0.0, lines[4], lines[5]);
    const wxString kept = projectDir + "/" + keptName;
    ASSERT_TRUE(wxRenameFile(lines[3], kept));
    lines[3] = kept;
    TextFile list;
    ASSERT_EQ(list.Load(projectDir + "/project.txt"), TextFile::Status::Ok);
    list.Clear();
    for (const wxString& line : lines)
        list.AddLine(line);
    ASSERT_TRUE(list.Write());
    const std::string marker = ReadBytes(kept);

    // Whatever the settings, such a page has no red pixel and its
    // difference image is the faded first page: the old one is kept as it
    // is (here the marker shows that it was not made again).
    job.threshold = 3;
    job.reduceErrors = true;
    ASSERT_TRUE(Run());
    lines = ProjectLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], projectDir + "/05.00-DIFF 0__Page_1---0__Page_1.png");
    EXPECT_EQ(lines[3], kept);
    EXPECT_EQ(ReadBytes(kept), marker);

    // Named as a page with differences, or of another size, it is made again.
    for (const auto& [name, size] :
         {std::pair{wxString("77.00-DIFF 0__Page_2---0__Page_2.png"), 10},
          std::pair{keptName, 11}}) {
        RgbImage old(20, size, false);
        std::memset(old.GetData(), 7, size_t(20) * size * 3);
        ASSERT_TRUE(SavePng(old, projectDir + "/" + name));
        if (projectDir + "/" + name != kept) {
            ASSERT_TRUE(wxRemoveFile(kept));
        }
        lines[3] = projectDir + "/" + name;
        list.Clear();
        for (const wxString& line : lines)
            list.AddLine(line);
        ASSERT_TRUE(list.Write());
        ASSERT_TRUE(Run());
        EXPECT_EQ(ProjectLines()[3], kept);
        const RgbImage made = LoadPngImage(kept);
        ASSERT_TRUE(made.IsOk());
        EXPECT_EQ(made.GetHeight(), 10);
        EXPECT_NE(made.GetRed(0, 0), 7) << name;
    }
}

TEST_F(RecompareRunTest, ReviewMarksStayOnlyOnPagesThatStillLookTheSame)
{
    MakeProject(3);
    ASSERT_TRUE(Run());
    // Nobody marked a page: no marks file appears.
    EXPECT_FALSE(wxFileExists(projectDir + "/reviewed.txt"));
    const std::vector<wxString> lines = ProjectLines();
    const auto regions = ReadRegionsFile(projectDir);
    ReviewMarks marked;
    for (int pair = 1; pair <= 3; ++pair) {
        marked[pair] = ReviewMarkOf(regions.at(lines[3 * (pair - 1)].AfterLast('/')).regions);
        ASSERT_TRUE(SetReviewMark(projectDir, pair, marked[pair]));
    }
    ASSERT_EQ(marked[3].redPixels, 30);
    // A mark for a pair the project does not have.
    ASSERT_TRUE(SetReviewMark(projectDir, 4, ReviewMark()));

    // Page 2 gets a third black row (30 red pixels instead of 20); page 3's
    // block of 10 x 3 moves to the right half (the same 30 red pixels, in
    // another region); page 1 stays as it was.
    RgbImage second2 = LoadPngImage(lines[5]);
    RgbImage second3 = LoadPngImage(lines[8]);
    ASSERT_TRUE(second2.IsOk() && second3.IsOk());
    for (int x = 0; x < 10; ++x) {
        second2.SetRGB(x, 2, 0, 0, 0);
        for (int y = 0; y < 3; ++y) {
            second3.SetRGB(x, y, 255, 255, 255);
            second3.SetRGB(x + 10, y, 0, 0, 0);
        }
    }
    ASSERT_TRUE(SavePng(second2, lines[5]));
    ASSERT_TRUE(SavePng(second3, lines[8]));
    ASSERT_TRUE(Run());
    EXPECT_EQ(ReadReviewMarks(projectDir), (ReviewMarks{{1, marked[1]}}));

    // With nothing changed, every remaining mark stays.
    ASSERT_TRUE(SetReviewMark(projectDir, 3, ReviewMarkOf({{10, 0, 10, 3, 30}})));
    ASSERT_TRUE(Run());
    EXPECT_EQ(ReadReviewMarks(projectDir).size(), 2u);
}

TEST_F(RecompareRunTest, AFailedPageKeepsItsMarkWhileItsImageShowsWhatWasMarked)
{
    MakeProject(2);
    ASSERT_TRUE(Run());
    const std::vector<wxString> lines = ProjectLines();
    const wxString page1 = lines[0].AfterLast('/');
    const ReviewMark asShown = ReviewMarkOf(ReadRegionsFile(projectDir).at(page1).regions);
    ASSERT_EQ(asShown.redPixels, 10);
    // The failed page keeps its difference image but has no line in the new
    // regions file: its regions are found in the image. Marked as it shows:
    // kept; marked when it looked otherwise: cleared.
    for (const auto& [mark, kept] :
         {std::pair{asShown, true}, std::pair{ReviewMarkOf({{0, 0, 10, 2, 20}}), false}}) {
        ASSERT_TRUE(SetReviewMark(projectDir, 1, mark));
        ASSERT_TRUE(SetReviewMark(projectDir, 2, ReviewMarkOf({{0, 0, 10, 2, 20}})));
        int runs = 0;
        services.runWorker = [&runs](WaitableThread& worker, ProgressReporter* p) {
            return ++runs == 1 ? WorkerRun{} : RunWorker(worker, p);
        };
        ASSERT_TRUE(Run());
        EXPECT_EQ(ProjectLines()[0], lines[0]);
        EXPECT_EQ(ReadReviewMarks(projectDir).count(1), kept ? 1u : 0u);
        EXPECT_EQ(ReadReviewMarks(projectDir).count(2), 1u);
        // The regions found are kept for the viewer.
        EXPECT_EQ(ReadRegionsFile(projectDir).at(page1).regions, asShown.regions);
    }
}

// "warnings.txt" is keyed by difference image: the recompare renames the
// images, and each page's warning goes with its page, not lost.
TEST_F(RecompareRunTest, WarningsFollowTheRenamedImages)
{
    MakeProject(2);
    const std::vector<wxString> before = ProjectLines();
    TextFile warnings;
    (void)warnings.LoadOrCreate(projectDir + "/warnings.txt");
    warnings.AddLine(before[3]);
    warnings.AddLine("Files are not the same size!");
    warnings.AddLine(projectDir + "/unlisted.png");
    warnings.AddLine("kept as it was");
    ASSERT_TRUE(warnings.Write());

    EXPECT_TRUE(Run());
    const std::vector<wxString> after = ProjectLines();
    ASSERT_EQ(after.size(), 6u);
    ASSERT_NE(after[3], before[3]);
    TextFile read;
    ASSERT_EQ(read.Load(projectDir + "/warnings.txt"), TextFile::Status::Ok);
    EXPECT_EQ(read.Lines(),
              (std::vector<wxString>{after[3], "Files are not the same size!",
                                     projectDir + "/unlisted.png", "kept as it was"}));
}

// A recompare paints a pair whose differing pixels the project records
// from its first page and the record. Held against comparing each pair
// again from its two images, for many settings, masks, a pair of two sizes,
// a page that differs all over (no record), and hostile files: a damaged
// record, a page image replaced after its record was made, a link in the
// record file's place.
TEST_F(RecompareRunTest, RecordedDifferencesPaintWhatComparingAgainPaints)
{
    struct Page {
        IntSize first, second;
        int resolution;
        bool noise;
    };
    const Page pages[] = {{{90, 40}, {90, 40}, 150, false},
                          {{60, 30}, {60, 30}, 0, false},
                          {{30, 50}, {20, 10}, 0, false},
                          {{80, 90}, {80, 90}, 72, true},
                          {{64, 8}, {64, 8}, 0, false}};
    // Page-like pictures: white with near-white specks and dark strokes;
    // the second has strokes moved, colours nudged by 0 to 9 units and a
    // few new marks.
    auto draw = [](IntSize at, int resolution, unsigned seed, bool second, bool noise) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> roll(0, 99), byte(0, 255), nudge(0, 9);
        RgbImage image(at.width, at.height, false);
        std::memset(image.GetData(), 255, image.ByteCount());
        for (int y = 0; y < at.height; ++y)
            for (int x = 0; x < at.width; ++x) {
                const int r = roll(rng);
                unsigned char* p = image.GetData() + (size_t(y) * at.width + x) * 3;
                if (noise && second)
                    p[0] = p[1] = p[2] = static_cast<unsigned char>(byte(rng));
                else if (r < 8)
                    p[0] = p[1] = p[2] = static_cast<unsigned char>(second ? 20 + nudge(rng) : 20);
                else if (r < 14)
                    p[0] = p[1] = p[2] =
                        static_cast<unsigned char>(second ? 251 - nudge(rng) : 251);
                else if (r < 16 && second)
                    p[0] = static_cast<unsigned char>(byte(rng));
            }
        if (resolution > 0)
            image.resolution = {resolution, resolution, ResolutionUnit::Inches};
        return image;
    };
    TextFile list;
    (void)list.LoadOrCreate(projectDir + "/project.txt");
    for (size_t i = 0; i < std::size(pages); ++i) {
        const Page& page = pages[i];
        const wxString stem = wxString::Format("0__Page_%zu", i + 1);
        const wxString firstPath = projectDir + "/1/" + stem + ".png";
        const wxString secondPath = projectDir + "/2/" + stem + ".png";
        ASSERT_TRUE(SavePng(draw(page.first, page.resolution, 11, false, false), firstPath));
        ASSERT_TRUE(SavePng(draw(page.second, page.resolution, 11, true, page.noise), secondPath));
        const wxString oldDiff = projectDir + "/77.00-DIFF " + stem + "---" + stem + ".png";
        ASSERT_TRUE(SavePng(RgbImage(4, 4), oldDiff));
        list.AddLine(oldDiff);
        list.AddLine(firstPath);
        list.AddLine(secondPath);
    }
    ASSERT_TRUE(list.Write());

    int painted = -1;
    auto run = [&](int threshold, bool reduce, std::vector<PageMask> masks) {
        job.threshold = threshold;
        job.reduceErrors = reduce;
        job.masks = masks;
        ASSERT_TRUE(RecompareProject(job, progress, services, &painted));
        EXPECT_TRUE(shown.empty());
        ExpectEveryPageComparedAlone(std::size(pages), threshold, reduce, masks);
    };
    const wxString recordFile = projectDir + "/differences.bin";

    // The first run compares every pair and records three: not the pair of
    // two sizes nor the page that differs everywhere.
    run(20, false, {});
    EXPECT_EQ(painted, 0);
    ASSERT_TRUE(wxFileExists(recordFile));
    const std::string records = ReadBytes(recordFile);

    const std::vector<PageMask> masks = {{kEveryPage, 0, 0, 10, 5}, {2, 5, 5, 20, 25}};
    struct Setting {
        int threshold;
        bool reduce;
        bool masked;
    };
    for (const Setting& s :
         {Setting{0, false, false}, Setting{5, true, false}, Setting{6, false, true},
          Setting{45, true, true}, Setting{100, false, false}, Setting{1, true, false}}) {
        SCOPED_TRACE(testing::Message() << "threshold " << s.threshold << " reduce " << s.reduce
                                        << " masked " << s.masked);
        run(s.threshold, s.reduce, s.masked ? masks : std::vector<PageMask>{});
        EXPECT_EQ(painted, 3);
        // All pages were served: the file is kept as it was.
        EXPECT_EQ(ReadBytes(recordFile), records);
    }

    // A damaged record is not used (its page is compared again and recorded
    // anew); the others still are.
    std::string damaged = records;
    damaged[8 + 4 + 44 + 2] = char(damaged[8 + 4 + 44 + 2] ^ 0x40);
    WriteBytes(recordFile, damaged);
    run(30, true, {});
    EXPECT_EQ(painted, 2);
    EXPECT_EQ(ReadBytes(recordFile), records);

    // A page image replaced after its record was made: the record belongs
    // to the old image and is not used.
    const std::vector<wxString> lines = ProjectLines();
    RgbImage other = draw(pages[1].second, 0, 99, true, false);
    ASSERT_TRUE(SavePng(other, lines[3 * 1 + 2]));
    run(10, false, {});
    EXPECT_EQ(painted, 2);
    run(10, true, {});
    EXPECT_EQ(painted, 3);

    // A link in the file's place is neither read nor written through.
    const wxString outside = base / "outside.bin";
    const std::string kept = ReadBytes(recordFile);
    WriteBytes(outside, kept);
    ASSERT_TRUE(wxRemoveFile(recordFile));
    ASSERT_EQ(::symlink(outside.fn_str(), recordFile.fn_str()), 0);
    run(45, false, {});
    EXPECT_EQ(painted, 0);
    EXPECT_EQ(ReadBytes(outside), kept);
    struct stat st {};
    ASSERT_EQ(::lstat(recordFile.fn_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}
