// The comparison run on real page images in a real project folder.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>

#include "conversion/ConversionRun.h"
#include "engine/ComparisonRun.h"
#include "engine/PageImageFiles.h"
#include "projects/FileLists.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/RegionsFile.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "support/PdfFixtures.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"

namespace {

using RecordingProgress = ProgressRecorder;

// Runs ComparePages on small made-up pages in a temporary project folder and checks what it leaves
// behind. AddPage writes a TIFF and appends its path to the job; Run hands the job, a recording
// progress and the services to the engine; the tests then read back project.txt, warnings.txt, the
// regions and the PNGs. The services let a test set the free disk space, collect messages, or make
// an allocation or a thread start fail. The last test needs no folder: it holds
// ComparePagePairInMemory against ComparePagePair.
RgbImage Plain(int w, int h, unsigned char value = 255)
{
    RgbImage image(w, h, false);
    std::memset(image.GetData(), value, std::size_t(w) * h * 3);
    return image;
}

class ComparisonRunTest : public testing::Test {
protected:
    // Some tests call this again halfway to start a second run, so it must clear the job, the
    // messages and the progress itself. It removes no files and leaves freeBytes and the
    // allocateMarks and runWorker hooks as they are.
    void SetUp() override
    {
        ResetGlobals();
        AppSettings.baseDir = base.Path();
        projectDir = base / "Report.cmp";
        MakeFolders(projectDir + "/1");
        MakeFolders(projectDir + "/2");
        ProjectMap.clear();
        ProjectMap["Other.cmp"] = base / "Other.cmp";
        // Two projects are listed, so that a test can tell removing this one from losing the whole
        // list.
        WriteBytes(ProjectListPath(base.Path()),
                   (base / "Other.cmp\r\n" + projectDir + "\r\n").utf8_string());
        services.freeDiskSpace = [this](const wxString&) { return freeBytes; };
        services.showError = [this](const wxString& m) { shown.push_back(m); };
        services.logError = [this](const wxString& m) { logged.push_back(m); };
        job = ComparisonJob();
        shown.clear();
        logged.clear();
        progress = RecordingProgress();
        job.projectDir = projectDir;
        job.threshold = 45;
        job.reduceErrors = false;
    }
    void TearDown() override { ResetGlobals(); }

    // Writes page image `index` (0-based) of set 1 or 2 as a TIFF.
    wxString AddPage(int set, int index, const RgbImage& image)
    {
        // File names count from 1: index 0 becomes 0__Page_1.tif. Pages are compared in the order
        // of these calls, since each path goes to the end of its list.
        const wxString path = projectDir + wxString::Format("/%d/0__Page_%d.tif", set, index + 1);
        EXPECT_TRUE(SavePageTiff(path, image));
        (set == 1 ? job.firstPageImages : job.secondPageImages).push_back(path);
        return path;
    }
    void AddPages(int count)
    {
        // Only page 2 differs, white in the first set and black in the second; the other pairs are
        // white on both sides.
        for (int i = 0; i < count; ++i) {
            AddPage(1, i, Plain(20, 10));
            AddPage(2, i, Plain(20, 10, i == 1 ? 0 : 255));
        }
    }

    std::vector<wxString> Lines(const wxString& name)
    {
        // The result of Load is ignored, so an empty answer does not prove that the file exists; a
        // test that cares must check that separately.
        TextFile file;
        (void)file.Load(projectDir + "/" + name);
        return file.Lines();
    }

    // True means the run stopped early, through Cancel or an error; false means every page was
    // compared.
    bool Run() { return ComparePages(job, progress, services); }

    TempDir base;
    wxString projectDir;
    ComparisonJob job;
    ComparisonServices services;
    RecordingProgress progress;
    // One tebibyte, far above the limit that the disk test pins down.
    long long freeBytes = 1LL << 40;
    std::vector<wxString> shown, logged;
};

}  // namespace

TEST_F(ComparisonRunTest, ComparesEveryPageAndListsItsThreeFiles)
{
    AddPages(5);
    EXPECT_FALSE(Run());
    EXPECT_FALSE(runCancelled);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(progress.title, "Comparing images...");
    EXPECT_EQ(progress.range, 5);
    EXPECT_EQ(progress.ends, 1);
    const std::vector<wxString> expected = {"File 1 of 5", "File 2 of 5", "File 3 of 5",
                                            "File 4 of 5", "File 5 of 5"};
    EXPECT_EQ(progress.messages, expected);
    EXPECT_EQ(currentProgress, nullptr);

    const std::vector<wxString> lines = Lines("project.txt");
    // Three lines a page: the difference image, then the first and the second page. Page 2
    // therefore starts at lines[3]. The assertion stops the test before the indexing below could
    // run past the end.
    ASSERT_EQ(lines.size(), 15u);
    // Page 2 is black against white: every pixel red.
    EXPECT_EQ(lines[3], projectDir + "/100.00-DIFF 0__Page_2---0__Page_2.png");
    EXPECT_EQ(lines[0], projectDir + "/00.00-DIFF 0__Page_1---0__Page_1.png");
    EXPECT_EQ(lines[1], projectDir + "/1/0__Page_1.png");
    EXPECT_EQ(lines[2], projectDir + "/2/0__Page_1.png");
    for (const wxString& line : lines)
        EXPECT_TRUE(wxFileExists(line)) << line;
    // The TIFFs stay beside their PNG copies, and no warnings were written.
    EXPECT_TRUE(wxFileExists(projectDir + "/1/0__Page_1.tif"));
    EXPECT_FALSE(wxFileExists(projectDir + "/warnings.txt"));

    const RgbImage diff = LoadPngImage(lines[3]);
    ASSERT_TRUE(diff.IsOk());
    EXPECT_EQ(diff.GetRed(3, 3), 255);
    EXPECT_EQ(diff.GetGreen(3, 3), 0);

    // Every listed page has its regions: page 2 one region of the whole
    // image, the others none.
    const auto regions = ReadRegionsFile(projectDir);
    ASSERT_EQ(regions.size(), 5u);
    // Steps from one difference image to the next; its file name without the folder is the key
    // into the regions, and i == 3 is page 2.
    for (size_t i = 0; i < lines.size(); i += 3) {
        const PageRegions& page = regions.at(lines[i].AfterLast('/'));
        EXPECT_TRUE(RegionsMatchImage(page, lines[i]));
        EXPECT_EQ(page.regions.size(), i == 3 ? 1u : 0u);
    }
    // The region spans the whole 20 x 10 page, and its last value is the 20 * 10 = 200 red pixels.
    EXPECT_EQ(regions.at(lines[3].AfterLast('/')).regions[0], (ChangedRegion{0, 0, 20, 10, 200}));
}

TEST_F(ComparisonRunTest, NamesTheDifferenceImageAfterTheShareOfRedPixels)
{
    // 12,345 of 1,000,000 pixels differ: 1.2345 percent.
    RgbImage second = Plain(1000, 1000);
    // Blackens twelve full rows and the first 345 pixels of the thirteenth.
    for (int k = 0; k < 12345; ++k)
        second.SetRGB(k % 1000, k / 1000, 0, 0, 0);
    AddPage(1, 0, Plain(1000, 1000));
    AddPage(2, 0, second);
    EXPECT_FALSE(Run());
    const std::vector<wxString> lines = Lines("project.txt");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], projectDir + "/01.23-DIFF 0__Page_1---0__Page_1.png");
}

TEST_F(ComparisonRunTest, DifferentSizesArePaddedAndWarned)
{
    // Neither page is the larger one both ways, so the common size 100 x 60 takes its width from
    // one and its height from the other. The saved page copies have that size too, not just the
    // difference image.
    AddPage(1, 0, Plain(100, 50));
    AddPage(2, 0, Plain(90, 60));
    EXPECT_FALSE(Run());
    const std::vector<wxString> lines = Lines("project.txt");
    ASSERT_EQ(lines.size(), 3u);
    for (const wxString& path : lines) {
        const RgbImage image = LoadPngImage(path);
        EXPECT_EQ(image.GetSize(), IntSize(100, 60)) << path;
    }
    const std::vector<wxString> warnings = Lines("warnings.txt");
    // A warning takes two lines: the path of the difference image, then the text.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], lines[0]);
    EXPECT_EQ(warnings[1], "Files are not the same size!");
}

TEST_F(ComparisonRunTest, UnusablePageListsRemoveTheProject)
{
    struct Case {
        const char* what;
        int first, second;
    };
    for (const Case c : {Case{"both empty", 0, 0}, Case{"6 against 5", 6, 5}}) {
        SCOPED_TRACE(c.what);
        // The run of the previous case deleted the project folder and its entry in the list, so
        // both are made anew.
        SetUp();
        for (int i = 0; i < c.first; ++i)
            AddPage(1, i, Plain(4, 4));
        for (int i = 0; i < c.second; ++i)
            AddPage(2, i, Plain(4, 4));
        EXPECT_TRUE(Run());
        EXPECT_TRUE(runCancelled);
        EXPECT_EQ(shown, std::vector<wxString>{"There was an error converting some pdf to tiff!"});
        // The lists are checked before the progress begins.
        EXPECT_EQ(progress.begins, 0);
        EXPECT_FALSE(wxDirExists(projectDir));
        const std::string list = ReadBytes(ProjectListPath(base.Path()));
        EXPECT_EQ(list.find("Report.cmp"), std::string::npos) << list;
        EXPECT_NE(list.find("Other.cmp"), std::string::npos) << list;
    }
}

TEST_F(ComparisonRunTest, StopsBeforeAPageWhenTheDiskIsAlmostFull)
{
    AddPages(2);
    // One byte below the limit stops the run; exactly 10,000,000, further down, lets it go on.
    freeBytes = 9999999;
    EXPECT_TRUE(Run());
    EXPECT_EQ(shown, std::vector<wxString>{"Disk is almost full! Cancelling."});
    EXPECT_TRUE(Lines("project.txt").empty());
    // The list file is created before the first page is checked, so it exists but is empty.
    EXPECT_TRUE(wxFileExists(projectDir + "/project.txt"));
    EXPECT_EQ(progress.ends, 1);

    // Without a fresh job, AddPages would append to the old lists and the run would have four
    // pages.
    SetUp();
    AddPages(2);
    freeBytes = 10000000;
    EXPECT_FALSE(Run());
    EXPECT_EQ(Lines("project.txt").size(), 6u);
}

TEST_F(ComparisonRunTest, CancelBeforeThePageOnShow)
{
    AddPages(5);
    progress.cancelAtValue = 2;  // "File 3 of 5"
    EXPECT_TRUE(Run());
    EXPECT_TRUE(runCancelled);
    EXPECT_EQ(progress.messages.back(), "File 3 of 5");
    EXPECT_EQ(progress.ends, 1);
    // Pages 1 and 2 were finished and stay listed, three lines each; page 3 was announced but not
    // begun, so it has no PNG copy.
    EXPECT_EQ(Lines("project.txt").size(), 6u);
    EXPECT_FALSE(wxFileExists(projectDir + "/1/0__Page_3.png"));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ComparisonRunTest, AWorkerOutOfMemoryEndsTheRunWithoutWritingThePage)
{
    AddPages(3);
    int allocations = 0;
    services.allocateMarks = [&allocations](std::size_t bytes) -> std::unique_ptr<std::uint8_t[]> {
        // Each page takes two arrays, so page 1 gets both and the third request fails.
        if (++allocations > 2)  // the second page's first array
            throw std::bad_alloc();
        return std::make_unique<std::uint8_t[]>(bytes);
    };
    EXPECT_TRUE(Run());
    // The text of bad_alloc differs between standard libraries, so it is asked for rather than
    // spelled out.
    EXPECT_EQ(shown, std::vector<wxString>{std::bad_alloc().what()});
    EXPECT_EQ(Lines("project.txt").size(), 3u);
    EXPECT_EQ(progress.messages.size(), 2u);
    EXPECT_FALSE(wxFileExists(projectDir + "/1/0__Page_2.png"));
}

TEST_F(ComparisonRunTest, AWorkerThatCannotStartEndsTheRun)
{
    AddPages(3);
    int runs = 0;
    services.runWorker = [&runs](WaitableThread& worker, ProgressReporter* p) {
        // The first page gets a real worker; for the second, a default WorkerRun reports a thread
        // that did not start.
        if (++runs == 2)
            return WorkerRun{};
        return RunWorker(worker, p);
    };
    EXPECT_TRUE(Run());
    EXPECT_EQ(logged, std::vector<wxString>{"Cant create thread!"});
    EXPECT_EQ(Lines("project.txt").size(), 3u);
    // No black difference image of the failed page.
    wxArrayString pngs;
    // With wxDIR_FILES alone the search does not enter the subfolders 1 and 2. The one match is
    // page 1's difference image.
    wxDir::GetAllFiles(projectDir, &pngs, "*DIFF*.png", wxDIR_FILES);
    EXPECT_EQ(pngs.size(), 1u);
}

TEST_F(ComparisonRunTest, APageWhoseImagesCannotBeSavedIsNotListed)
{
    AddPages(3);
    // A folder in the way of the second page's first PNG copy.
    MakeFolders(projectDir + "/1/0__Page_2.png");
    EXPECT_TRUE(Run());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].Find("0__Page_2.png"), wxNOT_FOUND);
    // Page 1 stays listed; page 2 failed to save and page 3 was not reached.
    EXPECT_EQ(Lines("project.txt").size(), 3u);
    EXPECT_EQ(progress.ends, 1);
}

TEST_F(ComparisonRunTest, UnreadablePageImages)
{
    // One unreadable side: compared against black of the other's size.
    AddPage(1, 0, Plain(8, 6));
    job.secondPageImages.push_back(projectDir + "/2/missing.tif");
    EXPECT_FALSE(Run());
    std::vector<wxString> lines = Lines("project.txt");
    ASSERT_EQ(lines.size(), 3u);
    // White against black differs in all 48 of 8 x 6 pixels, hence 100.00.
    EXPECT_EQ(lines[0], projectDir + "/100.00-DIFF 0__Page_1---missing.png");
    EXPECT_EQ(Lines("warnings.txt").size(), 2u);

    // Both unreadable: nothing to save (the share would be 0 of 0, "00.00");
    // the run ends instead of listing missing files.
    SetUp();
    // The first run left three lines here; without this, the check for an empty list at the end
    // could see them.
    wxRemoveFile(projectDir + "/project.txt");
    job.firstPageImages.push_back(projectDir + "/1/gone.tif");
    job.secondPageImages.push_back(projectDir + "/2/gone.tif");
    EXPECT_TRUE(Run());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].Find("00.00-DIFF gone---gone.png"), wxNOT_FOUND);
    EXPECT_TRUE(Lines("project.txt").empty());
}

// The per-pair step in memory against the worker's, on one set of reused
// buffers: a pair proved the same (the second page a copy of the first) and
// pairs that differ, with masks, odd thresholds and a page of another
// size between larger ones, give the same count, percentage, warning,
// regions and difference image, resolution included.
TEST(ComparePagePairInMemory, GivesTheWorkersResultsForProvedAndComparedPairs)
{
    // Draws dark 3 x 2 marks on white. The seed shifts them sideways: seed 1 starts at column 4
    // and seed 2 at column 5, so the first mark covers columns 4 to 6 or 5 to 7 and differs at 4
    // and 7.
    auto page = [](int w, int h, int dpi, int seed) {
        RgbImage image = Plain(w, h);
        for (int y = 2; y < h - 2; y += 5)
            for (int x = 3 + seed % 4; x < w - 3; x += 7)
                image.SetRGB(IntRect(x, y, 3, 2), 20, 20, 20);
        image.resolution = {dpi, dpi, ResolutionUnit::Inches};
        return image;
    };
    const std::vector<PageMask> masks = {{kEveryPage, 0, 0, 20, 10}};
    // Kept outside the loop on purpose: after 160 x 90 comes 40 x 30, and anything left over from
    // the larger page would show up as a wrong result.
    RgbImage diff;
    MarkScratch scratch;
    SilentProgress progress;
    struct Case {
        int width, height, dpi;
        bool same;  // the second page is a copy of the first
        int threshold;
        bool reduce;
        int secondWidth;
    };
    // Negative thresholds matter for copied pages: by the rule in RunModel a difference of 0
    // exceeds -1, so equal dark pixels still count and "same" need not mean a count of zero. 300
    // is above the largest possible difference of 255.
    const Case cases[] = {
        {160, 90, 72, true, 45, true, 160},    {160, 90, 72, true, -1, false, 160},
        {40, 30, 150, true, 0, false, 40},     {120, 60, 0, false, 45, true, 120},
        {200, 100, 72, false, -3, false, 200}, {50, 40, 72, false, 45, true, 64},
        {160, 90, 72, true, 300, false, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.same ? " same" : "")
                                        << " threshold " << c.threshold);
        const RgbImage first = page(c.width, c.height, c.dpi, 1);
        const RgbImage second = c.same ? first : page(c.secondWidth, c.height, c.dpi, 2);
        RgbImage a1 = first.Copy(), b1 = second.Copy(), d1;
        const PagePairResult worker =
            ComparePagePair(d1, a1, b1, c.threshold, c.reduce, {}, progress, masks);
        RgbImage a2 = first.Copy();
        RgbImage b2 = c.same ? a2 : second.Copy();
        // For a copied page the very same object is passed as both pages, and b2 stays unused.
        const PagePairResult here = ComparePagePairInMemory(diff, a2, c.same ? a2 : b2, c.same,
                                                            c.threshold, c.reduce, masks, scratch);
        ASSERT_TRUE(worker.started && here.started);
        EXPECT_EQ(here.diffCount, worker.diffCount);
        EXPECT_EQ(here.percent, worker.percent);
        EXPECT_EQ(here.warning, worker.warning);
        EXPECT_EQ(here.error, worker.error);
        EXPECT_EQ(FormatRegionsLine(here.regions), FormatRegionsLine(worker.regions));
        EXPECT_EQ(diff.resolution, d1.resolution);
        // Equal sizes must be certain before memcmp, which reads d1.ByteCount() bytes from both
        // images.
        ASSERT_EQ(diff.GetSize(), d1.GetSize());
        EXPECT_EQ(std::memcmp(diff.GetData(), d1.GetData(), d1.ByteCount()), 0);
        // The first page is compared as well, because padding changes it when the widths differ,
        // as with 50 against 64.
        EXPECT_EQ(std::memcmp(a2.GetData(), a1.GetData(), a1.ByteCount()), 0);
    }
}
