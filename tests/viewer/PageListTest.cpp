// The viewer's page list on projects written to disk.
#include <algorithm>
#include <climits>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "ViewerFixture.h"
#include "engine/ChangedRegions.h"
#include "projects/Project.h"
#include "settings/AppState.h"
#include "support/TestSupport.h"
#include "report/ProjectReport.h"
#include "viewer/PageChanges.h"
#include "viewer/PageList.h"

namespace {

class PageListTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        AppSettings.baseDir = temp.Path();  // marks are written only there
    }
    void TearDown() override { ResetGlobals(); }
    // A folder name with a blank and a non-ASCII letter, as users name them.
    wxString ProjectDir() const
    {
        return temp / wxString::FromUTF8("Bericht \xC3\xA9t\xC3\xA9.cmp");
    }

    TempDir temp;
};

std::vector<wxString> PercentsOf(const PageList& list)
{
    std::vector<wxString> texts;
    for (const PageResult& page : list.Pages())
        texts.push_back(PageList::PercentText(page.diffPath));
    return texts;
}

}  // namespace

TEST_F(PageListTest, SortsByDifferenceNameDescending)
{
    const FixtureProject project = WriteFixtureProject(ProjectDir(), {{11.0, 0, 1, 0, 1},
                                                                      {100.0, 0, 2, 0, 2},
                                                                      {10.99, 0, 3, 0, 3},
                                                                      {0.0, 0, 4, 0, 4},
                                                                      {99.99, 0, 5, 0, 5}});
    PageList list;
    ASSERT_TRUE(list.Load(project.dir));
    // By character code: "100.00" sorts after "11.00" and before "10.99".
    EXPECT_EQ(PercentsOf(list),
              (std::vector<wxString>{"99.99", "11.00", "100.0", "10.99", "00.00"}));
    EXPECT_EQ(list.Pages()[2].firstPath, project.pages[1].firstPath);
    // Each page keeps the number of its group in "project.txt".
    std::vector<int> pairs;
    for (const PageResult& page : list.Pages())
        pairs.push_back(page.pairNumber);
    EXPECT_EQ(pairs, (std::vector<int>{5, 1, 2, 3, 4}));
    EXPECT_EQ(list.IndexOfPair(5), 0u);
    EXPECT_EQ(list.IndexOfPair(3), 3u);
    EXPECT_FALSE(list.IndexOfPair(6).has_value());
    EXPECT_EQ(list.Current(), 0u);
    EXPECT_EQ(currentProjectDir, project.dir);
    EXPECT_EQ(list.ProjectDir(), project.dir);
}

TEST_F(PageListTest, ColumnTextsLabelsAndButtonState)
{
    FixturePage pageZero{5.0, 1, 0, 2, 0};  // page images of page 0
    FixturePage pageThree{4.0, 0, 3, 0, 3, "Files are not the same size!"};
    FixturePage onlySecond{3.0, 0, 4, 0, 4};
    onlySecond.listFirstPdf = false;
    FixturePage onlyFirst{2.0, 0, 5, 0, 5};
    onlyFirst.listSecondPdf = false;
    const FixtureProject project =
        WriteFixtureProject(ProjectDir(), {pageZero, pageThree, onlySecond, onlyFirst});
    PageList list;
    ASSERT_TRUE(list.Load(project.dir));
    ASSERT_EQ(list.Count(), 4u);
    const auto& pages = list.Pages();

    // Page 0: the PDF name alone in the list, " -page 0" in the label.
    EXPECT_EQ(list.PageColumnText(pages[0].firstPath), "first 1.pdf");
    EXPECT_EQ(list.PageColumnText(pages[0].secondPath), "second & co 2.pdf");
    PageInfo info = list.InfoOf(0);
    EXPECT_EQ(info.leftLabel, project.FirstPdf(1) + " -page 0");
    EXPECT_EQ(info.rightLabel, project.SecondPdf(2) + " -page 0");
    EXPECT_TRUE(info.openEnabled);

    EXPECT_EQ(list.PageColumnText(pages[1].firstPath), "first 0.pdf -page 3");
    EXPECT_EQ(list.WarningText(pages[1].diffPath), "Files are not the same size!");
    EXPECT_EQ(list.WarningText(pages[0].diffPath), "");

    // Only the second page image listed: no left label, button enabled.
    EXPECT_EQ(list.PageColumnText(pages[2].firstPath), "");
    info = list.InfoOf(2);
    EXPECT_EQ(info.firstPdf, "");
    EXPECT_EQ(info.leftLabel, "");
    EXPECT_EQ(info.secondPdf, project.SecondPdf(0));
    EXPECT_EQ(info.rightLabel, project.SecondPdf(0) + " -page 4");
    EXPECT_TRUE(info.openEnabled);

    // Only the first listed: no right label, button disabled.
    info = list.InfoOf(3);
    EXPECT_EQ(info.leftLabel, project.FirstPdf(0) + " -page 5");
    EXPECT_EQ(info.rightLabel, "");
    EXPECT_FALSE(info.openEnabled);
    EXPECT_TRUE(list.HasPdfPaths());
}

TEST_F(PageListTest, PairFilesKeepLastPairAndIgnoreAnUnpairedLine)
{
    const FixtureProject project = WriteFixtureProject(ProjectDir(), {{1.0}});
    const wxString diff = project.pages[0].diffPath;
    WriteLines(project.dir + "/warnings.txt", {diff, "old", diff, "new", diff});
    wxRemoveFile(project.dir + "/PdfPaths.txt");
    PageList list;
    ASSERT_TRUE(list.Load(project.dir));
    EXPECT_EQ(list.WarningText(diff), "new");
    // No "PdfPaths.txt": empty texts, button off, not an error.
    EXPECT_FALSE(list.HasPdfPaths());
    EXPECT_EQ(list.PageColumnText(project.pages[0].firstPath), "");
    EXPECT_FALSE(list.InfoOf(0).openEnabled);
}

TEST_F(PageListTest, RefusesProjectsItCannotShow)
{
    const FixtureProject project = WriteFixtureProject(
        ProjectDir(), {{3.0, 0, 1, 0, 1}, {2.0, 0, 2, 0, 2}, {1.0, 0, 3, 0, 3}});
    PageList list;
    ASSERT_TRUE(list.Load(project.dir));

    // A group naming a missing file: refused, and nothing is left listed.
    wxRemoveFile(project.pages[1].secondPath);
    EXPECT_FALSE(list.Load(project.dir));
    EXPECT_EQ(list.Count(), 0u);

    // An incomplete last group is ignored: 7 lines give 2 pages.
    const FixtureProject second =
        WriteFixtureProject(temp / "Second.cmp", {{3.0, 0, 1, 0, 1}, {2.0, 0, 2, 0, 2}});
    std::vector<wxString> lines;
    for (const PageResult& p : second.pages)
        lines.insert(lines.end(), {p.diffPath, p.firstPath, p.secondPath});
    lines.push_back(second.pages[0].diffPath);
    WriteLines(second.dir + "/project.txt", lines);
    ASSERT_TRUE(list.Load(second.dir));
    EXPECT_EQ(list.Count(), 2u);

    // No page at all, or no "project.txt".
    WriteLines(second.dir + "/project.txt", {});
    EXPECT_FALSE(list.Load(second.dir));
    wxRemoveFile(second.dir + "/project.txt");
    EXPECT_FALSE(list.Load(second.dir));
    EXPECT_FALSE(list.Load(temp / "missing.cmp"));
}

TEST(PageNumber, ReadsTheNumberAfterPage)
{
    const struct {
        const char* path;
        long page;
    } cases[] = {
        {"/p/x.cmp/1/0__Page_3.png", 3},
        {"/p/x.cmp/2/9__Page_12.png", 12},
        {"/p/x.cmp/1/0__Page_0.png", 0},
        {"/p/x_Page_9/1/0__Page_2.png", 2},  // folders do not count
        {"/p/0__Page_3_Page_5.png", 3},      // the first occurrence
        {"/p/0__Page_-4.png", -4},
        {"/p/0__Page_ 7x.png", 7},
        {"/p/0__Page_abc.png", 0},
        {"/p/no page here.png", 0},
        {"/p/0__Page_99999999999999999999.png", LONG_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageList::PageNumberOf(c.path), c.page) << c.path;
}

TEST(Navigation, FollowsTheCurrentPage)
{
    TempDir temp;
    const FixtureProject project =
        WriteFixtureProject(temp / "p.cmp", {{5.0, 0, 1}, {4.0, 0, 2}, {3.0, 0, 3}});
    PageList list;
    ASSERT_TRUE(list.Load(project.dir));
    EXPECT_EQ(list.UpdateNavigation(), (NavigationState{false, true}));
    EXPECT_EQ(list.GoPrevious(), PageList::Step::None);
    EXPECT_EQ(list.GoNext(), PageList::Step::Moved);
    EXPECT_EQ(list.UpdateNavigation(), (NavigationState{true, true}));
    EXPECT_EQ(list.GoNext(), PageList::Step::Moved);
    EXPECT_EQ(list.UpdateNavigation(), (NavigationState{true, false}));
    EXPECT_EQ(list.GoNext(), PageList::Step::EndReached);
    EXPECT_EQ(list.Current(), 2u);
    EXPECT_EQ(list.GoPrevious(), PageList::Step::Moved);
    EXPECT_EQ(list.Current(), 1u);
    // Past the last page: brought back onto it.
    list.SetCurrent(7);
    EXPECT_EQ(list.UpdateNavigation(), (NavigationState{true, false}));
    EXPECT_EQ(list.Current(), 2u);

    // A single page: both off, and "Next" reaches the end at once.
    const FixtureProject single = WriteFixtureProject(temp / "s.cmp", {{1.0}});
    ASSERT_TRUE(list.Load(single.dir));
    EXPECT_EQ(list.UpdateNavigation(), (NavigationState{false, false}));
    EXPECT_EQ(list.GoNext(), PageList::Step::EndReached);

    // No pages (a failed load): nothing to step to.
    EXPECT_FALSE(list.Load(temp / "none.cmp"));
    EXPECT_EQ(list.UpdateNavigation(), (NavigationState{false, false}));
    EXPECT_EQ(list.GoNext(), PageList::Step::None);
}

TEST(PageImages, LoadsTheThreeImagesAndLeavesUndecodableOnesEmpty)
{
    TempDir temp;
    const FixtureProject project = WriteFixtureProject(temp / "p.cmp", {{1.0}}, 30, 40);
    ShownImages images;
    LoadPageImages(project.pages[0], images);
    ASSERT_TRUE(images.diff.IsOk());
    EXPECT_EQ(images.first.GetSize(), IntSize(30, 40));
    EXPECT_EQ(images.second.GetRed(0, 0), kSecondPageColour.Red());

    WriteBytes(project.pages[0].firstPath, "not a png");
    LoadPageImages(project.pages[0], images);
    EXPECT_FALSE(images.first.IsOk());
    EXPECT_TRUE(images.second.IsOk());
}

// Empty PDF path lines, as an aligned project writes them for its blank
// pages and as a damaged one may hold them anywhere: no label, no column
// text, and the button only for a side that has a document.
TEST_F(PageListTest, EmptyPdfPathLinesMarkBlankSidesAndNothingElse)
{
    const FixtureProject project =
        WriteFixtureProject(ProjectDir(), {{30.0, 0, 1}, {20.0, 0, 2}, {10.0, 0, 3}, {5.0, 0, 4}});
    const PageResult& onlyFirst = project.pages[0];
    const PageResult& onlySecond = project.pages[1];
    const PageResult& neither = project.pages[2];
    const PageResult& both = project.pages[3];
    const wxString pdf = project.FirstPdf(0), otherPdf = project.SecondPdf(0);
    WriteLines(project.dir + "/PdfPaths.txt",
               {pdf, onlyFirst.firstPath, "", onlyFirst.secondPath, "", onlySecond.firstPath,
                otherPdf, onlySecond.secondPath, "", neither.firstPath, "", neither.secondPath, pdf,
                both.firstPath, otherPdf, both.secondPath});
    PageList list;
    ASSERT_TRUE(list.Load(project.dir));
    EXPECT_FALSE(list.Aligned());

    const struct {
        const PageResult* page;
        OnlyIn onlyIn;
        bool open;
        wxString warning;
    } cases[] = {
        {&onlyFirst, OnlyIn::First, true, "Page only in the first documents"},
        {&onlySecond, OnlyIn::Second, true, "Page only in the second documents"},
        {&neither, OnlyIn::Both, false, ""},
        {&both, OnlyIn::Both, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PageList::PercentText(c.page->diffPath).utf8_string());
        const auto at =
            std::find_if(list.Pages().begin(), list.Pages().end(),
                         [&](const PageResult& p) { return p.diffPath == c.page->diffPath; });
        ASSERT_NE(at, list.Pages().end());
        EXPECT_EQ(list.OnlyInOf(*at), c.onlyIn);
        EXPECT_EQ(list.WarningText(at->diffPath), c.warning);
        const PageInfo info = list.InfoOf(size_t(at - list.Pages().begin()));
        EXPECT_EQ(info.openEnabled, c.open);
        EXPECT_EQ(info.leftLabel.empty(), info.firstPdf.empty());
        EXPECT_EQ(info.rightLabel.empty(), info.secondPdf.empty());
        EXPECT_EQ(list.PageColumnText(at->firstPath).empty(), info.firstPdf.empty());
        EXPECT_EQ(list.PageColumnText(at->secondPath).empty(), info.secondPdf.empty());
    }
}

TEST_F(PageListTest, ReviewMarksNameThePairAndNextUnreviewedSkipsMarkedAndUnchangedPages)
{
    // In "project.txt" order 10, 30, 0, 20 and 5 percent; listed 30, 20,
    // 10, 05, 00, so the pairs in list order are 2, 4, 1, 5, 3.
    const FixtureProject project = WriteFixtureProject(
        ProjectDir(), {{10.0, 0, 1}, {30.0, 0, 2}, {0.0, 0, 3}, {20.0, 0, 4}, {5.0, 0, 5}});
    PageList list;
    ASSERT_TRUE(list.Load(project.dir));
    std::vector<int> pairs;
    for (const PageResult& page : list.Pages())
        pairs.push_back(page.pairNumber);
    EXPECT_EQ(pairs, (std::vector<int>{2, 4, 1, 5, 3}));
    // The fixture's difference images carry no red pixel: only the names
    // above "00.00" count.
    const PageList::RedPixelQuery noRed;
    EXPECT_EQ(list.UnreviewedCount(noRed), 4u);

    // Marked: the 20 and the 5 percent pages, in the file by pair number.
    ASSERT_TRUE(list.SetReviewed(1, true, {{0, 0, 2, 2, 4}}));
    ASSERT_TRUE(list.SetReviewed(3, true, {}));
    EXPECT_EQ(ReadBytes(project.dir + "/reviewed.txt"), "4 4 1 0 0 2 2 4\r\n5 0 0\r\n");
    EXPECT_EQ(list.ReviewedText(1), "yes");
    EXPECT_EQ(list.ReviewedText(0), "");
    EXPECT_EQ(list.UnreviewedCount(noRed), 2u);

    // From each page: the next unmarked one with differences; the page at
    // 0 percent never needs a review.
    const std::vector<std::pair<unsigned, std::optional<size_t>>> walks = {
        {0, 2}, {1, 2}, {2, std::nullopt}, {4, std::nullopt}};
    for (const auto& [from, next] : walks) {
        list.SetCurrent(from);
        EXPECT_EQ(list.NextUnreviewed(noRed), next) << from;
    }

    // The project read again has the same marks; a cleared mark is gone
    // from the file and the page needs its review again.
    PageList again;
    ASSERT_TRUE(again.Load(project.dir));
    EXPECT_TRUE(again.IsReviewed(1) && again.IsReviewed(3) && !again.IsReviewed(0));
    ASSERT_TRUE(again.SetReviewed(1, false, {}));
    EXPECT_EQ(ReadBytes(project.dir + "/reviewed.txt"), "5 0 0\r\n");
    again.SetCurrent(0);
    EXPECT_EQ(again.NextUnreviewed(noRed), std::optional<size_t>(1));

    // A mark that cannot be saved is not taken.
    ASSERT_TRUE(wxRemoveFile(project.dir + "/reviewed.txt"));
    ASSERT_TRUE(wxMkdir(project.dir + "/reviewed.txt"));
    EXPECT_FALSE(again.SetReviewed(0, true, {}));
    EXPECT_FALSE(again.IsReviewed(0));
}

// A page whose share of red pixels rounds to "00.00" still has red pixels:
// it needs a review and "Next unreviewed" visits it, as "Next change" does.
TEST_F(PageListTest, PageNamedZeroWithRedPixelsNeedsAReview)
{
    // Listed 20, 00.00 (red), 00.00 (clean): pairs 1, 3, 2 (equal
    // percentages list in descending order of the rest of the name).
    const FixtureProject project =
        WriteFixtureProject(ProjectDir(), {{20.0, 0, 1}, {0.0, 0, 2}, {0.0, 0, 3}});
    // One red pixel of 19200 is 0.005 percent, named "00.00".
    WriteDiffWithMarks(project.pages[2].diffPath, 120, 160, {IntRect(10, 10, 1, 1)});
    WriteDiffWithMarks(project.pages[1].diffPath, 120, 160, {});
    PageList list;
    ASSERT_TRUE(list.Load(project.dir));
    ASSERT_EQ(list.Pages()[1].pairNumber, 3);
    PageChanges changes;
    changes.Load(project.dir, list.Pages());
    const PageList::RedPixelQuery hasRed = [&](size_t i) {
        return !changes.RegionsOf(i).regions.empty();
    };
    EXPECT_EQ(list.UnreviewedCount(hasRed), 2u);
    list.SetCurrent(0);
    EXPECT_EQ(list.NextUnreviewed(hasRed), std::optional<size_t>(1));
    EXPECT_EQ(changes.Next(0, 0), (std::optional<PageChanges::Position>{{1, 0}}));
    ASSERT_TRUE(list.SetReviewed(1, true, changes.RegionsOf(1).regions));
    EXPECT_EQ(list.UnreviewedCount(hasRed), 1u);
    EXPECT_EQ(list.NextUnreviewed(hasRed), std::nullopt);

    // The report counts it too.
    ProjectReport report;
    wxString problem;
    ASSERT_TRUE(list.SetReviewed(1, false, {}));
    ASSERT_TRUE(ReadProjectReport("p", project.dir, report, problem)) << problem;
    EXPECT_EQ(report.PagesLeftToReview(), 2u);
}

// With a minimum region size a page needs a review only when one of its
// regions is at least that large: a page named well above "00.00" whose
// regions are all smaller does not, one named "00.00" with a large enough
// region does. The rule is the report's too.
TEST_F(PageListTest, PagesWithOnlyRegionsBelowTheMinimumNeedNoReview)
{
    // Pairs 1: 20 (one block of 12 pixels), 2: 10 (three dots), 3: 00.00
    // (one block of 6 pixels), 4: 00.00 (clean); listed 1, 2, 4, 3 (equal
    // percentages in descending order of the rest of the name).
    const FixtureProject project =
        WriteFixtureProject(ProjectDir(), {{20.0, 0, 1}, {10.0, 0, 2}, {0.0, 0, 3}, {0.0, 0, 4}});
    WriteDiffWithMarks(project.pages[0].diffPath, 120, 160, {IntRect(10, 10, 4, 3)});
    WriteDiffWithMarks(project.pages[1].diffPath, 120, 160,
                       {IntRect(10, 10, 1, 1), IntRect(50, 50, 1, 1), IntRect(90, 90, 1, 1)});
    WriteDiffWithMarks(project.pages[2].diffPath, 120, 160, {IntRect(30, 30, 3, 2)});
    WriteDiffWithMarks(project.pages[3].diffPath, 120, 160, {});
    const Project owner = Project::OpenByLine(AppSettings.baseDir, project.dir);
    ComparisonSettings settings;
    settings.threshold = 45;
    settings.reduceErrors = 0;
    settings.minRegionPixels = 5;
    ASSERT_EQ(owner.WriteSettings(settings), 0);

    PageList list;
    ASSERT_TRUE(list.Load(project.dir));
    EXPECT_EQ(list.MinRegionPixels(), 5);
    PageChanges changes;
    changes.Load(project.dir, list.Pages());
    const PageList::RedPixelQuery counts = [&](size_t i) {
        const PageRegions& page = changes.RegionsOf(i);
        return HasCountingRegion(page.regions, list.MinRegionPixels(), page.resolution);
    };
    std::vector<bool> needs;
    for (size_t i = 0; i < list.Count(); ++i)
        needs.push_back(list.NeedsReview(i, counts));
    ASSERT_EQ(list.Pages()[3].pairNumber, 3);
    EXPECT_EQ(needs, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(list.UnreviewedCount(counts), 2u);
    list.SetCurrent(0);
    EXPECT_EQ(list.NextUnreviewed(counts), std::optional<size_t>(3));
    // Without regions to ask, the names alone decide, as before.
    EXPECT_EQ(list.UnreviewedCount({}), 2u);
    EXPECT_TRUE(list.NeedsReview(1, {}));

    ProjectReport report;
    wxString problem;
    ASSERT_TRUE(ReadProjectReport("p", project.dir, report, problem)) << problem;
    EXPECT_EQ(report.PagesLeftToReview(), 2u);
    EXPECT_EQ(report.PagesWithDifferences(), 2u);
    EXPECT_EQ(report.pages[1].regions.regions.size(), 3u);
    EXPECT_FALSE(report.pages[1].different);

    // Without a minimum every region counts again.
    settings.minRegionPixels = 0;
    ASSERT_EQ(owner.WriteSettings(settings), 0);
    PageList plain;
    ASSERT_TRUE(plain.Load(project.dir));
    changes.Load(project.dir, plain.Pages());
    EXPECT_EQ(plain.UnreviewedCount(
                  [&](size_t i) { return HasCountingRegion(changes.RegionsOf(i).regions, 0, 0); }),
              3u);
}
