// The viewer with the keyboard and on a small screen, under Xvfb: real Tab,
// Shift+Tab, Escape and Ctrl+W presses, real clicks, and every control in
// view at 800 x 600.
#include <algorithm>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include "ViewerFixture.h"
#include "settings/AppState.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "viewer/ViewerDialog.h"

namespace {

class KeysViewer : public ViewerDialog {
public:
    using ViewerDialog::ViewerDialog;
    using ViewerDlg::applyMasksButton;
    using ViewerDlg::deleteMaskButton;
    using ViewerDlg::exportButton;
    using ViewerDlg::leftLabel;
    using ViewerDlg::listCtrl;
    using ViewerDlg::lowerPanel;
    using ViewerDlg::masksButton;
    using ViewerDlg::maskScopeChoice;
    using ViewerDlg::nextButton;
    using ViewerDlg::nextChangeButton;
    using ViewerDlg::nextUnreviewedButton;
    using ViewerDlg::openButton;
    using ViewerDlg::overviewPane;
    using ViewerDlg::previousButton;
    using ViewerDlg::previousChangeButton;
    using ViewerDlg::recompareButton;
    using ViewerDlg::reviewedBox;
    using ViewerDlg::rightLabel;

    std::vector<wxWindow*> Controls() const
    {
        return {previousButton,       nextButton,       openButton,      recompareButton,
                previousChangeButton, nextChangeButton, exportButton,    reviewedBox,
                nextUnreviewedButton, masksButton,      maskScopeChoice, deleteMaskButton,
                applyMasksButton,     listCtrl};
    }
};

class ViewerKeysTest : public testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override
    {
        if (viewer)
            viewer->Destroy();
        PumpEvents(50);
        ResetGlobals();
    }

    // Pages with long PDF paths, so that the labels and the file columns
    // are wider than a small screen; the first two pages have red marks.
    KeysViewer* Open(const wxSize& size, bool sizeBeforeShow = false)
    {
        const wxString dir = temp / "a-folder-with-a-rather-long-name/and-another-long-folder-name/"
                                    "Report.cmp";
        project = WriteFixtureProject(
            dir, {{12.0, 0, 1}, {0.0, 0, 2}, {0.0, 0, 3}, {3.0, 1, 1}, {2.0, 1, 2}}, 200, 260);
        for (size_t i : {0u, 1u, 3u, 4u})
            WriteDiffWithMarks(project.pages[i].diffPath, 200, 260, {IntRect(20, 30, 1, 1)});
        WriteDiffWithMarks(project.pages[2].diffPath, 200, 260, {});
        viewer = new KeysViewer(nullptr);
        EXPECT_TRUE(viewer->Load(project.dir));
        if (sizeBeforeShow) {
            viewer->SetSize(0, 0, size.x, size.y);
            viewer->Maximize();
        }
        viewer->Show();
        PumpEvents(200);  // first idle: sash and maximise
        if (!sizeBeforeShow)
            viewer->SetSize(0, 0, size.x, size.y);
        PumpEvents(200);
        return viewer;
    }

    // The control that has the focus, or the list it belongs to.
    wxWindow* Focused() const
    {
        wxWindow* focus = wxWindow::FindFocus();
        for (wxWindow* w = focus; w; w = w->GetParent())
            if (w == viewer->listCtrl)
                return w;
        return focus;
    }

    TempDir temp;
    FixtureProject project;
    KeysViewer* viewer = nullptr;
};

}  // namespace

// Tab and Shift+Tab from the overview reach every enabled control and come
// back round; they never flip the left page pane.
TEST_F(ViewerKeysTest, TabAndShiftTabReachEveryControlWithoutAFlip)
{
    Open(wxSize(1100, 900));
    std::vector<wxWindow*> wanted;
    for (wxWindow* w : viewer->Controls())
        if (w->IsEnabled())
            wanted.push_back(w);
    ASSERT_GE(wanted.size(), 8u);
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        FocusForTyping(viewer->overviewPane);
        ASSERT_EQ(wxWindow::FindFocus(), viewer->overviewPane);
        wxUIActionSimulator input;
        std::vector<wxWindow*> seen;
        for (int i = 0; i < 40; ++i) {
            input.Char(WXK_TAB, backwards ? wxMOD_SHIFT : wxMOD_NONE);
            PumpEvents(40);
            seen.push_back(Focused());
            if (!backwards) {
                EXPECT_FALSE(viewer->overviewPane->KeyHeld());
            }
            if (seen.back() == viewer->overviewPane)
                break;
        }
        wxString order;
        for (wxWindow* w : seen)
            order += (w ? w->GetClassInfo()->GetClassName() + wxString(":") + w->GetLabel()
                        : wxString("none")) +
                     ", ";
        for (wxWindow* w : wanted)
            EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end())
                << w->GetLabel() << " not in " << order;
        EXPECT_EQ(seen.back(), viewer->overviewPane) << order;
    }
    EXPECT_FALSE(viewer->overviewPane->KeyHeld());

    // A letter on the overview still flips, and the list still answers its
    // arrows.
    FocusForTyping(viewer->overviewPane);
    wxUIActionSimulator input;
    input.KeyDown('F');
    PumpEvents(60);
    EXPECT_TRUE(viewer->overviewPane->KeyHeld());
    input.KeyUp('F');
    PumpEvents(60);
    EXPECT_FALSE(viewer->overviewPane->KeyHeld());
}

// Escape and Ctrl+W close the viewer from any control; with masks drawn
// but not applied the viewer asks first, and Cancel keeps it open.
TEST_F(ViewerKeysTest, EscapeAndCtrlWCloseTheViewer)
{
    const struct {
        int key;
        int modifiers;
    } keys[] = {{WXK_ESCAPE, wxMOD_NONE}, {'W', wxMOD_CONTROL}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        for (bool inList : {false, true}) {
            if (viewer)
                viewer->Destroy();
            PumpEvents(50);
            Open(wxSize(1100, 900));
            FocusForTyping(inList ? static_cast<wxWindow*>(viewer->listCtrl) : viewer->nextButton);
            wxUIActionSimulator input;
            input.Char(k.key, k.modifiers);
            PumpEvents(100);
            EXPECT_FALSE(viewer->IsShown()) << (inList ? "list" : "button");
        }
        viewer->Destroy();
        PumpEvents(50);
        Open(wxSize(1100, 900));
        viewer->AddMask(wxPoint(10, 10), wxPoint(40, 40));
        ASSERT_TRUE(viewer->Masks().Changed());
        FocusForTyping(viewer->overviewPane);
        wxTEST_DIALOG(
            {
                wxUIActionSimulator input;
                input.Char(k.key, k.modifiers);
                PumpEvents(100);
            },
            wxExpectModal<wxMessageDialog>(wxID_CANCEL)
                .Describe("The masks have changed. Apply them before closing?"));
        EXPECT_TRUE(viewer->IsShown());
        EXPECT_TRUE(viewer->Masks().Changed());
    }
}

// At 800 x 600 every control is in view and can be pressed, the list shows
// every column with some rows, and the labels keep the page number in
// view (shortened in the middle, the whole text as tooltip).
TEST_F(ViewerKeysTest, At800x600EveryControlIsInViewAndPressable)
{
    Open(wxSize(800, 600));
    SaveScreenshot(viewer, "viewer-800x600");
    const wxRect screen(0, 0, 800, 600);
    const wxRect lower = viewer->lowerPanel->GetScreenRect();
    for (wxWindow* w : viewer->Controls()) {
        SCOPED_TRACE(w->GetLabel().utf8_string() + " " + w->GetName().utf8_string());
        const wxRect r = w->GetScreenRect();
        EXPECT_TRUE(w->IsShownOnScreen());
        EXPECT_TRUE(screen.Contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
        EXPECT_TRUE(lower.Contains(r));
        // Buttons are not squeezed below their own size.
        if (dynamic_cast<wxButton*>(w)) {
            EXPECT_GE(r.width, w->GetBestSize().x);
        }
    }
    int columns = 0;
    for (int c = 0; c < viewer->listCtrl->GetColumnCount(); ++c)
        columns += viewer->listCtrl->GetColumnWidth(c);
    EXPECT_LE(columns, viewer->listCtrl->GetClientSize().x);
    EXPECT_GE(viewer->listCtrl->GetCountPerPage(), 3);

    for (wxStaticText* label : {viewer->leftLabel, viewer->rightLabel}) {
        EXPECT_TRUE(label->GetLabelText().EndsWith(".pdf -page 1")) << label->GetLabelText();
        EXPECT_EQ(label->GetToolTipText(), label->GetLabelText());
        EXPECT_TRUE(label->HasFlag(wxST_ELLIPSIZE_MIDDLE));
        EXPECT_LE(label->GetScreenRect().GetRight(), 800);
    }

    // "Export report..." is pressed with a real click.
    bool asked = false;
    viewer->chooseReportFolder = [&](wxWindow*, const wxString&) {
        asked = true;
        return wxString();
    };
    ClickLikeAUser(viewer->exportButton);
    EXPECT_TRUE(asked);
}

// A viewer that is already large when it first shows (maximised straight
// after "Compare", as the project list opens it) gives its page list
// several rows. Without a window manager the size stands in for the
// maximising.
TEST_F(ViewerKeysTest, PageListHasRowsWhenTheViewerOpensMaximised)
{
    const wxRect area = wxGetClientDisplayRect();
    Open(wxSize(std::min(area.width, 1600), std::min(area.height, 1000)), true);
    const int height = viewer->GetClientSize().y;
    SaveScreenshot(viewer, "viewer-opened-maximised");
    EXPECT_GE(viewer->listCtrl->GetCountPerPage(), height >= 900 ? 8 : 3) << height;
}

// "Next unreviewed" visits a page named 00.00 that has a red pixel, and
// passes over one that has none.
TEST_F(ViewerKeysTest, NextUnreviewedVisitsPagesNamedZeroWithRedPixels)
{
    Open(wxSize(1100, 900));
    // Listed 12.00, 03.00, 02.00, 00.00 (pair 3, clean), 00.00 (pair 2, red).
    const auto& pages = viewer->Pages().Pages();
    ASSERT_EQ(pages.size(), 5u);
    ASSERT_EQ(pages[3].pairNumber, 3);
    ASSERT_EQ(pages[4].pairNumber, 2);
    for (unsigned i = 0; i < 3; ++i) {
        ClickLikeAUser(viewer->nextUnreviewedButton);
        EXPECT_EQ(viewer->Pages().Current(), i + 1 == 3 ? 4u : i + 1);
    }
    wxTEST_DIALOG(ClickLikeAUser(viewer->nextUnreviewedButton),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe(
                      "End reached! 4 pages with differences are not reviewed yet."));
}
