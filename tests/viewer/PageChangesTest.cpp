// The changed regions of a project's pages and the walk from change to
// change, on projects written to disk.
#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "ViewerFixture.h"
#include "projects/RegionsFile.h"
#include "settings/AppState.h"
#include "support/TestSupport.h"
#include "viewer/PageChanges.h"

namespace {

using Position = PageChanges::Position;

class PageChangesTest : public testing::Test {
protected:
    // Three pages as the viewer lists them: the first with two changes
    // (the larger one lower on the page), the second with none, the third
    // with one.
    void SetUp() override
    {
        ResetGlobals();
        AppSettings.baseDir = temp.Path();  // the cache is written only there
        project = WriteFixtureProject(temp / "P.cmp", {{30.0, 0, 1}, {20.0, 0, 2}, {10.0, 0, 3}},
                                      120, 160);
        ASSERT_TRUE(list.Load(project.dir));
        WriteDiffWithMarks(list.Pages()[0].diffPath, 120, 160, {{10, 10, 5, 5}, {50, 100, 20, 10}});
        WriteDiffWithMarks(list.Pages()[1].diffPath, 120, 160, {});
        WriteDiffWithMarks(list.Pages()[2].diffPath, 120, 160, {{0, 150, 120, 10}});
    }
    void TearDown() override { ResetGlobals(); }

    TempDir temp;
    FixtureProject project;
    PageList list;
};

}  // namespace

TEST_F(PageChangesTest, WalksLargestFirstAcrossPagesWithChanges)
{
    PageChanges changes;
    changes.Load(project.dir, list.Pages());
    EXPECT_FALSE(changes.IsKnown(0));
    // Not known yet: every later page may have changes.
    EXPECT_TRUE(changes.MayHaveNext(0, -1));

    struct Step {
        Position from;
        int region;
        std::optional<Position> next, previous;
    };
    const Step steps[] = {
        {{0, 0}, -1, Position{0, 0}, std::nullopt},  {{0, 0}, 0, Position{0, 1}, std::nullopt},
        {{0, 0}, 1, Position{2, 0}, Position{0, 0}},  // page 2 has no change
        {{2, 0}, 0, std::nullopt, Position{0, 1}},   {{1, 0}, -1, Position{2, 0}, Position{0, 1}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(changes.Next(s.from.page, s.region), s.next) << s.from.page << " " << s.region;
        EXPECT_EQ(changes.Previous(s.from.page, s.region), s.previous)
            << s.from.page << " " << s.region;
    }
    EXPECT_EQ(changes.RegionsOf(0).regions,
              (std::vector<ChangedRegion>{{50, 100, 20, 10, 200}, {10, 10, 5, 5, 25}}));
    EXPECT_TRUE(changes.RegionsOf(1).regions.empty());
    // Known now, the buttons can tell the ends.
    EXPECT_FALSE(changes.MayHaveNext(2, 0));
    EXPECT_FALSE(changes.MayHavePrevious(0, 0));
    EXPECT_TRUE(changes.MayHavePrevious(0, 1));
    EXPECT_TRUE(changes.MayHavePrevious(1, -1));

    // What was found is kept: a new reading knows every page.
    PageChanges again;
    again.Load(project.dir, list.Pages());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(again.IsKnown(i)) << i;
    EXPECT_EQ(again.RegionsOf(2).regions, (std::vector<ChangedRegion>{{0, 150, 120, 10, 1200}}));
}

TEST_F(PageChangesTest, StaleOrDamagedLinesAreFoundAgain)
{
    {
        PageChanges changes;
        changes.Load(project.dir, list.Pages());
        ASSERT_TRUE(changes.FindAll(2));
    }
    EXPECT_EQ(ReadRegionsFile(project.dir).size(), 3u);
    // Page 1 gets another image under the same name: its line is stale.
    WriteDiffWithMarks(list.Pages()[0].diffPath, 120, 160, {{1, 1, 3, 3}});
    PageChanges changes;
    changes.Load(project.dir, list.Pages());
    EXPECT_FALSE(changes.IsKnown(0));
    EXPECT_TRUE(changes.IsKnown(2));
    EXPECT_EQ(changes.RegionsOf(0).regions, (std::vector<ChangedRegion>{{1, 1, 3, 3, 9}}));

    // An image of another size than the line says is searched again.
    RgbImage bigger(130, 160);
    bigger.SetRGB(IntRect(0, 0, 130, 160), 240, 240, 240);
    bigger.SetRGB(IntRect(125, 0, 5, 5), 255, 0, 0);
    EXPECT_EQ(changes.RegionsOf(2, &bigger).regions,
              (std::vector<ChangedRegion>{{125, 0, 5, 5, 25}}));

    // A damaged file: every page is found again, nothing breaks.
    WriteBytes(project.dir + "/regions.txt", std::string("\0\xff garbage\n\t\t\n", 14));
    PageChanges fresh;
    fresh.Load(project.dir, list.Pages());
    EXPECT_FALSE(fresh.IsKnown(0));
    EXPECT_TRUE(fresh.FindAll(1));
    EXPECT_EQ(fresh.RegionsOf(0).regions, (std::vector<ChangedRegion>{{1, 1, 3, 3, 9}}));
    EXPECT_EQ(ReadRegionsFile(project.dir).size(), 3u);
}
