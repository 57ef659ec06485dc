// The PackBits encoder of the page TIFFs, against a decoder written from the
// TIFF description of the code and against the TIFF library's own decoder.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "conversion/PackBits.h"
#include "conversion/PageRaster.h"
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

}  // namespace
