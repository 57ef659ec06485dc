// The viewer's changed regions under Xvfb: "Next change" and "Previous
// change" pressed with real clicks and Alt keys, the start on the largest
// change and its switch, "Export report...", and the review marks ("Reviewed"
// and "Next unreviewed") clicked for real.
#include <utility>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include "ViewerFixture.h"
#include "projects/PageWords.h"
#include "report/JsonWriter.h"
#include "settings/AppState.h"
#include "settings/ViewerSettings.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "viewer/ViewerDialog.h"

namespace {

class ChangesViewer : public ViewerDialog {
public:
    using ViewerDialog::ViewerDialog;
    using ViewerDlg::changeWords;
    using ViewerDlg::diffDetailPane;
    using ViewerDlg::exportButton;
    using ViewerDlg::listCtrl;
    using ViewerDlg::nextChangeButton;
    using ViewerDlg::nextUnreviewedButton;
    using ViewerDlg::overviewPane;
    using ViewerDlg::previousChangeButton;
    using ViewerDlg::reviewedBox;
};

constexpr int kWidth = 600;
constexpr int kHeight = 800;

class ChangesGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        AppSettings.baseDir = temp.Path();  // marks and the cache are written only there
    }
    void TearDown() override
    {
        if (viewer)
            viewer->Destroy();
        PumpEvents(50);
        ResetGlobals();
    }

    // Three pages as the viewer lists them: two changes on the first (the
    // larger one at the bottom right), none on the second, one at the top
    // left of the third.
    void Open()
    {
        project = WriteFixtureProject(temp / "Changes.cmp",
                                      {{30.0, 0, 1}, {20.0, 0, 2}, {10.0, 0, 3}}, kWidth, kHeight);
        PageList list;
        ASSERT_TRUE(list.Load(project.dir));
        WriteDiffWithMarks(list.Pages()[0].diffPath, kWidth, kHeight,
                           {{60, 60, 10, 10}, {480, 660, 60, 40}});
        WriteDiffWithMarks(list.Pages()[1].diffPath, kWidth, kHeight, {});
        WriteDiffWithMarks(list.Pages()[2].diffPath, kWidth, kHeight, {{20, 30, 30, 8}});
        viewer = new ChangesViewer(nullptr);
        ASSERT_TRUE(viewer->Load(project.dir));
        viewer->Show();
        PumpEvents(150);
        viewer->SetSize(0, 0, 1100, 900);
        PumpEvents(200);
    }

    // Whether the detail panes show the middle of the rectangle.
    bool DetailShows(const wxRect& change) const
    {
        const ImageRegion& r = viewer->diffDetailPane->Region();
        const wxPoint middle(change.x + change.width / 2, change.y + change.height / 2);
        return r.x0 <= middle.x && middle.x < r.x1 && r.y0 <= middle.y && middle.y < r.y1;
    }

    // Presses Alt with `letter` as a user does, and waits until the page
    // or the change shown is another one (or two seconds have passed).
    void PressAlt(char letter)
    {
        FocusForTyping(viewer->overviewPane);
        const auto before = std::make_pair(viewer->Pages().Current(), viewer->CurrentChange());
        wxUIActionSimulator input;
        input.Char(letter, wxMOD_ALT);
        for (int i = 0; i < 100; ++i) {
            PumpEvents(20);
            if (std::make_pair(viewer->Pages().Current(), viewer->CurrentChange()) != before)
                break;
        }
        PumpEvents(100);
    }

    long SelectedRow() const
    {
        return viewer->listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    }

    TempDir temp;
    FixtureProject project;
    ChangesViewer* viewer = nullptr;
};

}  // namespace

TEST_F(ChangesGuiTest, NextChangeWalksAcrossPagesLargestFirst)
{
    Open();
    // The first page opens on its largest change, outlined with the other.
    EXPECT_EQ(viewer->Pages().Current(), 0u);
    EXPECT_EQ(viewer->CurrentChange(), 0);
    EXPECT_EQ(viewer->overviewPane->Changes().size(), 2u);
    EXPECT_TRUE(DetailShows({480, 660, 60, 40}));
    EXPECT_FALSE(viewer->previousChangeButton->IsEnabled());
    SaveScreenshot(viewer, "viewer-changes");

    // A click: the smaller change of the same page.
    ClickLikeAUser(viewer->nextChangeButton);
    EXPECT_EQ(viewer->Pages().Current(), 0u);
    EXPECT_EQ(viewer->CurrentChange(), 1);
    EXPECT_TRUE(DetailShows({60, 60, 10, 10}));

    // Alt+N, the button's mnemonic, from the overview pane: on past the
    // page without changes to the third page, its row selected. The Alt
    // key flipped the left pane while it was down, and nothing stays flipped.
    PressAlt('n');
    EXPECT_EQ(viewer->Pages().Current(), 2u);
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_EQ(viewer->CurrentChange(), 0);
    EXPECT_TRUE(DetailShows({20, 30, 30, 8}));
    EXPECT_FALSE(viewer->overviewPane->KeyHeld());
    // Nothing lies beyond: the button says so by being disabled.
    EXPECT_FALSE(viewer->nextChangeButton->IsEnabled());

    // Alt+P and a click go back, the smaller change of page one first.
    PressAlt('p');
    EXPECT_EQ(viewer->Pages().Current(), 0u);
    EXPECT_EQ(viewer->CurrentChange(), 1);
    EXPECT_TRUE(DetailShows({60, 60, 10, 10}));
    ClickLikeAUser(viewer->previousChangeButton);
    EXPECT_EQ(viewer->CurrentChange(), 0);
    EXPECT_TRUE(DetailShows({480, 660, 60, 40}));
}

// The words of the change on show follow "Next change" and "Previous
// change", from the project's words file (the images are 72 dpi, so a
// pixel is a point).
TEST_F(ChangesGuiTest, TheWordsOfEachChangeFollowTheWalk)
{
    project = WriteFixtureProject(temp / "Changes.cmp", {{30.0, 0, 1}, {20.0, 0, 2}, {10.0, 0, 3}},
                                  kWidth, kHeight);
    PageList list;
    ASSERT_TRUE(list.Load(project.dir));
    WriteDiffWithMarks(list.Pages()[0].diffPath, kWidth, kHeight,
                       {{60, 60, 10, 10}, {480, 660, 60, 40}});
    WriteDiffWithMarks(list.Pages()[1].diffPath, kWidth, kHeight, {});
    WriteDiffWithMarks(list.Pages()[2].diffPath, kWidth, kHeight, {{20, 30, 30, 8}});
    const PageResult& first = list.Pages()[0];
    PageWordsMap words;
    words[PageWordsKey(1, first.firstPath)] = {
        1,
        first.firstPath.AfterLast('/'),
        {{482, 662, 520, 680, "19.99"}, {58, 58, 66, 66, "Total"}}};
    words[PageWordsKey(2, first.secondPath)] = {
        2,
        first.secondPath.AfterLast('/'),
        {{482, 662, 520, 680, "21.99"}, {58, 58, 66, 66, "Total"}}};
    WriteBytes(project.dir + "/" + kPageWordsFileName, FormatPageWordsFile(words));

    viewer = new ChangesViewer(nullptr);
    ASSERT_TRUE(viewer->Load(project.dir));
    viewer->Show();
    PumpEvents(150);
    viewer->SetSize(0, 0, 1100, 900);
    PumpEvents(200);
    EXPECT_EQ(viewer->changeWords->GetLabelText(), "Change 1 of 2: text: \"19.99\" -> \"21.99\"");
    // A whole line of text, in view.
    EXPECT_TRUE(viewer->changeWords->IsShownOnScreen());
    EXPECT_GE(viewer->changeWords->GetSize().y, viewer->changeWords->GetCharHeight());
    EXPECT_GT(viewer->changeWords->GetSize().x, 300);
    SaveScreenshot(viewer, "viewer-change-words");
    PressAlt('n');
    EXPECT_EQ(viewer->changeWords->GetLabelText(), "Change 2 of 2: same text: \"Total\"");
    // The third page's text was never recorded: it says so.
    ClickLikeAUser(viewer->nextChangeButton);
    EXPECT_EQ(viewer->Pages().Current(), 2u);
    EXPECT_EQ(viewer->changeWords->GetLabelText(),
              "Change 1 of 1: unknown: the words were not recorded");
    PressAlt('p');
    EXPECT_EQ(viewer->changeWords->GetLabelText(), "Change 2 of 2: same text: \"Total\"");
}

TEST_F(ChangesGuiTest, SwitchedOffThePageOpensAtItsTopLeft)
{
    const bool off = false;
    SetCentreOnChangeOverride(&off);
    Open();
    const ImageRegion& region = viewer->diffDetailPane->Region();
    EXPECT_EQ(region.x0, 0);
    EXPECT_EQ(region.y0, 0);
    EXPECT_EQ(viewer->CurrentChange(), -1);
    EXPECT_FALSE(DetailShows({480, 660, 60, 40}));
    // The buttons still go to the largest change first.
    ClickLikeAUser(viewer->nextChangeButton);
    EXPECT_EQ(viewer->CurrentChange(), 0);
    EXPECT_TRUE(DetailShows({480, 660, 60, 40}));
}

TEST_F(ChangesGuiTest, ExportReportWritesTheFolder)
{
    Open();
    const wxString dir = temp / "exported";
    wxString suggested;
    viewer->chooseReportFolder = [&](wxWindow*, const wxString& start) {
        suggested = start;
        return dir;
    };
    int told = 0;
    wxTEST_DIALOG(
        {
            wxCommandEvent event(wxEVT_BUTTON, kExportReportId);
            event.SetEventObject(viewer->exportButton);
            viewer->exportButton->ProcessWindowEvent(event);
        },
        ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
            ++told;
            EXPECT_EQ(box->GetMessage(), "The report is in " + dir + "/index.html.");
            return wxID_OK;
        }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(suggested, temp.Path());
    EXPECT_TRUE(wxFileExists(dir + "/index.html"));
    EXPECT_TRUE(wxFileExists(dir + "/junit.xml"));
    EXPECT_TRUE(wxFileExists(dir + "/thumbnails/page-3.png"));
    // The report's JSON holds the regions, largest first.
    const std::string json = ReadBytes(dir + "/report.json");
    const Json report = Json::parse(json, nullptr, false);
    ASSERT_TRUE(report.is_object()) << json;
    const Json expected =
        Json::parse(R"([{"x": 480, "y": 660, "width": 60, "height": 40, "pixels": 2400},)"
                    R"( {"x": 60, "y": 60, "width": 10, "height": 10, "pixels": 100}])");
    // (Each region also comes in points of the page, says whether it is
    // below the minimum region size, and has its words; the pixels are
    // checked.)
    bool found = false;
    for (const Json& page : report["pages"]) {
        Json pixels = page["regions"];
        for (Json& region : pixels) {
            region.erase("points");
            region.erase("below_minimum");
            region.erase("text");
            region.erase("kind");
        }
        found = found || pixels == expected;
    }
    EXPECT_TRUE(found) << json;

    // A file where the folder should be: said, and left alone.
    WriteBytes(temp / "file", "mine");
    int refused = 0;
    wxTEST_DIALOG(EXPECT_FALSE(viewer->ExportReport(temp / "file")),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                      ++refused;
                      EXPECT_EQ(box->GetTitle(), "Error");
                      EXPECT_NE(box->GetMessage().Find("not a folder"), wxNOT_FOUND);
                      return wxID_OK;
                  }));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(ReadBytes(temp / "file"), "mine");
}

TEST_F(ChangesGuiTest, ReviewedBoxAndNextUnreviewedWithRealClicks)
{
    Open();
    const wxString marksFile = project.dir + "/reviewed.txt";
    EXPECT_FALSE(viewer->reviewedBox->GetValue());
    EXPECT_FALSE(wxFileExists(marksFile));

    // Marking the first page (pair 1) writes it with its two regions at
    // once, and its row says so.
    ClickLikeAUser(viewer->reviewedBox);
    EXPECT_TRUE(viewer->reviewedBox->GetValue());
    EXPECT_EQ(viewer->listCtrl->GetItemText(0, 4), "yes");
    EXPECT_EQ(ReadBytes(marksFile), "1 2500 2 480 660 60 40 2400 60 60 10 10 100\r\n");

    // On to the next page not marked: the second, its box clear; then the
    // third, which is marked too.
    ClickLikeAUser(viewer->nextUnreviewedButton);
    EXPECT_EQ(viewer->Pages().Current(), 1u);
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_FALSE(viewer->reviewedBox->GetValue());
    ClickLikeAUser(viewer->nextUnreviewedButton);
    EXPECT_EQ(viewer->Pages().Current(), 2u);
    ClickLikeAUser(viewer->reviewedBox);
    EXPECT_EQ(viewer->listCtrl->GetItemText(2, 4), "yes");
    EXPECT_EQ(viewer->listCtrl->GetItemText(1, 4), "");

    // Nothing unmarked follows: the viewer says so and how many are left,
    // and stays where it is.
    int told = 0;
    wxTEST_DIALOG(ClickLikeAUser(viewer->nextUnreviewedButton),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                      ++told;
                      EXPECT_EQ(box->GetMessage(),
                                "End reached! 1 page with differences is not reviewed yet.");
                      return wxID_OK;
                  }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(viewer->Pages().Current(), 2u);

    // Clearing the box clears the mark in the file and in the list, and a
    // project opened again shows what the file holds.
    ClickLikeAUser(viewer->reviewedBox);
    EXPECT_FALSE(viewer->reviewedBox->GetValue());
    EXPECT_EQ(viewer->listCtrl->GetItemText(2, 4), "");
    EXPECT_EQ(ReadBytes(marksFile), "1 2500 2 480 660 60 40 2400 60 60 10 10 100\r\n");
    ASSERT_TRUE(viewer->Load(project.dir));
    PumpEvents(100);
    EXPECT_TRUE(viewer->reviewedBox->GetValue());
    EXPECT_EQ(viewer->listCtrl->GetItemText(0, 4), "yes");
}
