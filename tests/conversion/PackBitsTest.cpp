// The PackBits encoder of the page TIFFs, against a decoder written from the
// TIFF description of the code, against the TIFF library's own decoder, and
// against the plain encoder it was made faster from, whose bytes it must
// write exactly.
#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <tiffio.h>

#include "conversion/PackBits.h"
#include "conversion/PageRaster.h"
#include "settings/DataFiles.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

// Decodes one PackBits row; an empty result for a malformed code.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& code)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < code.size();) {
        const int n = static_cast<int8_t>(code[i++]);
        if (n >= 0) {
            if (i + size_t(n) + 1 > code.size())
                return {};
            out.insert(out.end(), code.begin() + long(i), code.begin() + long(i) + n + 1);
            i += size_t(n) + 1;
        } else if (n != -128) {
            if (i >= code.size())
                return {};
            out.insert(out.end(), size_t(1 - n), code[i++]);
        }
    }
    return out;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& row)
{
    std::vector<uint8_t> out(PackBitsBound(row.size()) + 16, 0xEE);
    const size_t used = PackBitsRow(row.data(), row.size(), out.data());
    EXPECT_LE(used, PackBitsBound(row.size()));
    // Nothing written past the bound.
    for (size_t i = PackBitsBound(row.size()); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE);
    out.resize(used);
    return out;
}

std::vector<uint8_t> Repeat(size_t n, uint8_t value)
{
    return std::vector<uint8_t>(n, value);
}

std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + 1);
    return v;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(PackBitsTest, RowsDecodeToThemselves)
{
    std::mt19937 random(5);
    std::vector<uint8_t> noise(3825);
    for (uint8_t& b : noise)
        b = uint8_t(random() % 3);  // many short runs of two and three
    const struct {
        std::vector<uint8_t> row;
        const char* what;
    } cases[] = {
        {Repeat(1, 9), "one byte"},
        {Repeat(2, 9), "two equal bytes"},
        {Repeat(3, 9), "shortest run"},
        {Repeat(128, 255), "longest run"},
        {Repeat(129, 255), "run one past a code"},
        {Repeat(3825, 255), "white row of a 150 dpi page"},
        {Counting(127), "literal just under a code"},
        {Counting(128), "longest literal"},
        {Counting(129), "literal one past a code"},
        {Counting(1000), "long literal"},
        {Join({Counting(5), Repeat(2, 0), Counting(5)}), "pair inside a literal"},
        {Join({Counting(126), Repeat(3, 4), Counting(3)}), "run right at a literal's end"},
        {Join({Repeat(7, 1), Repeat(9, 2), Repeat(17, 3)}), "runs back to back"},
        {Join({Counting(1), Repeat(2, 200)}), "row ends on a pair"},
        {noise, "noise"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> code = Pack(c.row);
        EXPECT_EQ(Unpack(code), c.row) << c.what;
    }
    // Long runs are short codes: a white row of 3825 bytes takes 60.
    EXPECT_EQ(Pack(Repeat(3825, 255)).size(), 60u);
}

TEST(PackBitsTest, PageTiffReadsBackThroughTheTiffLibrary)
{
    TempDir dir;
    // Wide rows, several strips, and a last strip that is not full.
    const int width = 1275, height = 777;
    std::vector<uint8_t> pixels(size_t(width) * height * 3, 255);
    std::mt19937 random(8);
    for (int y = 0; y < height; y += 3)
        for (int x = 100; x < 1000; x += 1 + int(random() % 5))
            pixels[(size_t(y) * width + x) * 3 + random() % 3] = uint8_t(random());
    RgbRows rows{pixels.data(), width, height, width * 3};
    wxString error;
    const wxString path = dir / "page.tif";
    ASSERT_TRUE(WriteRgbTiff(path, rows, 150, error, TiffCompression::PackBits)) << error;

    TIFF* tif = TIFFOpen(path.utf8_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_PACKBITS);
    EXPECT_GT(TIFFNumberOfStrips(tif), 2u);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), uint32_t(y), 0), 1) << y;
        ASSERT_TRUE(std::equal(row.begin(), row.end(), pixels.begin() + long(y) * width * 3)) << y;
    }
    TIFFClose(tif);
}

// The encoder as it was before it was made faster, the model of the bytes
// the page TIFFs hold: runs found eight bytes at a time, literals scanned
// byte by byte.
size_t ModelRunLength(const uint8_t* p, size_t limit)
{
    const uint8_t value = p[0];
    const uint64_t pattern = 0x0101010101010101ull * value;
    size_t n = 1;
    while (n + 8 <= limit) {
        uint64_t word;
        std::memcpy(&word, p + n, 8);
        if (word != pattern)
            break;
        n += 8;
    }
    while (n < limit && p[n] == value)
        ++n;
    return n;
}

size_t ModelPackBitsRow(const uint8_t* row, size_t length, uint8_t* out)
{
    uint8_t* o = out;
    size_t i = 0;
    while (i < length) {
        const size_t run = ModelRunLength(row + i, std::min<size_t>(length - i, 128));
        if (run >= 3) {
            *o++ = static_cast<uint8_t>(257 - run);
            *o++ = row[i];
            i += run;
            continue;
        }
        const size_t start = i;
        const size_t end = std::min(length, start + 128);
        size_t j = i + run;
        while (j < end && !(j + 2 < length && row[j] == row[j + 1] && row[j] == row[j + 2]))
            ++j;
        const size_t count = j - start;
        *o++ = static_cast<uint8_t>(count - 1);
        std::memcpy(o, row + start, count);
        o += count;
        i = j;
    }
    return static_cast<size_t>(o - out);
}

// Expects the encoder to write what the model writes for `row`; each row is
// also encoded from an odd address, as rows of an odd width lie in a page.
void ExpectAsModel(const std::vector<uint8_t>& row, const std::string& what)
{
    std::vector<uint8_t> model(PackBitsBound(row.size()) + 1);
    model.resize(ModelPackBitsRow(row.data(), row.size(), model.data()));
    ASSERT_EQ(Pack(row), model) << what << ", " << row.size() << " bytes";
    std::vector<uint8_t> shifted(row.size() + 1);
    std::copy(row.begin(), row.end(), shifted.begin() + 1);
    std::vector<uint8_t> out(PackBitsBound(row.size()) + 1);
    out.resize(PackBitsRow(shifted.data() + 1, row.size(), out.data()));
    ASSERT_EQ(out, model) << what << " at an odd address";
}

}  // namespace

TEST(PackBitsTest, WritesTheBytesOfThePlainEncoder)
{
    // One byte repeated (the white rows of a page), every length to 1000
    // and some page widths beyond.
    for (size_t n = 0; n <= 1000; ++n)
        ExpectAsModel(Repeat(n, 255), "equal bytes");
    for (size_t n : {3825u, 7650u, 12753u, 65539u})
        ExpectAsModel(Repeat(n, 7), "equal bytes");

    // Runs of every length to 300 (across the code's 128) between literals,
    // runs and pairs, so that every edge of a run meets every kind of
    // neighbour at every offset from a code's start.
    const std::vector<std::vector<uint8_t>> sides = {{},
                                                     Counting(1),
                                                     Counting(2),
                                                     Counting(125),
                                                     Counting(126),
                                                     Counting(127),
                                                     Counting(128),
                                                     Repeat(2, 9),
                                                     Repeat(3, 9),
                                                     Repeat(130, 9),
                                                     Join({Counting(3), Repeat(2, 0)})};
    for (size_t n = 1; n <= 300; ++n)
        for (size_t before = 0; before < sides.size(); ++before)
            for (size_t after : {size_t(0), size_t(1), size_t(3), size_t(6), size_t(7), size_t(9)})
                ExpectAsModel(Join({sides[before], Repeat(n, 200), sides[after]}),
                              "run of " + std::to_string(n) + " after side " +
                                  std::to_string(before) + ", before side " +
                                  std::to_string(after));

    // Random rows of every kind of content: few values (many short runs
    // and pairs), pixels of gray (runs of three), long stretches of white
    // with specks, and noise.
    std::mt19937 random(11);
    for (int r = 0; r < 3000; ++r) {
        const size_t length = random() % (r % 10 == 0 ? 9000 : 400);
        std::vector<uint8_t> row(length, 255);
        const int kind = r % 4;
        for (size_t i = 0; i < length;) {
            if (kind == 0) {
                row[i++] = uint8_t(random() % 3);
            } else if (kind == 1) {
                const uint8_t gray = uint8_t(random() % 4 == 0 ? random() : 255);
                for (int c = 0; c < 3 && i < length; ++c)
                    row[i++] = gray;
            } else if (kind == 2) {
                i += random() % 300;
                if (i < length)
                    row[i++] = uint8_t(random());
            } else {
                row[i++] = uint8_t(random());
            }
        }
        ExpectAsModel(row, "random row " + std::to_string(r));
    }

    // The rows of real pages: text drawn by cairo and the document the
    // program ships, rendered by the real renderer.
    TempDir dir;
    PdfPage text;
    text.draw = [](cairo_t* cr) {
        cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        for (int line = 0; line < 40; ++line) {
            cairo_set_source_rgb(cr, line % 3 == 0 ? 0.8 : 0, 0, line % 5 == 0 ? 0.6 : 0);
            cairo_set_font_size(cr, 6 + line % 9);
            cairo_move_to(cr, 40 + line, 40 + 18 * line);
            cairo_show_text(cr, "PackBits rows of a page: white, gray edges, colour and ink.");
        }
    };
    ASSERT_TRUE(WritePdf(dir / "text.pdf", {text}));
    for (const wxString& pdf : {dir / "text.pdf", FindDataFile("test.pdf")}) {
        const OpenedDocument opened = OpenPdf(pdf);
        ASSERT_TRUE(opened.document) << pdf;
        std::unique_ptr<poppler::page> page(opened.document->create_page(0));
        wxString error;
        int rowsChecked = 0;
        ASSERT_TRUE(RenderPageRgb(*page, 150, error, [&](const RgbRows& rows) {
            for (int y = 0; y < rows.height; ++y) {
                const uint8_t* row = rows.data + size_t(y) * size_t(rows.stride);
                ExpectAsModel(std::vector<uint8_t>(row, row + size_t(rows.width) * 3),
                              pdf.ToStdString() + " row " + std::to_string(y));
                ++rowsChecked;
            }
            return true;
        })) << error;
        EXPECT_GT(rowsChecked, 40);
    }
}
