// The viewer and the recompare window on the manual's example: a price list
// in two versions, drawn as real PDFs, converted by the real renderer and
// compared by the real engine. (The manual's pictures themselves are made
// by tools/manual; this checks the same example in the test run.)
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include "ManualDocuments.h"
#include "conversion/ConversionRun.h"
#include "projects/FileLists.h"
#include "engine/ComparisonRun.h"
#include "engine/ReCompareDialog.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "support/GuiTestSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "viewer/ViewerDialog.h"

namespace {

class ManualViewer : public ViewerDialog {
public:
    using ViewerDialog::ViewerDialog;
    using ViewerDlg::listCtrl;
    using ViewerDlg::overviewPane;
};

}  // namespace

TEST(ManualViewerScreenshots, ViewerAndRecompareShowARealComparison)
{
    ResetGlobals();
    TempDir temp;
    const wxString docs = temp / "docs";
    ASSERT_TRUE(MakeFolders(docs));
    ASSERT_TRUE(WritePriceListPdf(docs + "/Price list March.pdf", false));
    ASSERT_TRUE(WritePriceListPdf(docs + "/Price list April.pdf", true));

    const wxString dir = temp / "Price list.cmp";
    ASSERT_TRUE(MakeFolders(dir + "/1/temp"));
    ASSERT_TRUE(MakeFolders(dir + "/2/temp"));
    ConversionJob conversion;
    conversion.firstFiles = {docs + "/Price list March.pdf"};
    conversion.secondFiles = {docs + "/Price list April.pdf"};
    conversion.projectDir = dir;
    SilentProgress progress;
    ASSERT_FALSE(ConvertProject(conversion, progress));
    ComparisonJob comparison;
    ListPageImages(dir, ".tif", comparison.firstPageImages, comparison.secondPageImages);
    comparison.projectDir = dir;
    comparison.baseDir = temp.Path();
    comparison.threshold = 45;
    comparison.reduceErrors = true;
    ASSERT_EQ(comparison.firstPageImages.size(), 3u);
    ASSERT_FALSE(ComparePages(comparison, progress));

    auto* viewer = new ManualViewer(nullptr);
    ASSERT_TRUE(viewer->Load(dir));
    viewer->Show();
    PumpEvents(150);
    viewer->SetSize(0, 0, 1000, 800);
    PumpEvents(200);
    // The unchanged contact page comes last.
    ASSERT_EQ(viewer->listCtrl->GetItemCount(), 3);
    EXPECT_EQ(viewer->listCtrl->GetItemText(2, 0), "00.00");

    // The price page, zoomed in on the changed price.
    for (unsigned i = 0; i < viewer->Pages().Pages().size(); ++i) {
        if (PageList::PageNumberOf(viewer->Pages().Pages()[i].firstPath) == 1)
            break;
        viewer->GoNext();
    }
    PumpEvents(100);
    CustomScrWnd_1* overview = viewer->overviewPane;
    const ZoomState& zoom = overview->Zoom();
    const wxSize size = overview->GetClientSize();
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(overview);
    // Near the changed price (460, 264) and the new date (72, 124), in
    // points of the Letter page.
    click.m_x = size.x - zoom.overviewW + static_cast<int>(400 * zoom.overviewW / 612.0);
    click.m_y = size.y - zoom.overviewH + static_cast<int>(220 * zoom.overviewH / 792.0);
    click.m_leftDown = true;
    overview->ProcessWindowEvent(click);
    PumpEvents(150);
    const wxString viewerShot = SaveScreenshot(viewer, "manual-viewer");
    EXPECT_FALSE(viewerShot.empty());

    {
        // The terms page, whose moved lines stay red at the usual settings.
        AppSettings.threshold = 45;
        AppSettings.reduceErrors = true;
        const PageResult& page = viewer->Pages().Pages()[0];
        ReCompareDialog recompare(viewer, page.firstPath, page.secondPath);
        recompare.SetSize(0, 0, 507, 481);
        recompare.Show();
        PumpEvents(200);
        EXPECT_FALSE(SaveScreenshot(&recompare, "manual-recompare").empty());
    }
    viewer->Destroy();
    PumpEvents(50);
    ResetGlobals();
}
