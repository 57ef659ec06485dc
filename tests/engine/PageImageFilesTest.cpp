#include <sys/stat.h>
// Reading page TIFFs and writing PNG copies through the direct routes,
// checked against the toolkit's own codecs on real files.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <zlib.h>

#include "engine/ChangedRegions.h"
#include "engine/PageCompare.h"
#include "engine/PageImageFiles.h"
#include "PageImageHelpers.h"
#include "support/TestFiles.h"

namespace {

RgbImage Noise(int w, int h, unsigned seed)
{
    RgbImage image(w, h, false);
    std::mt19937 random(seed);
    for (size_t i = 0; i < size_t(w) * h * 3; ++i)
        image.GetData()[i] = static_cast<unsigned char>(random());
    return image;
}

struct Chunk {
    std::string type;
    std::string data;
    bool crcOk = false;
};

// The chunks of a PNG file, each with whether its CRC is right.
std::vector<Chunk> ReadChunks(const std::string& bytes)
{
    std::vector<Chunk> chunks;
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint32_t length = be32(at);
        if (at + 12 + length > bytes.size())
            break;
        Chunk chunk;
        chunk.type = bytes.substr(at + 4, 4);
        chunk.data = bytes.substr(at + 8, length);
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4), 4 + length);
        chunk.crcOk = crc == be32(at + 8 + length);
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

TEST(PageImageFilesTest, PngCopiesDecodeToTheSamePixels)
{
    TempDir dir;
    // Sizes around the edges of the encoder's row staging and output
    // growth: one pixel, one row, one column, many chunks of rows, and an
    // image that does not compress at all.
    const struct {
        RgbImage image;
        const char* what;
    } cases[] = {
        {PageLike(1, 1, 1), "one pixel"},       {PageLike(997, 1, 2), "one row"},
        {PageLike(1, 300, 3), "one column"},    {PageLike(700, 400, 4), "many staging chunks"},
        {Noise(600, 500, 5), "incompressible"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString path = dir / "copy.png";
        ASSERT_TRUE(SavePng(c.image, path));
        EXPECT_TRUE(SamePixels(LoadWithToolkit(path, wxBITMAP_TYPE_PNG), c.image));
        const std::vector<Chunk> chunks = ReadChunks(ReadBytes(path));
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks.back().type, "IEND");
        for (const Chunk& chunk : chunks)
            EXPECT_TRUE(chunk.crcOk) << chunk.type;
    }
}

TEST(PageImageFilesTest, PngKeepsTheResolutionOfThePageImage)
{
    TempDir dir;
    RgbImage image = PageLike(40, 30, 7);
    image.resolution = {150, 150, ResolutionUnit::Inches};
    ASSERT_TRUE(SavePng(image, dir / "res.png"));
    ASSERT_TRUE(SavePng(PageLike(40, 30, 7), dir / "plain.png"));

    auto find = [](const std::vector<Chunk>& chunks, const std::string& type) -> const Chunk* {
        for (const Chunk& chunk : chunks)
            if (chunk.type == type)
                return &chunk;
        return nullptr;
    };
    const std::vector<Chunk> chunks = ReadChunks(ReadBytes(dir / "res.png"));
    const Chunk* size = find(chunks, "pHYs");
    ASSERT_NE(size, nullptr);
    // 150 dots per inch is 5905 per metre (truncated, as the toolkit does).
    EXPECT_EQ(size->data, std::string("\x00\x00\x17\x11\x00\x00\x17\x11\x01", 9));
    EXPECT_TRUE(size->crcOk);
    EXPECT_EQ(find(ReadChunks(ReadBytes(dir / "plain.png")), "pHYs"), nullptr);
}

TEST(PageImageFilesTest, PngCopiesAreEncodedOnceAndWrittenToEveryPath)
{
    TempDir dir;
    const RgbImage image = PageLike(120, 80, 9);
    EXPECT_EQ(SavePngCopies(image, {dir / "a.png", dir / "b.png"}), "");
    EXPECT_EQ(ReadBytes(dir / "a.png"), ReadBytes(dir / "b.png"));
    EXPECT_TRUE(SamePixels(LoadWithToolkit(dir / "b.png", wxBITMAP_TYPE_PNG), image));
}

TEST(PageImageFilesTest, FailedSaveNamesThePathAndLeavesNoFile)
{
    TempDir dir;
    const wxString missingFolder = dir / "gone/x.png";
    EXPECT_EQ(SavePngCopies(PageLike(10, 10, 1), {dir / "ok.png", missingFolder}), missingFolder);
    EXPECT_TRUE(wxFileExists(dir / "ok.png"));
    EXPECT_FALSE(SavePng(PageLike(10, 10, 1), missingFolder));
    EXPECT_FALSE(SavePng(RgbImage(), dir / "empty.png"));
    EXPECT_FALSE(wxFileExists(dir / "empty.png"));
#ifdef __linux__
    struct stat st {};
    if (::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
        // Every write fails: the file (here the device) is reported, and the
        // device stays (root could unlink it).
        EXPECT_EQ(SavePngCopies(PageLike(50, 50, 2), {"/dev/full"}), "/dev/full");
        EXPECT_EQ(::stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
#endif
}

TEST(PageImageFilesTest, SameSavedPngOnlyForEqualPixelsAndOptions)
{
    const RgbImage page = PageLike(30, 20, 4);
    RgbImage changed = page.Copy();
    changed.SetRGB(29, 19, 0, 0, 1);
    RgbImage withResolution = page.Copy();
    withResolution.resolution = {150, 150, ResolutionUnit::Inches};
    const struct {
        RgbImage other;
        bool same;
        const char* what;
    } cases[] = {
        {page.Copy(), true, "equal copy"},           {page, true, "shared data"},
        {changed, false, "last pixel differs"},      {PageLike(20, 30, 4), false, "other size"},
        {withResolution, false, "other resolution"}, {RgbImage(), false, "invalid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavesAsSamePng(page, c.other), c.same) << c.what;
}

TEST(PageImageFilesTest, ATiffClaimingMoreThanAPageIsRefused)
{
    // A few hundred bytes that claim 20000 x 20000 pixels: reading them would
    // take gigabytes and seconds.
    TempDir dir;
    const std::string path = (dir / "huge.tif").utf8_string();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 20000u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 20000u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 20000u);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    const unsigned char run[] = {0x81, 0xff};  // one run, far too short
    ASSERT_EQ(TIFFWriteRawStrip(tif, 0, const_cast<unsigned char*>(run), 2), 2);
    TIFFClose(tif);
    EXPECT_LT(ReadBytes(dir / "huge.tif").size(), 1000u);
    EXPECT_FALSE(LoadTiffImage(dir / "huge.tif").IsOk());
}

}  // namespace

namespace {

// The image, its pixels and the resolution the toolkit's handler gives for
// the file, against the core's own decoders (the fast one and libpng's).
void ExpectDecodedAsTheToolkitDoes(const wxString& path)
{
    const wxImage expected = LoadWithToolkit(path, wxBITMAP_TYPE_PNG);
    const RgbImage decoded = LoadPngImage(path);
    ASSERT_EQ(decoded.IsOk(), expected.IsOk());
    if (!expected.IsOk())
        return;
    EXPECT_TRUE(SamePixels(decoded, expected));
    EXPECT_EQ(decoded.resolution, ToolkitResolution(expected));
}

}  // namespace

TEST(PageImageFilesTest, PngsDecodeAsTheToolkitDecodesThem)
{
    TempDir dir;
    // The toolkit's own writer with its adaptive filters uses every row
    // filter; ours uses none; both at sizes at the edges of a row.
    const RgbImage images[] = {PageLike(1, 1, 1), PageLike(1, 300, 3), PageLike(997, 2, 2),
                               PageLike(700, 400, 4), Noise(333, 211, 5)};
    for (const RgbImage& source : images) {
        SCOPED_TRACE(source.GetWidth());
        RgbImage image = source.Copy();
        image.resolution = {150, 150, ResolutionUnit::Inches};
        ASSERT_TRUE(ToToolkit(image).SaveFile(dir / "toolkit.png", wxBITMAP_TYPE_PNG));
        ExpectDecodedAsTheToolkitDoes(dir / "toolkit.png");
        ASSERT_TRUE(SavePng(source, dir / "own.png"));
        ExpectDecodedAsTheToolkitDoes(dir / "own.png");
    }

    // Kinds the fast route leaves to libpng: alpha, grey, a palette, and a
    // file whose checksum is wrong (both refuse it).
    wxImage alpha = ToToolkit(PageLike(20, 10, 6));
    alpha.InitAlpha();
    alpha.GetAlpha()[3] = 7;
    ASSERT_TRUE(alpha.SaveFile(dir / "alpha.png", wxBITMAP_TYPE_PNG));
    ExpectDecodedAsTheToolkitDoes(dir / "alpha.png");
    wxImage grey = ToToolkit(PageLike(20, 10, 6));
    grey.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY);
    ASSERT_TRUE(grey.SaveFile(dir / "grey.png", wxBITMAP_TYPE_PNG));
    ExpectDecodedAsTheToolkitDoes(dir / "grey.png");
    wxImage palette = ToToolkit(PageLike(20, 10, 6));
    palette.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_PALETTE);
    ASSERT_TRUE(palette.SaveFile(dir / "palette.png", wxBITMAP_TYPE_PNG));
    ExpectDecodedAsTheToolkitDoes(dir / "palette.png");
    std::string bytes = ReadBytes(dir / "own.png");
    bytes[bytes.size() / 2] ^= 0x55;
    WriteBytes(dir / "damaged.png", bytes);
    ExpectDecodedAsTheToolkitDoes(dir / "damaged.png");
    EXPECT_FALSE(LoadPngImage(dir / "missing.png").IsOk());
    EXPECT_FALSE(LoadPngImage(dir.Path()).IsOk());  // a folder

    EXPECT_TRUE(SamePngBytes(dir / "own.png", dir / "own.png"));
    EXPECT_FALSE(SamePngBytes(dir / "own.png", dir / "damaged.png"));
    EXPECT_FALSE(SamePngBytes(dir / "own.png", dir / "missing.png"));
}

TEST(PageImageFilesTest, LoadingIntoAKeptBufferGivesWhatAFreshLoadGives)
{
    // One image and one file buffer read page after page, larger and
    // smaller, with and without a resolution, by the fast route and by
    // libpng's, and failing: each load gives exactly what a fresh load
    // gives, whatever the buffer held before.
    TempDir dir;
    RgbImage large = PageLike(700, 400, 4);
    large.resolution = {150, 150, ResolutionUnit::Inches};
    ASSERT_TRUE(SavePng(large, dir / "large.png"));
    ASSERT_TRUE(SavePng(Noise(20, 10, 8), dir / "small.png"));
    ASSERT_TRUE(ToToolkit(Noise(333, 211, 5)).SaveFile(dir / "filtered.png", wxBITMAP_TYPE_PNG));
    wxImage alpha = ToToolkit(PageLike(30, 20, 6));
    alpha.InitAlpha();
    ASSERT_TRUE(alpha.SaveFile(dir / "alpha.png", wxBITMAP_TYPE_PNG));
    std::string bytes = ReadBytes(dir / "large.png");
    bytes[bytes.size() / 2] ^= 0x55;
    WriteBytes(dir / "damaged.png", bytes);

    RgbImage image;
    std::vector<unsigned char> fileBytes;
    for (const char* name : {"large.png", "small.png", "filtered.png", "large.png", "damaged.png",
                             "small.png", "alpha.png", "missing.png", "filtered.png"}) {
        SCOPED_TRACE(name);
        const RgbImage fresh = LoadPngImage(dir / name);
        EXPECT_EQ(LoadPngInto(dir / name, image, fileBytes), fresh.IsOk());
        ASSERT_EQ(image.IsOk(), fresh.IsOk());
        if (!fresh.IsOk())
            continue;
        ASSERT_EQ(image.GetSize(), fresh.GetSize());
        EXPECT_EQ(std::memcmp(image.GetData(), fresh.GetData(), fresh.ByteCount()), 0);
        EXPECT_EQ(image.resolution, fresh.resolution);
    }

    // A page no larger than the last is decoded into the same memory; one
    // whose pixels are shared with a copy leaves that copy alone.
    ASSERT_TRUE(LoadPngInto(dir / "large.png", image, fileBytes));
    const unsigned char* kept = image.GetData();
    ASSERT_TRUE(LoadPngInto(dir / "small.png", image, fileBytes));
    EXPECT_EQ(image.GetData(), kept);
    const RgbImage copy = image;
    const RgbImage before = image.Copy();
    ASSERT_TRUE(LoadPngInto(dir / "filtered.png", image, fileBytes));
    EXPECT_NE(image.GetData(), copy.GetData());
    EXPECT_EQ(std::memcmp(copy.GetData(), before.GetData(), before.ByteCount()), 0);
}

TEST(PageImageFilesTest, APngClaimingMoreThanAPageIsRefusedFromItsHeader)
{
    // A small file whose header claims 100000 x 100000 pixels, with a
    // valid image data chunk behind it: no reader may try to decode it.
    TempDir dir;
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
    };
    std::string raw(200, '\0');
    std::vector<unsigned char> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                       uLong(raw.size())),
              Z_OK);
    for (const char colourType : {char(2), char(6), char(0)}) {
        SCOPED_TRACE(int(colourType));
        const std::string file =
            std::string("\x89PNG\r\n\x1a\n", 8) +
            chunk("IHDR", be32(100000) + be32(100000) + std::string{8, colourType, 0, 0, 0}) +
            chunk("IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize)) +
            chunk("IEND", "");
        EXPECT_LT(file.size(), 300u);
        WriteBytes(dir / "huge.png", file);
        EXPECT_FALSE(LoadPngImage(dir / "huge.png").IsOk());
        EXPECT_FALSE(LoadImageFile(dir / "huge.png").IsOk());
    }
}

TEST(PageImageFilesTest, AnyImageFileIsToldByItsFirstBytes)
{
    TempDir dir;
    UseToolkitCodecs();
    RgbImage page = PageLike(64, 48, 8);
    page.resolution = {150, 150, ResolutionUnit::Inches};
    ASSERT_TRUE(SavePng(page, dir / "page.png"));
    ASSERT_TRUE(ToToolkit(page).SaveFile(dir / "page.tif", wxBITMAP_TYPE_TIFF));
    ASSERT_TRUE(ToToolkit(page).SaveFile(dir / "page.jpg", wxBITMAP_TYPE_JPEG));
    // Names that do not tell the format: only the bytes do.
    ASSERT_TRUE(wxCopyFile(dir / "page.tif", dir / "tiff.png"));
    ASSERT_TRUE(wxCopyFile(dir / "page.jpg", dir / "jpeg.dat"));
    WriteBytes(dir / "text.png", "neither of them");

    EXPECT_TRUE(SamePixels(LoadImageFile(dir / "page.png"), page));
    // Kept as the PNG keeps it: pixels per metre, read as per centimetre.
    EXPECT_EQ(ImageResolution(LoadImageFile(dir / "page.png")), 150);
    EXPECT_TRUE(SamePixels(LoadImageFile(dir / "tiff.png"), page));
    // JPEG is lossy: the same pixels as the toolkit's libjpeg reading.
    const RgbImage jpeg = LoadImageFile(dir / "jpeg.dat");
    EXPECT_TRUE(SamePixels(jpeg, LoadWithToolkit(dir / "page.jpg", wxBITMAP_TYPE_JPEG)));
    EXPECT_EQ(jpeg.resolution.x, 150);
    EXPECT_FALSE(LoadImageFile(dir / "text.png").IsOk());
    EXPECT_FALSE(LoadImageFile(dir / "missing.png").IsOk());
    EXPECT_FALSE(LoadImageFile(dir.Path()).IsOk());
    // Cut in half: refused, not half read.
    const std::string bytes = ReadBytes(dir / "page.jpg");
    WriteBytes(dir / "cut.jpg", bytes.substr(0, 40));
    EXPECT_FALSE(LoadImageFile(dir / "cut.jpg").IsOk());
}

// The recompare's own route for a page whose bytes are on record: decoded
// straight into the faded copy, the checksums not computed again. It gives
// the faded copy of the full decode, with its resolution, for the
// program's own PNGs, and refuses any other kind (the caller then decodes
// it in full); the hash tells one file's bytes from another's.
TEST(PageImageFilesTest, OwnPngsDecodeStraightIntoTheirFadedCopy)
{
    TempDir dir;
    RgbImage page = PageLike(700, 400, 4);
    page.resolution = {150, 150, ResolutionUnit::Inches};
    ASSERT_TRUE(SavePng(page, dir / "own.png"));
    ASSERT_TRUE(ToToolkit(Noise(333, 211, 5)).SaveFile(dir / "filtered.png", wxBITMAP_TYPE_PNG));

    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadPngFile(dir / "own.png", bytes));
    RgbImage full, faded, expected;
    ASSERT_TRUE(DecodePngInto(bytes, full));
    ASSERT_TRUE(PaintUnchanged(expected, full));
    for (const bool checksums : {true, false}) {
        ASSERT_TRUE(DecodePngInto(bytes, faded, {true, checksums}));
        ASSERT_EQ(faded.GetSize(), expected.GetSize());
        EXPECT_EQ(std::memcmp(faded.GetData(), expected.GetData(), expected.ByteCount()), 0);
        EXPECT_EQ(faded.resolution, full.resolution);
    }
    // Without checksums, the pixels of a full decode.
    RgbImage unchecked;
    ASSERT_TRUE(DecodePngInto(bytes, unchecked, {false, false}));
    EXPECT_EQ(std::memcmp(unchecked.GetData(), full.GetData(), full.ByteCount()), 0);

    std::vector<unsigned char> other;
    ASSERT_TRUE(ReadPngFile(dir / "filtered.png", other));
    EXPECT_FALSE(DecodePngInto(other, faded, {true, false}));
    EXPECT_FALSE(faded.IsOk());
    EXPECT_TRUE(DecodePngInto(other, faded));

    EXPECT_EQ(HashBytes(bytes.data(), bytes.size()), HashBytes(bytes.data(), bytes.size()));
    EXPECT_FALSE(HashBytes(bytes.data(), bytes.size()) == HashBytes(other.data(), other.size()));
    std::vector<unsigned char> flipped = bytes;
    flipped[flipped.size() / 2] ^= 1;
    EXPECT_FALSE(HashBytes(bytes.data(), bytes.size()) ==
                 HashBytes(flipped.data(), flipped.size()));
    // The length counts: a shorter run of the same bytes hashes apart.
    EXPECT_FALSE(HashBytes(bytes.data(), 40) == HashBytes(bytes.data(), 41));
}
