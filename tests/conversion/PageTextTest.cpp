// The words of a page lie where the renderer draws them: poppler's text
// boxes in points of the displayed page, from its top-left corner, through
// page rotation and a crop box, against the ink of the rendered page.
#include <algorithm>
#include <memory>
#include <string>

#include <cairo.h>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include "HandPdf.h"
#include "conversion/PageRaster.h"
#include "conversion/PageText.h"
#include "support/PdfFixtures.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

namespace {

struct Box {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
};

// The box of the dark pixels of page 1 of `path` rendered at 72 dpi.
Box InkOf(const wxString& path)
{
    const OpenedDocument opened = OpenPdf(path);
    Box ink;
    if (!opened.document)
        return ink;
    std::unique_ptr<poppler::page> page(opened.document->create_page(0));
    wxString error;
    (void)RenderPageRgb(*page, 72, error, [&](const RgbRows& rows) {
        for (int y = 0; y < rows.height; ++y) {
            const unsigned char* row = rows.data + size_t(y) * size_t(rows.stride);
            for (int x = 0; x < rows.width; ++x) {
                if (row[x * 3] < 128) {
                    ink.x0 = std::min(ink.x0, double(x));
                    ink.y0 = std::min(ink.y0, double(y));
                    ink.x1 = std::max(ink.x1, double(x + 1));
                    ink.y1 = std::max(ink.y1, double(y + 1));
                }
            }
        }
        return true;
    });
    return ink;
}

}  // namespace

TEST(PageTextTest, WordBoxesAreWhereThePageDrawsThem)
{
    const std::string font =
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    const std::string content = "BT /F1 24 Tf 100 600 Td (Hello) Tj ET";
    const struct {
        const char* name;
        std::string entries;
    } cases[] = {
        {"upright", "/MediaBox [0 0 612 792]"},
        {"rotated 90", "/MediaBox [0 0 612 792] /Rotate 90"},
        {"rotated 180", "/MediaBox [0 0 612 792] /Rotate 180"},
        {"rotated 270", "/MediaBox [0 0 612 792] /Rotate 270"},
        {"cropped", "/MediaBox [0 0 612 792] /CropBox [50 400 400 700]"},
        {"cropped and rotated", "/MediaBox [0 0 612 792] /CropBox [50 400 400 700] /Rotate 90"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = dir / "page.pdf";
        WriteBytes(path, OnePagePdf(c.entries + " " + font, content));
        const std::vector<PdfPageText> texts = ReadPdfPagesText(path, {1, 2}, 72);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_FALSE(texts[1].ok);  // no second page
        ASSERT_TRUE(texts[0].ok);
        ASSERT_EQ(texts[0].words.size(), 1u);
        const PageWord& word = texts[0].words[0];
        EXPECT_EQ(word.text, "Hello");
        const Box ink = InkOf(path);
        ASSERT_LT(ink.x0, ink.x1);
        // The ink lies inside the word's box, give or take a point of
        // smoothing, and the box is not much larger than the ink.
        EXPECT_GE(ink.x0, word.x0 - 1.5);
        EXPECT_GE(ink.y0, word.y0 - 1.5);
        EXPECT_LE(ink.x1, word.x1 + 1.5);
        EXPECT_LE(ink.y1, word.y1 + 1.5);
        EXPECT_LT((word.x1 - word.x0) * (word.y1 - word.y0),
                  3 * (ink.x1 - ink.x0) * (ink.y1 - ink.y0));
    }
}

TEST(PageTextTest, AFileThatIsNoPdfHasNoText)
{
    TempDir dir;
    WriteBytes(dir / "x.pdf", "not a pdf");
    const std::vector<PdfPageText> texts = ReadPdfPagesText(dir / "x.pdf", {1}, 72);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FALSE(texts[0].ok);
    EXPECT_FALSE(ReadPdfPagesText(dir / "missing.pdf", {1}, 72)[0].ok);
}

// One reader keeps a document open from batch to batch: pages asked for in
// any order, of two PDFs in turn and past the point where the document is
// opened again, give what a fresh reading of each batch gives.
TEST(PageTextTest, AReaderKeptFromBatchToBatchReadsWhatFreshReadsDo)
{
    TempDir dir;
    auto write = [&](const wxString& path, const std::string& prefix, int count) {
        std::vector<PdfPage> pages(size_t(count), PdfPage{});
        for (int p = 0; p < count; ++p) {
            const std::string text = prefix + std::to_string(p + 1);
            pages[size_t(p)].draw = [text](cairo_t* cr) {
                cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                       CAIRO_FONT_WEIGHT_NORMAL);
                cairo_set_font_size(cr, 20);
                cairo_move_to(cr, 72, 100);
                cairo_show_text(cr, text.c_str());
            };
        }
        ASSERT_TRUE(WritePdf(path, pages));
    };
    const wxString a = dir / "a.pdf", b = dir / "b.pdf";
    write(a, "alpha", 250);
    write(b, "beta", 3);
    const struct {
        wxString pdf;
        std::vector<int> pages;
    } batches[] = {
        {a, {2, 1}},   {a, {250, 7, 9}}, {b, {3}}, {a, {5}}, {a, std::vector<int>(200, 4)},
        {a, {6, 251}}, {b, {1, 2}}};
    PdfTextReader reader;
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.pdf + " page " + std::to_string(batch.pages.front()));
        const std::vector<PdfPageText> kept = reader.Read(batch.pdf, batch.pages, 72);
        const std::vector<PdfPageText> fresh = ReadPdfPagesText(batch.pdf, batch.pages, 72);
        ASSERT_EQ(kept.size(), batch.pages.size());
        ASSERT_EQ(fresh.size(), batch.pages.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].ok, fresh[i].ok);
            ASSERT_EQ(kept[i].words.size(), fresh[i].words.size());
            if (!kept[i].ok)
                continue;
            ASSERT_EQ(kept[i].words.size(), 1u);
            const wxString expected =
                (batch.pdf == a ? "alpha" : "beta") + std::to_string(batch.pages[i]);
            EXPECT_EQ(kept[i].words[0].text, expected);
            EXPECT_EQ(fresh[i].words[0].text, expected);
        }
    }
}
