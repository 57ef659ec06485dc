// The viewer's mask editing without a window, and the geometry that puts
// masks on the panes and the pointer on image pixels.
#include <gtest/gtest.h>

#include "projects/MasksFile.h"
#include "projects/RegionsFile.h"
#include "support/TestSupport.h"
#include "viewer/MaskEditor.h"
#include "viewer/ZoomRegion.h"

TEST(MaskEditor, AddsSelectsHitsAndDeletesMasksAndKnowsWhatIsNotApplied)
{
    TempDir project;
    ASSERT_TRUE(WriteProjectMasks(project.Path(), {{kEveryPage, 0, 0, 10, 10}}));
    MaskEditor editor;
    EXPECT_TRUE(editor.Load(project.Path()).empty());
    EXPECT_FALSE(editor.Changed());

    // A mask on page 2 over the one of every page: it is hit first there,
    // and page 1 knows only the mask of every page.
    editor.Add({2, 5, 5, 20, 20});
    EXPECT_TRUE(editor.Changed());
    EXPECT_EQ(editor.Selected(), 1);
    EXPECT_EQ(editor.OnPage(1), std::vector<int>{0});
    EXPECT_EQ(editor.OnPage(2), (std::vector<int>{0, 1}));
    // At 144 dpi a point is two pixels.
    EXPECT_EQ(editor.HitTest(2, 12, 12, 144, 100, 100), 1);
    EXPECT_EQ(editor.HitTest(1, 12, 12, 144, 100, 100), 0);
    EXPECT_EQ(editor.HitTest(2, 20, 20, 72, 100, 100), -1);
    EXPECT_EQ(editor.HitTest(2, 15, 15, 72, 100, 100), 1);
    int selected = -2;
    EXPECT_EQ(editor.AreasOnPage(2, 144, 100, 100, selected),
              (std::vector<MaskArea>{{0, 0, 20, 20}, {10, 10, 40, 40}}));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(editor.AreasOnPage(1, 72, 100, 100, selected),
              (std::vector<MaskArea>{{0, 0, 10, 10}}));
    EXPECT_EQ(selected, -1);

    editor.Select(0);
    EXPECT_TRUE(editor.DeleteSelected());
    EXPECT_EQ(editor.Selected(), -1);
    EXPECT_FALSE(editor.DeleteSelected());
    EXPECT_EQ(editor.Masks(), (std::vector<PageMask>{{2, 5, 5, 20, 20}}));
    editor.MarkApplied();
    EXPECT_FALSE(editor.Changed());
    editor.Select(7);
    EXPECT_EQ(editor.Selected(), -1);

    // A masks file that cannot be used shows no mask and says why.
    WriteBytes(project / kMasksFileName, "1 0 0 10 10\nfooter\n");
    EXPECT_NE(editor.Load(project.Path()).Find("line 2"), wxNOT_FOUND);
    EXPECT_TRUE(editor.Masks().empty());
}

TEST(MaskEditor, TheProjectsLastSettingsComeFromItsRegionsFile)
{
    TempDir project;
    int threshold = 45;
    bool reduceErrors = true;
    EXPECT_FALSE(LastComparisonSettings(project.Path(), threshold, reduceErrors));
    EXPECT_EQ(threshold, 45);
    WriteBytes(project / "a.png", std::string(10, 'x'));
    PageRegions page;
    page.diffName = "a.png";
    page.width = 10;
    page.height = 10;
    page.threshold = 12;
    page.reduceErrors = 0;
    page.resolution = 72;
    ASSERT_TRUE(WriteRegionsFile(project.Path(), {page}));
    EXPECT_TRUE(LastComparisonSettings(project.Path(), threshold, reduceErrors));
    EXPECT_EQ(threshold, 12);
    EXPECT_FALSE(reduceErrors);
}

TEST(MaskGeometry, ImagePixelsAndPaneRectanglesMeetOnEveryPlacement)
{
    // The source part is shown twice as large, starting at pane (5, 7), and
    // three times smaller.
    Placement grow{true, IntRect(10, 20, 50, 40), IntRect(5, 7, 100, 80)};
    EXPECT_EQ(PaneRectOf(grow, 10, 20, 11, 21), IntRect(5, 7, 2, 2));
    EXPECT_EQ(PaneRectOf(grow, 30, 30, 40, 45), IntRect(45, 27, 20, 30));
    IntPoint pixel;
    ASSERT_TRUE(ImagePixelAt(grow, 45, 27, pixel));
    EXPECT_EQ(pixel, IntPoint(30, 30));
    ASSERT_TRUE(ImagePixelAt(grow, 46, 28, pixel));
    EXPECT_EQ(pixel, IntPoint(30, 30));
    // Outside the picture the pixel stays on its edge.
    ASSERT_TRUE(ImagePixelAt(grow, -50, 500, pixel));
    EXPECT_EQ(pixel, IntPoint(10, 59));

    Placement shrink{true, IntRect(0, 0, 300, 300), IntRect(0, 0, 100, 100)};
    // Even one pixel shows as one.
    EXPECT_EQ(PaneRectOf(shrink, 150, 150, 151, 151), IntRect(50, 50, 1, 1));
    ASSERT_TRUE(ImagePixelAt(shrink, 50, 50, pixel));
    EXPECT_EQ(pixel, IntPoint(150, 150));

    EXPECT_TRUE(PaneRectOf(Placement{}, 0, 0, 1, 1).IsEmpty());
    EXPECT_FALSE(ImagePixelAt(Placement{}, 0, 0, pixel));
}
