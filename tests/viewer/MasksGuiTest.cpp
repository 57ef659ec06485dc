// Masks in the viewer under Xvfb, with real mouse and keys: a mask drawn by
// dragging on the overview, applied by "Apply" so that the page list
// changes, then selected by a click, deleted with the Delete key and
// applied again.
#include <cairo.h>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include "projects/MasksFile.h"
#include "runs/Runs.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "support/GuiTestSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "viewer/ViewerDialog.h"

namespace {

class MasksViewer : public ViewerDialog {
public:
    using ViewerDialog::ViewerDialog;
    using ViewerDlg::applyMasksButton;
    using ViewerDlg::deleteMaskButton;
    using ViewerDlg::listCtrl;
    using ViewerDlg::masksButton;
    using ViewerDlg::overviewPane;
};

// Two pages of 300 x 400 points: the second document has a stamp at the top
// right of page 1 (its only and larger difference) and a small box on page 2.
bool WriteDocuments(const wxString& first, const wxString& second)
{
    auto page = [](bool stamp, bool box) {
        return PdfPage{300, 400, [stamp, box](cairo_t* cr) {
                           DrawTextLikeContent(cr, 300, 400, 7);
                           cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
                           if (stamp) {
                               cairo_rectangle(cr, 180, 20, 100, 40);
                               cairo_fill(cr);
                           }
                           if (box) {
                               cairo_rectangle(cr, 20, 300, 30, 30);
                               cairo_fill(cr);
                           }
                       }};
    };
    return WritePdf(first, {page(false, false), page(false, false)}) &&
           WritePdf(second, {page(true, false), page(false, true)});
}

class MasksGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        ASSERT_TRUE(WriteDocuments(temp / "before.pdf", temp / "after.pdf"));
        AppSettings.baseDir = temp.Path();
        NewProjectRequest request;
        request.name = "Stamped";
        request.firstFiles = {temp / "before.pdf"};
        request.secondFiles = {temp / "after.pdf"};
        SilentProgress progress;
        const NewProjectOutcome made = NewProjectRun(request, progress, RunServices{});
        ASSERT_TRUE(made.IsDone()) << made.message;
        folder = made.folder;
        viewer = new MasksViewer(nullptr);
        ASSERT_TRUE(viewer->Load(folder));
        viewer->Show();
        PumpEvents(150);
        viewer->SetSize(0, 0, 1100, 900);
        PumpEvents(250);
    }
    void TearDown() override
    {
        if (viewer)
            viewer->Destroy();
        PumpEvents(50);
        ResetGlobals();
    }

    // The screen position of image pixel (x, y) on the overview.
    wxPoint OnOverview(int x, int y) const
    {
        const Placement& p = viewer->overviewPane->Picture();
        return viewer->overviewPane->ClientToScreen(
            wxPoint(p.target.x + (x * p.target.width + p.target.width / 2) / p.source.width,
                    p.target.y + (y * p.target.height + p.target.height / 2) / p.source.height));
    }
    // The percentage the page list shows for page pair `pair`.
    wxString ListedPercent(int pair) const
    {
        const auto& pages = viewer->Pages().Pages();
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i].pairNumber == pair)
                return viewer->listCtrl->GetItemText(viewer->listCtrl->FindRowByData(long(i)));
        return {};
    }

    TempDir temp;
    wxString folder;
    MasksViewer* viewer = nullptr;
};

}  // namespace

TEST_F(MasksGuiTest, AMaskDrawnOnTheOverviewAndAppliedHidesTheStamp)
{
    // The stamp page is the most different, so it is on show.
    ASSERT_EQ(viewer->Pages().Pages()[viewer->Pages().Current()].pairNumber, 1);
    const wxString stamped = ListedPercent(1);
    EXPECT_NE(stamped, "00.00");
    EXPECT_NE(ListedPercent(2), "00.00");
    EXPECT_FALSE(viewer->applyMasksButton->IsEnabled());

    // Masks mode, then a drag around the stamp (pixels at 72 dpi are points).
    ClickLikeAUser(viewer->masksButton);
    ASSERT_TRUE(viewer->overviewPane->MaskMode());
    wxUIActionSimulator input;
    input.MouseMove(OnOverview(170, 12));
    PumpEvents(30);
    input.MouseDown();
    PumpEvents(30);
    for (int step = 1; step <= 4; ++step) {
        input.MouseMove(OnOverview(170 + 30 * step, 12 + 14 * step));
        PumpEvents(30);
    }
    input.MouseUp();
    PumpEvents(150);
    ASSERT_EQ(viewer->Masks().Masks().size(), 1u);
    const PageMask drawn = viewer->Masks().Masks()[0];
    EXPECT_EQ(drawn.page, 1);
    EXPECT_LE(drawn.x0, 180);
    EXPECT_LE(drawn.y0, 20);
    EXPECT_GE(drawn.x1, 280);
    EXPECT_GE(drawn.y1, 60);
    EXPECT_EQ(viewer->overviewPane->Masks().areas.size(), 1u);
    SaveScreenshot(viewer, "viewer-mask-drawn");

    // "Apply": the stamp page is now the same, the other page unchanged.
    ClickLikeAUser(viewer->applyMasksButton);
    EXPECT_EQ(ListedPercent(1), "00.00");
    EXPECT_NE(ListedPercent(2), "00.00");
    EXPECT_EQ(viewer->Pages().Pages()[viewer->Pages().Current()].pairNumber, 1);
    EXPECT_EQ(ReadProjectMasks(folder).masks, std::vector<PageMask>{drawn});
    EXPECT_FALSE(viewer->applyMasksButton->IsEnabled());

    // A click inside the mask selects it; the Delete key removes it, and
    // "Apply" brings the stamp back.
    input.MouseMove(OnOverview(230, 40));
    PumpEvents(30);
    input.MouseClick();
    PumpEvents(150);
    EXPECT_EQ(viewer->Masks().Selected(), 0);
    EXPECT_TRUE(viewer->deleteMaskButton->IsEnabled());
    FocusForTyping(viewer->overviewPane);
    input.Char(WXK_DELETE);
    PumpEvents(150);
    EXPECT_TRUE(viewer->Masks().Masks().empty());
    ClickLikeAUser(viewer->applyMasksButton);
    EXPECT_EQ(ListedPercent(1), stamped);
    EXPECT_FALSE(wxFileExists(folder + "/" + kMasksFileName));
}

TEST_F(MasksGuiTest, ClosingWithMasksNotAppliedAsksFirst)
{
    viewer->SetMasksMode(true);
    viewer->AddMask(wxPoint(170, 12), wxPoint(290, 70));
    ASSERT_TRUE(viewer->Masks().Changed());
    // Cancel: the viewer stays open with its mask.
    wxTEST_DIALOG(EXPECT_FALSE(viewer->Close()),
                  wxExpectModal<wxMessageDialog>(wxID_CANCEL).Describe("apply the masks?"));
    EXPECT_TRUE(viewer->Masks().Changed());
    EXPECT_FALSE(wxFileExists(folder + "/" + kMasksFileName));
    // Yes: the masks are applied, then the viewer closes.
    wxTEST_DIALOG(EXPECT_TRUE(viewer->Close()),
                  wxExpectModal<wxMessageDialog>(wxID_YES).Describe("apply the masks?"));
    EXPECT_EQ(ReadProjectMasks(folder).masks.size(), 1u);
    EXPECT_EQ(ListedPercent(1), "00.00");
}
