// The "Diff Viewer" on real project folders, under Xvfb.
#include <algorithm>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "ViewerFixture.h"
#include "conversion/Pagimo.h"
#include "settings/AppState.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "viewer/ViewerDialog.h"

namespace {

// The viewer with its controls within the test's reach.
class TestViewer : public ViewerDialog {
public:
    using ViewerDialog::ViewerDialog;
    using ViewerDlg::diffDetailPane;
    using ViewerDlg::leftLabel;
    using ViewerDlg::leftPagePane;
    using ViewerDlg::listCtrl;
    using ViewerDlg::nextButton;
    using ViewerDlg::openButton;
    using ViewerDlg::overviewPane;
    using ViewerDlg::previousButton;
    using ViewerDlg::rightLabel;
    using ViewerDlg::rightPagePane;
    using ViewerDlg::splitter;
};

// Four pages; in "project.txt" order 11.00, 100.00, 10.99, 02.50, which the
// viewer lists as 11.00, 100.0, 10.99, 02.50 (by character code).
std::vector<FixturePage> FourPages()
{
    return {{11.0, 0, 1},
            {100.0, 0, 2, 0, 2, "Files are not the same size!"},
            {10.99, 1, 1},
            {2.5, 1, 2}};
}

class ViewerGuiTest : public testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override
    {
        if (viewer)
            viewer->Destroy();
        PumpEvents(50);
        ResetGlobals();
    }

    // Opens the viewer on `pages` at a fixed size (Xvfb has no window
    // manager to maximise it) and lets it paint.
    TestViewer* Open(const std::vector<FixturePage>& pages, int width = 600, int height = 800)
    {
        project = WriteFixtureProject(temp / "Report.cmp", pages, width, height);
        viewer = new TestViewer(nullptr);
        EXPECT_TRUE(viewer->Load(project.dir));
        viewer->Show();
        PumpEvents(150);  // first idle: sash and maximise; the zoom timer
        sashAfterIdle = viewer->splitter->GetSashPosition();
        splitterHeightAfterIdle = viewer->splitter->GetClientSize().y;
        viewer->SetSize(0, 0, 1100, 900);
        PumpEvents(150);
        return viewer;
    }

    void Click(wxButton* button)
    {
        ASSERT_TRUE(button->IsEnabled());
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        PumpEvents(30);
    }

    void ActivateRow(long row)
    {
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, kPageListId);
        event.SetEventObject(viewer->listCtrl);
        event.m_itemIndex = row;
        viewer->listCtrl->ProcessWindowEvent(event);
        PumpEvents(30);
    }

    void ClickHeader(int column)
    {
        wxListEvent event(wxEVT_LIST_COL_CLICK, kPageListId);
        event.SetEventObject(viewer->listCtrl);
        event.m_col = column;
        viewer->listCtrl->ProcessWindowEvent(event);
        PumpEvents(30);
    }

    void SendMouse(wxWindow* pane, wxEventType type, int x, int y, int wheel = 0)
    {
        wxMouseEvent event(type);
        event.SetEventObject(pane);
        event.m_x = x;
        event.m_y = y;
        event.m_wheelRotation = wheel;
        event.m_wheelDelta = 120;
        event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
        pane->ProcessWindowEvent(event);
        PumpEvents(30);
    }

    void SendKey(wxWindow* target, wxEventType type, int key)
    {
        wxKeyEvent event(type);
        event.SetEventObject(target);
        event.m_keyCode = key;
        target->ProcessWindowEvent(event);
        PumpEvents(60);
    }

    long SelectedRow() const
    {
        return viewer->listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    }

    // Share of the pane's pixels that show the page image background
    // `colour`, from a screenshot of the pane.
    double ShareOf(wxWindow* pane, const PageColour& colour, const wxString& name)
    {
        const wxString path = SaveScreenshot(pane, name);
        wxImage shot;
        if (path.empty() || !shot.LoadFile(path))
            return -1;
        long hits = 0;
        const long total = static_cast<long>(shot.GetWidth()) * shot.GetHeight();
        for (int y = 0; y < shot.GetHeight(); ++y)
            for (int x = 0; x < shot.GetWidth(); ++x)
                if (shot.GetRed(x, y) == colour.Red() && shot.GetGreen(x, y) == colour.Green() &&
                    shot.GetBlue(x, y) == colour.Blue())
                    ++hits;
        return total ? static_cast<double>(hits) / total : -1;
    }

    TempDir temp;
    FixtureProject project;
    TestViewer* viewer = nullptr;
    int sashAfterIdle = 0;
    int splitterHeightAfterIdle = 0;
};

bool SamePixels(const RgbImage& a, const RgbImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

}  // namespace

TEST_F(ViewerGuiTest, OpensOnTheMostDifferentPage)
{
    Open(FourPages());
    EXPECT_EQ(viewer->GetTitle(), "Diff Viewer");
    wxListCtrl* list = viewer->listCtrl;
    ASSERT_EQ(list->GetItemCount(), 4);
    ASSERT_EQ(list->GetColumnCount(), 5);
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    const char* headers[] = {"Errors % ", "File1", "File2", "Warnings", "Reviewed"};
    for (int c = 0; c < 5; ++c) {
        list->GetColumn(c, header);
        EXPECT_EQ(header.GetText(), headers[c]);
    }
    const char* percents[] = {"11.00", "100.0", "10.99", "02.50"};
    for (long row = 0; row < 4; ++row) {
        EXPECT_EQ(list->GetItemText(row, 0), percents[row]);
        EXPECT_EQ(list->GetItemData(row), static_cast<wxUIntPtr>(row));
    }
    EXPECT_EQ(list->GetItemText(1, 1), "first 0.pdf -page 2");
    EXPECT_EQ(list->GetItemText(1, 2), "second & co 0.pdf -page 2");
    EXPECT_EQ(list->GetItemText(1, 3), "Files are not the same size!");
    EXPECT_EQ(SelectedRow(), 0);

    // The first page on show: the 11.00 one, slightly zoomed by the timer.
    EXPECT_EQ(viewer->Pages().Current(), 0u);
    EXPECT_EQ(currentProjectDir, project.dir);
    EXPECT_TRUE(shownImages.diff.IsOk());
    EXPECT_EQ(shownImages.first.GetSize(), IntSize(600, 800));
    EXPECT_FALSE(viewer->previousButton->IsEnabled());
    EXPECT_TRUE(viewer->nextButton->IsEnabled());
    EXPECT_TRUE(viewer->openButton->IsEnabled());
    EXPECT_EQ(viewer->leftLabel->GetLabel(), project.FirstPdf(0) + " -page 1");
    // An ampersand in a path is shown, not taken for a mnemonic.
    EXPECT_EQ(viewer->rightLabel->GetLabelText(), project.SecondPdf(0) + " -page 1");
    EXPECT_FALSE(viewer->overviewPane->TimerRunning());
    EXPECT_NEAR(viewer->overviewPane->Zoom().zoom, 1.331, 1e-9);

    // The three detail panes share the overview's region.
    const ImageRegion region = viewer->diffDetailPane->Region();
    EXPECT_GT(region.x1, region.x0);
    EXPECT_EQ(viewer->leftPagePane->Region(), region);
    EXPECT_EQ(viewer->rightPagePane->Region(), region);

    // After the first idle moment the sash leaves the lower pane room for
    // its controls and several rows of the list (never less than the
    // minimum pane size of 130), and the images keep the rest.
    const int lowest =
        splitterHeightAfterIdle - std::max(70, 130 + viewer->splitter->GetSashSize());
    EXPECT_LT(sashAfterIdle, lowest);
    EXPECT_GE(sashAfterIdle, 130);
    SaveScreenshot(viewer, "viewer-first-page");
}

// Made as large as a maximised window, the viewer gives the page list half
// of the added height (the sash gravity), so the list shows many rows.
TEST_F(ViewerGuiTest, PageListGrowsWithTheWindow)
{
    std::vector<FixturePage> many;
    for (int i = 0; i < 113; ++i)
        many.push_back({static_cast<double>(i % 50), 0, i + 1});
    Open(many, 60, 80);
    viewer->SetSize(0, 0, 800, 600);
    PumpEvents(100);
    const int lowerBefore = viewer->splitter->GetWindow2()->GetSize().y;
    const int heightBefore = viewer->splitter->GetClientSize().y;
    viewer->SetSize(0, 0, 1280, 1000);
    PumpEvents(150);
    const int lowerAfter = viewer->splitter->GetWindow2()->GetSize().y;
    const int added = viewer->splitter->GetClientSize().y - heightBefore;
    EXPECT_NEAR(lowerAfter - lowerBefore, added / 2, 3);
    EXPECT_GE(viewer->listCtrl->GetCountPerPage(), 8);
    SaveScreenshot(viewer, "viewer-large");
}

TEST_F(ViewerGuiTest, WheelAndDragMoveTheRegionOfAllPanes)
{
    Open(FourPages());
    CustomScrWnd_1* overview = viewer->overviewPane;
    const double zoomRoot = overview->Zoom().zoomRoot;
    SendMouse(overview, wxEVT_MOUSEWHEEL, 10, 10, 120);
    EXPECT_NEAR(overview->Zoom().zoomRoot, zoomRoot + 0.1, 1e-9);
    for (int i = 0; i < 5; ++i)
        SendMouse(overview, wxEVT_MOUSEWHEEL, 10, 10, 120);
    const ImageRegion before = viewer->diffDetailPane->Region();

    // Drag to the bottom-right corner of the pane: the region follows to
    // the picture's edge.
    const wxSize size = overview->GetClientSize();
    SendMouse(overview, wxEVT_LEFT_DOWN, size.x / 2, size.y / 2);
    SendMouse(overview, wxEVT_MOTION, size.x - 1, size.y - 1);
    const ImageRegion after = viewer->diffDetailPane->Region();
    EXPECT_GT(after.x0, before.x0);
    EXPECT_GT(after.y0, before.y0);
    EXPECT_GE(after.x1, 598);  // truncation may leave the last column
    EXPECT_EQ(viewer->leftPagePane->Region(), after);
    SaveScreenshot(viewer, "viewer-zoomed-bottom-right");
}

TEST_F(ViewerGuiTest, NextAndPreviousFollowPagesAfterAHeaderSort)
{
    Open(FourPages());
    // Ascending by percentage text: 02.50, 10.99, 100.0, 11.00, that is
    // pages 3, 2, 1, 0.
    ClickHeader(0);
    wxListCtrl* list = viewer->listCtrl;
    const wxUIntPtr ascending[] = {3, 2, 1, 0};
    for (long row = 0; row < 4; ++row)
        EXPECT_EQ(list->GetItemData(row), ascending[row]) << row;
    EXPECT_EQ(viewer->Pages().Current(), 0u);  // the sort changes no page
    EXPECT_EQ(SelectedRow(), 3);               // the selection moved with its row

    Click(viewer->nextButton);
    EXPECT_EQ(viewer->Pages().Current(), 1u);
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_TRUE(SamePixels(shownImages.diff, LoadPngImage(project.pages[1].diffPath)));
    EXPECT_TRUE(viewer->previousButton->IsEnabled());

    Click(viewer->previousButton);
    EXPECT_EQ(viewer->Pages().Current(), 0u);
    EXPECT_EQ(SelectedRow(), 3);
    EXPECT_FALSE(viewer->previousButton->IsEnabled());

    // Activating a row shows that row's page.
    ActivateRow(1);
    EXPECT_EQ(viewer->Pages().Current(), 2u);
    EXPECT_TRUE(viewer->previousButton->IsEnabled());
    EXPECT_TRUE(viewer->nextButton->IsEnabled());
    EXPECT_EQ(viewer->leftLabel->GetLabel(), project.FirstPdf(1) + " -page 1");

    // A second click on the same header reverses the order.
    ClickHeader(0);
    const wxUIntPtr descending[] = {0, 1, 2, 3};
    for (long row = 0; row < 4; ++row)
        EXPECT_EQ(list->GetItemData(row), descending[row]) << row;
}

TEST_F(ViewerGuiTest, HeldKeyFlipsTheLeftPane)
{
    Open(FourPages());
    CustomScrWnd_3* left = viewer->leftPagePane;
    // The fixture's page images are mostly background colour.
    EXPECT_GT(ShareOf(left, kFirstPageColour, "viewer-left-pane"), 0.4);
    EXPECT_EQ(ShareOf(left, kSecondPageColour, "viewer-left-pane"), 0.0);

    // A key held anywhere in the dialog flips it; a second key changes
    // nothing; the release flips it back.
    SendKey(viewer->nextButton, wxEVT_KEY_DOWN, 'A');
    EXPECT_TRUE(viewer->overviewPane->KeyHeld());
    EXPECT_GT(ShareOf(left, kSecondPageColour, "viewer-left-pane-flipped"), 0.4);
    EXPECT_EQ(ShareOf(left, kFirstPageColour, "viewer-left-pane-flipped"), 0.0);
    SendKey(viewer->overviewPane, wxEVT_KEY_DOWN, 'A');  // a repeat
    SendKey(viewer->listCtrl, wxEVT_KEY_DOWN, 'B');
    EXPECT_GT(ShareOf(left, kSecondPageColour, "viewer-left-pane-flipped"), 0.4);
    // The right pane always shows the second page.
    EXPECT_GT(ShareOf(viewer->rightPagePane, kSecondPageColour, "viewer-right-pane"), 0.4);

    SendKey(viewer->nextButton, wxEVT_KEY_UP, 'A');
    EXPECT_FALSE(viewer->overviewPane->KeyHeld());
    EXPECT_GT(ShareOf(left, kFirstPageColour, "viewer-left-pane-released"), 0.4);
}

// Real keys and clicks: the release that ends a flip can go elsewhere. The
// zoom menu swallows the release of the Ctrl key that opened it, and a
// window that lost the focus never sees a release; either way the left pane
// must show the first document again, and the next flip must work as usual.
TEST_F(ViewerGuiTest, FlipEndsWhenTheZoomMenuOrAnotherWindowTakesTheRelease)
{
    Open(FourPages());
    CustomScrWnd_1* overview = viewer->overviewPane;
    CustomScrWnd_3* left = viewer->leftPagePane;
    wxUIActionSimulator input;
    FocusForTyping(overview);
    ASSERT_TRUE(left->ShowsFirst());

    // Ctrl held, right click; Ctrl is let go while the menu is open, then
    // "Zoom in", the first item, is clicked (the menu opens at the pointer).
    const double zoomBefore = overview->Zoom().zoomRoot;
    input.KeyDown(WXK_CONTROL);
    PumpEvents(60);
    EXPECT_FALSE(left->ShowsFirst());
    bool menuSeen = false;
    wxTimer pick;
    const wxPoint pointer = wxGetMousePosition();
    pick.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        menuSeen = true;
        wxUIActionSimulator mouseAndKeys;
        mouseAndKeys.KeyUp(WXK_CONTROL);
        mouseAndKeys.MouseMove(pointer + wxPoint(30, 14));
        mouseAndKeys.MouseClick();
    });
    pick.StartOnce(400);
    input.MouseClick(wxMOUSE_BTN_RIGHT);
    PumpEvents(800);
    EXPECT_TRUE(menuSeen);
    EXPECT_NEAR(overview->Zoom().zoomRoot, zoomBefore + 0.3, 1e-9);
    EXPECT_FALSE(overview->KeyHeld());
    EXPECT_TRUE(left->ShowsFirst());
    EXPECT_GT(ShareOf(left, kFirstPageColour, "viewer-left-after-zoom-menu"), 0.4);

    // Flipping still works the right way round.
    FocusForTyping(overview);
    input.KeyDown(WXK_SHIFT);
    PumpEvents(60);
    EXPECT_FALSE(left->ShowsFirst());
    input.KeyUp(WXK_SHIFT);
    PumpEvents(60);
    EXPECT_TRUE(left->ShowsFirst());

    // A key held while another window takes the focus.
    auto* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(700, 0), wxSize(200, 150));
    other->Show();
    PumpEvents(60);
    FocusForTyping(overview);
    input.KeyDown(WXK_SHIFT);
    PumpEvents(60);
    EXPECT_FALSE(left->ShowsFirst());
    FocusForTyping(other);
    input.KeyUp(WXK_SHIFT);
    PumpEvents(60);
    EXPECT_FALSE(overview->KeyHeld());
    EXPECT_TRUE(left->ShowsFirst());
    other->Destroy();
    PumpEvents(30);
    FocusForTyping(overview);
    input.KeyDown(WXK_SHIFT);
    PumpEvents(60);
    EXPECT_FALSE(left->ShowsFirst());
    input.KeyUp(WXK_SHIFT);
    PumpEvents(60);
    EXPECT_TRUE(left->ShowsFirst());
}

TEST_F(ViewerGuiTest, RightClickOnTheLastPageSaysEndReached)
{
    Open(FourPages());
    CustomScrWnd_1* overview = viewer->overviewPane;
    // Without Ctrl a right click is "Next".
    SendMouse(overview, wxEVT_RIGHT_DOWN, 20, 20);
    EXPECT_EQ(viewer->Pages().Current(), 1u);
    EXPECT_EQ(SelectedRow(), 1);

    ActivateRow(3);
    EXPECT_FALSE(viewer->nextButton->IsEnabled());
    int shown = 0;
    wxTEST_DIALOG(SendMouse(overview, wxEVT_RIGHT_DOWN, 20, 20),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                      ++shown;
                      EXPECT_EQ(box->GetMessage(), "End reached!");
                      EXPECT_EQ(box->GetTitle(), "Information");
                      return wxID_OK;
                  }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(viewer->Pages().Current(), 3u);
    EXPECT_EQ(SelectedRow(), 3);
}

TEST_F(ViewerGuiTest, SinglePageProject)
{
    Open({{42.0, 0, 7}});
    EXPECT_FALSE(viewer->previousButton->IsEnabled());
    EXPECT_FALSE(viewer->nextButton->IsEnabled());
    wxTEST_DIALOG(SendMouse(viewer->overviewPane, wxEVT_RIGHT_DOWN, 5, 5),
                  wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_EQ(viewer->Pages().Current(), 0u);
}

TEST_F(ViewerGuiTest, DamagedProjectLeavesNothingToStepInto)
{
    Open(FourPages());
    wxRemoveFile(project.pages[2].firstPath);
    EXPECT_FALSE(viewer->Load(project.dir));
    EXPECT_EQ(viewer->listCtrl->GetItemCount(), 0);
    EXPECT_FALSE(viewer->nextButton->IsEnabled());
    EXPECT_FALSE(viewer->previousButton->IsEnabled());
    EXPECT_FALSE(shownImages.diff.IsOk());
    // A right click on the empty overview does nothing.
    SendMouse(viewer->overviewPane, wxEVT_RIGHT_DOWN, 5, 5);
    PumpEvents(50);
}

TEST_F(ViewerGuiTest, OpenInAcrobatOpensBothPages)
{
    struct Call {
        wxString pdf;
        int page;
    };
    static std::vector<Call> calls;
    calls.clear();
    class RecordingBridge : public IPagimo {
    public:
        bool ConvertToTiff(const wxString&, const wxString&) override { return false; }
        bool OpenAtPage(const wxString& pdf, int page) override
        {
            calls.push_back({pdf, page});
            return true;
        }
        int GetPageCount(const wxString&) override { return 0; }
        wxString LastError() const override { return {}; }
    };
    FixturePage onlySecond(3.0, 0, 4, 1, 5);
    onlySecond.listFirstPdf = false;
    Open({{9.0, 2, 3, 1, 6}, onlySecond});
    viewer->makeBridge = [] { return new RecordingBridge; };
    Click(viewer->openButton);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].pdf, project.FirstPdf(2));
    EXPECT_EQ(calls[0].page, 3);
    EXPECT_EQ(calls[1].pdf, project.SecondPdf(1));
    EXPECT_EQ(calls[1].page, 6);

    // Only the second page's PDF known: only that one opens.
    calls.clear();
    Click(viewer->nextButton);
    EXPECT_TRUE(viewer->leftLabel->GetLabel().empty());
    Click(viewer->openButton);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pdf, project.SecondPdf(1));
    EXPECT_EQ(calls[0].page, 5);
}

// No PDF viewer to start: the user is told, instead of seeing nothing.
TEST_F(ViewerGuiTest, OpenInAcrobatWithoutAViewerSaysSo)
{
    class NoViewerBridge : public IPagimo {
    public:
        bool ConvertToTiff(const wxString&, const wxString&) override { return false; }
        bool OpenAtPage(const wxString&, int) override { return false; }
        int GetPageCount(const wxString&) override { return 0; }
        wxString LastError() const override { return "No PDF viewer is installed"; }
    };
    Open({{9.0, 2, 3, 1, 6}});
    viewer->makeBridge = [] { return new NoViewerBridge; };
    wxString message;
    wxTEST_DIALOG(Click(viewer->openButton),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                      message = box->GetMessage();
                      EXPECT_EQ(box->GetCaption(), "Error");
                      return wxID_OK;
                  }));
    EXPECT_EQ(message, "The pages could not be opened: No PDF viewer is installed.\n"
                       "Set the PDF viewer command in the Preferences.");
}
