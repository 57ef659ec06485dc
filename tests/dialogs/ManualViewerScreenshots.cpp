// Pictures of the viewer and the recompare window for the user manual
// (data/Help/viewer.png and recompare.png are taken from these captures):
// a price list in two versions, drawn as real PDFs, converted by the real
// renderer and compared by the real engine.
#include <cairo.h>

#include <gtest/gtest.h>
#include <wx/listctrl.h>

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

struct PriceRow {
    const char* item;
    const char* price;
};

constexpr PriceRow kSpringPrices[] = {
    {"Garden chair, oak", "89.00"},  {"Garden table, oak", "249.00"},
    {"Parasol, 3 m", "59.90"},       {"Cushion, striped", "12.50"},
    {"Flower box, large", "24.90"},  {"Watering can, 10 l", "14.90"},
    {"Lantern, solar", "19.90"},     {"Deck chair", "79.00"},
};

void Text(cairo_t* cr, double x, double y, double size, const char* text, bool bold = false)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

// Page 1: the price list; the new version has a new date, one changed
// price and a stamp. Page 2: the terms, moved down by one line in the new
// version. Page 3: unchanged.
PdfPage PricePage(bool revised)
{
    PdfPage page;
    page.draw = [revised](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        Text(cr, 72, 96, 26, "Price list", true);
        Text(cr, 72, 124, 12, revised ? "Valid from 1 April" : "Valid from 1 March");
        double y = 180;
        for (const PriceRow& row : kSpringPrices) {
            const bool changed = revised && std::string(row.item) == "Cushion, striped";
            Text(cr, 72, y, 13, row.item);
            Text(cr, 460, y, 13, changed ? "13.90" : row.price);
            y += 28;
        }
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.7);
        cairo_rectangle(cr, 72, y, 468, 2);
        cairo_fill(cr);
        if (revised) {
            cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
            Text(cr, 380, 110, 16, "NEW PRICES", true);
        }
    };
    return page;
}

PdfPage TermsPage(bool revised)
{
    PdfPage page;
    page.draw = [revised](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        Text(cr, 72, 96, 20, "Terms of delivery", true);
        const char* lines[] = {
            "Orders received before noon are shipped on the same day.",
            "Delivery is free for orders above 100.00.",
            "Goods may be returned within 30 days in their original packing.",
            "Prices include value added tax.",
        };
        double y = revised ? 160 : 140;
        for (const char* line : lines) {
            Text(cr, 72, y, 12, line);
            y += 20;
        }
    };
    return page;
}

PdfPage ContactPage()
{
    PdfPage page;
    page.draw = [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        Text(cr, 72, 96, 20, "Contact", true);
        Text(cr, 72, 140, 12, "Open Monday to Saturday, 9 to 18.");
    };
    return page;
}

} // namespace

TEST(ManualViewerScreenshots, ViewerAndRecompareShowARealComparison)
{
    ResetGlobals();
    TempDir temp;
    const wxString docs = temp / "docs";
    ASSERT_TRUE(MakeFolders(docs));
    ASSERT_TRUE(WritePdf(docs + "/Price list March.pdf",
                         {PricePage(false), TermsPage(false), ContactPage()}));
    ASSERT_TRUE(WritePdf(docs + "/Price list April.pdf",
                         {PricePage(true), TermsPage(true), ContactPage()}));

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
