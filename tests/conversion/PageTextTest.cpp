// The words of a page lie where the renderer draws them: poppler's text
// boxes in points of the displayed page, from its top-left corner, through
// page rotation and a crop box, against the ink of the rendered page.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <cairo.h>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <wx/tokenzr.h>

#include "HandPdf.h"
#include "conversion/PageRaster.h"
#include "conversion/PageText.h"
#include "settings/DataFiles.h"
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

namespace {

// The words as they were read through poppler's document interface, kept
// here as the model the reader is held against: the page's word list
// (text_list), each word's UTF-16 taken to characters (a lone surrogate
// half becoming the replacement character), trimmed, boxes clamped.
wxString ModelText(const poppler::ustring& utf16)
{
    std::wstring text;
    for (size_t i = 0; i < utf16.size(); ++i) {
        const unsigned unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            text.push_back(wchar_t(0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00)));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            text.push_back(wchar_t(0xFFFD));
        } else {
            text.push_back(wchar_t(unit));
        }
    }
    return wxString(text);
}

std::vector<PdfPageText> ModelRead(const wxString& path, const std::vector<int>& pages, int dpi)
{
    std::vector<PdfPageText> texts(pages.size());
    const OpenedDocument opened = OpenPdf(path);
    if (!opened.document)
        return texts;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i] < 1 || pages[i] > opened.document->pages())
            continue;
        std::unique_ptr<poppler::page> page(opened.document->create_page(pages[i] - 1));
        if (!page)
            continue;
        PdfPageText& text = texts[i];
        const PagePixelSize size = PagePixels(*page, dpi);
        text.widthPixels = size.width;
        text.heightPixels = size.height;
        for (const poppler::text_box& box : page->text_list()) {
            const poppler::rectf r = box.bbox();
            PageWord word{r.left(), r.top(), r.right(), r.bottom(), ModelText(box.text())};
            word.text.Trim(true).Trim(false);
            if (word.text.empty() || !std::isfinite(word.x0) || !std::isfinite(word.y0) ||
                !std::isfinite(word.x1) || !std::isfinite(word.y1))
                continue;
            for (double* v : {&word.x0, &word.y0, &word.x1, &word.y1})
                *v = std::clamp(*v, -10000.0, 10000.0);
            if (word.x1 < word.x0)
                std::swap(word.x0, word.x1);
            if (word.y1 < word.y0)
                std::swap(word.y0, word.y1);
            text.words.push_back(word);
        }
        text.ok = true;
    }
    return texts;
}

// Reads `pages` of `path` with a reader and through the model, and expects
// the same words with the same boxes to the last bit. Returns the number of
// words compared.
size_t ExpectSameAsModel(const wxString& path, const std::vector<int>& pages, int dpi)
{
    const std::vector<PdfPageText> model = ModelRead(path, pages, dpi);
    const std::vector<PdfPageText> read = PdfTextReader().Read(path, pages, dpi);
    EXPECT_EQ(read.size(), model.size());
    size_t words = 0;
    for (size_t p = 0; p < std::min(read.size(), model.size()); ++p) {
        SCOPED_TRACE("page " + std::to_string(pages[p]));
        EXPECT_EQ(read[p].ok, model[p].ok);
        EXPECT_EQ(read[p].widthPixels, model[p].widthPixels);
        EXPECT_EQ(read[p].heightPixels, model[p].heightPixels);
        EXPECT_EQ(read[p].words.size(), model[p].words.size());
        for (size_t w = 0; w < std::min(read[p].words.size(), model[p].words.size()); ++w) {
            const PageWord& a = read[p].words[w];
            const PageWord& b = model[p].words[w];
            EXPECT_EQ(a.text, b.text) << "word " << w;
            // Exact: the boxes are recorded as they are.
            EXPECT_EQ(a.x0, b.x0) << "word " << w << " " << b.text;
            EXPECT_EQ(a.y0, b.y0) << "word " << w << " " << b.text;
            EXPECT_EQ(a.x1, b.x1) << "word " << w << " " << b.text;
            EXPECT_EQ(a.y1, b.y1) << "word " << w << " " << b.text;
        }
        words += model[p].words.size();
    }
    return words;
}

std::vector<int> PagesUpTo(int count)
{
    std::vector<int> pages;
    for (int p = 1; p <= count; ++p)
        pages.push_back(p);
    return pages;
}

}  // namespace

// The reader lays the words out with poppler's text device directly; what
// it records must be what poppler's word list gave, word for word and box
// for box: embedded fonts of several kinds, text turned in every direction,
// odd page sizes (the pixel sizes), page rotation and crop boxes, the
// standard fonts, and a font whose character mapping gives text no decoder
// should trust (NUL, surrogate halves, characters beyond the first plane,
// byte order marks, spaces).
TEST(PageTextTest, TheReaderRecordsWhatPopplersWordListGives)
{
    TempDir dir;
    const char* faces[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Nimbus Roman",
                           "URW Gothic"};
    std::vector<PdfPage> pages;
    for (int p = 0; p < 10; ++p) {
        PdfPage page;
        page.widthPt = 595.3 + 11.7 * p;
        page.heightPt = 841.9 - 13.3 * p;
        page.draw = [p, &faces](cairo_t* cr) {
            const char* lines[] = {
                "The quick brown fox jumps over the lazy dog.",
                "Straße, café, naïve — “quoted” and ‘single’ ffi ffl fi.",
                "Ελληνικά, кириллица, 1234567890 (x + y) = z; a/b",
                "tight    spaced\ttabbed words-with-dashes end.",
            };
            cairo_set_source_rgb(cr, 0, 0, 0);
            for (int f = 0; f < 5; ++f) {
                cairo_select_font_face(cr, faces[(f + p) % 5],
                                       f % 2 ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                       f % 3 ? CAIRO_FONT_WEIGHT_NORMAL : CAIRO_FONT_WEIGHT_BOLD);
                cairo_set_font_size(cr, 7 + 3 * f + p);
                for (int l = 0; l < 4; ++l) {
                    cairo_move_to(cr, 30 + 3 * p, 40 + 120 * f + 22 * l);
                    cairo_show_text(cr, lines[(l + f) % 4]);
                }
            }
            // Turned text: the word boxes of all four directions and of a
            // slant; and a word past the page's edge.
            for (int turn = 0; turn < 5; ++turn) {
                cairo_save(cr);
                cairo_translate(cr, 300, 420);
                cairo_rotate(cr, turn == 4 ? 0.3 + 0.1 * p : turn * M_PI / 2);
                cairo_move_to(cr, 20, 0);
                cairo_set_font_size(cr, 12);
                cairo_show_text(cr, "turned words here");
                cairo_restore(cr);
            }
            cairo_move_to(cr, -40, -5);
            cairo_show_text(cr, "outside the page");
        };
        pages.push_back(page);
    }
    const wxString drawn = dir / "drawn.pdf";
    ASSERT_TRUE(WritePdf(drawn, pages));
    for (int dpi : {72, 150, 300})
        EXPECT_GT(ExpectSameAsModel(drawn, PagesUpTo(11), dpi), 1000u);

    // Standard fonts through page rotation and crop boxes (with fractions,
    // for the pixel sizes), and a font mapped to awkward characters.
    const std::string fonts =
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
        "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >> "
        "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier /ToUnicode 5 0 R >> >> >>";
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CMapName /Odd def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "9 beginbfchar\n"
        "<41> <0000>\n<42> <D800>\n<43> <DC00>\n<44> <D83DDE00>\n<45> <FEFF>\n"
        "<46> <0020>\n<47> <00A0>\n<48> <DBFFDFFF>\n<49> <FFFE>\n"
        "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    const std::string content =
        "BT /F1 14 Tf 72 700 Td (Helvetica words, and more words) Tj ET "
        "BT /F2 20 Tf 1 0 0 1 90 500 Tm (Times bold) Tj 0 1 -1 0 300 300 Tm (going up) Tj ET "
        "BT /F3 12 Tf 72 400 Td (xAx xBx xCx xDx) Tj 0 -20 Td (Exy xEx xFx xGx xHx xIx) Tj "
        "0 -20 Td (AAA BBB DDD EEE FFF) Tj 0 -20 Td (Ax Bx Cx Dx Ex Fx Gx Hx Ix) Tj ET";
    const std::string boxes[] = {
        "/MediaBox [0 0 612 792]",
        "/MediaBox [0 0 612 792] /Rotate 90",
        "/MediaBox [0 0 612 792] /Rotate 180",
        "/MediaBox [0 0 612 792] /Rotate 270",
        "/MediaBox [0 0 612 792] /Rotate -90",
        "/MediaBox [0 0 612 792] /CropBox [50.25 350.5 400.75 700.125]",
        "/MediaBox [0 0 612 792] /CropBox [50.25 350.5 400.75 700.125] /Rotate 90",
        "/MediaBox [0 0 612 792] /CropBox [400 700 50 350] /Rotate 270",
        "/MediaBox [-100 -100 500.3 600.7] /Rotate 180",
    };
    for (const std::string& box : boxes) {
        SCOPED_TRACE(box);
        const wxString path = dir / "hand.pdf";
        WriteBytes(path, BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R " + box + " " + fonts +
                                       " /Contents 4 0 R >>",
                                   Stream(content), Stream(cmap)}));
        for (int dpi : {72, 150})
            EXPECT_GT(ExpectSameAsModel(path, {1, 2, 0}, dpi), 10u);
    }

    // The document the program ships, and any real PDFs named in
    // SIDORA_WORDS_CHECK_PDFS (separated by colons), every page.
    wxArrayString real;
    real.push_back(FindDataFile("test.pdf"));
    if (const char* more = std::getenv("SIDORA_WORDS_CHECK_PDFS"))
        for (const wxString& path : wxStringTokenize(wxString::FromUTF8(more), ":"))
            real.push_back(path);
    for (const wxString& path : real) {
        SCOPED_TRACE(path);
        const OpenedDocument opened = OpenPdf(path);
        ASSERT_TRUE(opened.document);
        ExpectSameAsModel(path, PagesUpTo(opened.document->pages()), 150);
    }
}

// A word's text is decoded as poppler's document interface decoded it:
// every character there is, and the text cut where that decoding stopped.
TEST(PageTextTest, WordTextIsDecodedAsPopplersWordListDecodedIt)
{
    auto encode = [](unsigned code) {
        std::string s;
        if (code < 0x80) {
            s += char(code);
        } else if (code < 0x800) {
            s += char(0xC0 | (code >> 6));
            s += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            s += char(0xE0 | (code >> 12));
            s += char(0x80 | ((code >> 6) & 0x3F));
            s += char(0x80 | (code & 0x3F));
        } else {
            s += char(0xF0 | (code >> 18));
            s += char(0x80 | ((code >> 12) & 0x3F));
            s += char(0x80 | ((code >> 6) & 0x3F));
            s += char(0x80 | (code & 0x3F));
        }
        return s;
    };
    auto model = [](const std::string& utf8) {
        return ModelText(poppler::ustring::from_utf8(utf8.c_str())).ToStdWstring();
    };
    // Every character but NUL and the surrogate halves, in one text.
    std::string all;
    for (unsigned code = 1; code <= 0x10FFFF; ++code)
        if (code < 0xD800 || code > 0xDFFF)
            all += encode(code);
    const std::wstring decoded = DecodeWordText(all.c_str());
    EXPECT_EQ(decoded.size(), 0x10FFFFu - 0x800u);
    EXPECT_TRUE(decoded == model(all));
    // Where the decoding stops.
    const std::string cases[] = {
        "",
        "a" + encode(0xD800) + "b",
        "a" + encode(0xDBFF) + encode(0xDFFF) + "b",
        encode(0xDC00),
        encode(0xFEFF) + "b",
        "a" + encode(0xFEFF) + encode(0xFFFE) + "b",
        "a\xF4\x90\x80\x80"
        "b",
        "a\xC0\x80"
        "b",
        "a\xE0\x9F\xBF"
        "b",
        "a\xF0\x8F\xBF\xBF"
        "b",
        "a\x80"
        "b",
        "a\xF8\x88\x80\x80\x80"
        "b",
        "a\xFF"
        "b",
        "a\xC3",
        "a\xE2\x82",
        "a\xE2\x82"
        "b",
        "a\xF0\x9F\x98",
        " spaced " + encode(0x1F600) + " ",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        EXPECT_TRUE(DecodeWordText(c.c_str()) == model(c));
    }
}
