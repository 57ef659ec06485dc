// The viewer on a project made the way a user makes one: two PDFs drawn
// with cairo, converted by the real renderer and compared by the real
// engine. Saves screenshots for people to look at.
#include <cairo.h>

#include <gtest/gtest.h>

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
    using ViewerDlg::listCtrl;
    using ViewerDlg::overviewPane;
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
