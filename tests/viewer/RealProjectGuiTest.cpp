// The viewer on a project made the way a user makes one: two PDFs drawn
// with cairo, converted by the real renderer and compared by the real
// engine. Saves screenshots for people to look at.
#include <cairo.h>

#include <gtest/gtest.h>

#include "projects/AlignedPages.h"
#include "runs/Runs.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "support/GuiTestSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "viewer/ViewerDialog.h"

namespace {

class TestViewer : public ViewerDialog {
public:
    using ViewerDialog::ViewerDialog;
    using ViewerDlg::leftLabel;
    using ViewerDlg::listCtrl;
    using ViewerDlg::openButton;
    using ViewerDlg::overviewPane;
    using ViewerDlg::rightLabel;
    using ViewerDlg::rightPagePane;
};

// Three Letter pages of text-like lines. The second document differs on
// page 1 by a box, on page 2 by a moved block of lines, and not on page 3.
bool WriteDocuments(const wxString& first, const wxString& second)
{
    std::vector<PdfPage> a, b;
    for (unsigned page = 1; page <= 3; ++page) {
        PdfPage p;
        p.draw = [page](cairo_t* cr) { DrawTextLikeContent(cr, 612, 792, page); };
        a.push_back(p);
        PdfPage q;
        q.draw = [page](cairo_t* cr) {
            if (page == 2) {
                cairo_save(cr);
                cairo_translate(cr, 0, 14);
            }
            DrawTextLikeContent(cr, 612, 792, page);
            if (page == 2)
                cairo_restore(cr);
            if (page == 1) {
                cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
                cairo_rectangle(cr, 380, 120, 150, 90);
                cairo_fill(cr);
            }
        };
        b.push_back(q);
    }
    return WritePdf(first, a) && WritePdf(second, b);
}

}  // namespace

TEST(RealProjectGuiTest, ViewerShowsAComparedProject)
{
    ResetGlobals();
    TempDir temp;
    const wxString docs = temp / "docs";
    ASSERT_TRUE(MakeFolders(docs));
    ASSERT_TRUE(WriteDocuments(docs + "/before.pdf", docs + "/after.pdf"));

    AppSettings.baseDir = temp.Path();
    NewProjectRequest request;
    request.name = "Before and after";
    request.firstFiles = {docs + "/before.pdf"};
    request.secondFiles = {docs + "/after.pdf"};
    SilentProgress progress;
    const NewProjectOutcome made = NewProjectRun(request, progress, RunServices{});
    ASSERT_TRUE(made.IsDone()) << made.message;
    ASSERT_EQ(made.firstPageImages.size(), 3u);
    const wxString dir = made.folder;

    auto* viewer = new TestViewer(nullptr);
    ASSERT_TRUE(viewer->Load(dir));
    viewer->Show();
    PumpEvents(150);
    viewer->SetSize(0, 0, 1200, 950);
    PumpEvents(200);

    // The most different page first (the moved block), the unchanged one
    // last at 00.00.
    const auto& pages = viewer->Pages().Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(PageList::PageNumberOf(pages[0].firstPath), 2);
    EXPECT_EQ(viewer->listCtrl->GetItemText(2, 0), "00.00");
    EXPECT_EQ(viewer->listCtrl->GetItemText(0, 1), "before.pdf -page 2");
    SaveScreenshot(viewer, "viewer-real-project");

    // The page with the box, zoomed in on the box.
    viewer->GoNext();
    CustomScrWnd_1* overview = viewer->overviewPane;
    overview->StepZoom(0.1);  // 1.331 -> 1.728
    const ZoomState& zoom = overview->Zoom();
    const wxSize size = overview->GetClientSize();
    // The box's centre (455, 165) in overview pixels, from the picture's
    // bottom-right placement.
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(overview);
    click.m_x = size.x - zoom.overviewW + static_cast<int>(455 * zoom.overviewW / 612.0);
    click.m_y = size.y - zoom.overviewH + static_cast<int>(165 * zoom.overviewH / 792.0);
    click.m_leftDown = true;
    overview->ProcessWindowEvent(click);
    PumpEvents(100);
    SaveScreenshot(viewer, "viewer-real-project-zoomed");
    viewer->Destroy();
    PumpEvents(50);
    ResetGlobals();
}

TEST(RealProjectGuiTest, AnAlignedProjectShowsAPageOfOneSetAgainstWhite)
{
    ResetGlobals();
    TempDir temp;
    // The second document lacks the first one's middle page.
    std::vector<PdfPage> three(3), two(2);
    for (unsigned page = 0; page < 3; ++page)
        three[page].draw = [page](cairo_t* cr) { DrawTextLikeContent(cr, 612, 792, page); };
    two[0] = three[0];
    two[1] = three[2];
    ASSERT_TRUE(WritePdf(temp / "three.pdf", three));
    ASSERT_TRUE(WritePdf(temp / "two.pdf", two));
    AppSettings.baseDir = temp.Path();
    NewProjectRequest request;
    request.name = "Aligned";
    request.firstFiles = {temp / "three.pdf"};
    request.secondFiles = {temp / "two.pdf"};
    request.alignPages = true;
    SilentProgress progress;
    const NewProjectOutcome made = NewProjectRun(request, progress, RunServices{});
    ASSERT_TRUE(made.IsDone()) << made.message;

    auto* viewer = new TestViewer(nullptr);
    ASSERT_TRUE(viewer->Load(made.folder));
    viewer->Show();
    PumpEvents(150);
    viewer->SetSize(0, 0, 1200, 950);
    PumpEvents(200);
    EXPECT_EQ(viewer->GetTitle(), kAlignedViewerTitle);

    // The lone page, all red, comes first, with its warning; its second
    // side has no document and shows white.
    EXPECT_EQ(viewer->listCtrl->GetItemText(0, 1), "three.pdf -page 2");
    EXPECT_EQ(viewer->listCtrl->GetItemText(0, 2), "");
    EXPECT_EQ(viewer->listCtrl->GetItemText(0, 3), kOnlyInFirstWarning);
    EXPECT_EQ(viewer->leftLabel->GetLabel(), request.firstFiles[0] + " -page 2");
    EXPECT_EQ(viewer->rightLabel->GetLabel(), "");
    const wxString shot = SaveScreenshot(viewer->rightPagePane, "viewer-aligned-blank-side");
    wxImage pane;
    ASSERT_TRUE(!shot.empty() && pane.LoadFile(shot));
    long white = 0;
    for (int y = 0; y < pane.GetHeight(); ++y)
        for (int x = 0; x < pane.GetWidth(); ++x)
            white +=
                pane.GetRed(x, y) == 255 && pane.GetGreen(x, y) == 255 && pane.GetBlue(x, y) == 255;
    EXPECT_GT(white, long(pane.GetWidth()) * pane.GetHeight() * 9 / 10);

    // "Open in Acrobat..." opens the side that exists, and only it.
    static std::vector<std::pair<wxString, int>> calls;
    calls.clear();
    class RecordingBridge : public IPagimo {
    public:
        bool ConvertToTiff(const wxString&, const wxString&) override { return false; }
        bool OpenAtPage(const wxString& pdf, int page) override
        {
            calls.emplace_back(pdf, page);
            return true;
        }
        int GetPageCount(const wxString&) override { return 0; }
        wxString LastError() const override { return {}; }
    };
    viewer->makeBridge = [] { return new RecordingBridge; };
    ASSERT_TRUE(viewer->openButton->IsEnabled());
    wxCommandEvent open(wxEVT_BUTTON, viewer->openButton->GetId());
    open.SetEventObject(viewer->openButton);
    viewer->openButton->ProcessWindowEvent(open);
    PumpEvents(30);
    EXPECT_EQ(calls, (std::vector<std::pair<wxString, int>>{{request.firstFiles[0], 2}}));
    viewer->Destroy();
    PumpEvents(50);
    ResetGlobals();
}
