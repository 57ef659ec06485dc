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

#include "engine/PageImageFiles.h"
#include "PageImageHelpers.h"
#include "support/TestFiles.h"

namespace {

wxImage Noise(int w, int h, unsigned seed)
{
    wxImage image(w, h, false);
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
        wxImage image;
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
    wxImage image = PageLike(40, 30, 7);
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, 150);
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, 150);
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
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
    const wxImage image = PageLike(120, 80, 9);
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
    EXPECT_FALSE(SavePng(wxImage(), dir / "empty.png"));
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

TEST(PageImageFilesTest, ImageWithAlphaGoesThroughTheToolkit)
{
    TempDir dir;
    wxImage image = PageLike(16, 8, 3);
    image.InitAlpha();
    image.SetAlpha(3, 4, 17);
    ASSERT_TRUE(SavePng(image, dir / "alpha.png"));
    const wxImage back = LoadWithToolkit(dir / "alpha.png", wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(back.HasAlpha());
    EXPECT_EQ(back.GetAlpha(3, 4), 17);
    EXPECT_TRUE(SamePixels(back, image));
}

TEST(PageImageFilesTest, SameSavedPngOnlyForEqualPixelsAndOptions)
{
    const wxImage page = PageLike(30, 20, 4);
    wxImage changed = page.Copy();
    changed.SetRGB(29, 19, 0, 0, 1);
    wxImage withResolution = page.Copy();
    withResolution.SetOption(wxIMAGE_OPTION_RESOLUTION, 150);
    const struct {
        wxImage other;
        bool same;
        const char* what;
    } cases[] = {
        {page.Copy(), true, "equal copy"},           {page, true, "shared data"},
        {changed, false, "last pixel differs"},      {PageLike(20, 30, 4), false, "other size"},
        {withResolution, false, "other resolution"}, {wxImage(), false, "invalid"},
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

// The image, its pixels and the resolution options the toolkit's handler
// gives for the file, against the fast decoder's.
void ExpectDecodedAsTheToolkitDoes(const wxString& path)
{
    const wxImage expected = LoadWithToolkit(path, wxBITMAP_TYPE_PNG);
    const wxImage decoded = LoadPngImage(path);
    ASSERT_EQ(decoded.IsOk(), expected.IsOk());
    if (!expected.IsOk())
        return;
    EXPECT_TRUE(SamePixels(decoded, expected));
    EXPECT_EQ(decoded.HasAlpha(), expected.HasAlpha());
    for (const wxString& option :
         {wxIMAGE_OPTION_RESOLUTIONX, wxIMAGE_OPTION_RESOLUTIONY, wxIMAGE_OPTION_RESOLUTIONUNIT})
        EXPECT_EQ(decoded.GetOption(option), expected.GetOption(option)) << option;
}

}  // namespace

TEST(PageImageFilesTest, PngsDecodeAsTheToolkitDecodesThem)
{
    TempDir dir;
    // The toolkit's own writer with its adaptive filters uses every row
    // filter; ours uses none; both at sizes at the edges of a row.
    const wxImage images[] = {PageLike(1, 1, 1), PageLike(1, 300, 3), PageLike(997, 2, 2),
                              PageLike(700, 400, 4), Noise(333, 211, 5)};
    for (const wxImage& source : images) {
        SCOPED_TRACE(source.GetWidth());
        wxImage image = source.Copy();
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, 150);
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, 150);
        image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
        ASSERT_TRUE(image.SaveFile(dir / "toolkit.png", wxBITMAP_TYPE_PNG));
        ExpectDecodedAsTheToolkitDoes(dir / "toolkit.png");
        ASSERT_TRUE(SavePng(source, dir / "own.png"));
        ExpectDecodedAsTheToolkitDoes(dir / "own.png");
    }

    // Kinds the fast route leaves to the handler: alpha, grey, and a file
    // whose checksum is wrong (both refuse it).
    wxImage alpha = PageLike(20, 10, 6);
    alpha.InitAlpha();
    alpha.GetAlpha()[3] = 7;
    ASSERT_TRUE(alpha.SaveFile(dir / "alpha.png", wxBITMAP_TYPE_PNG));
    ExpectDecodedAsTheToolkitDoes(dir / "alpha.png");
    wxImage grey = PageLike(20, 10, 6);
    grey.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_GREY);
    ASSERT_TRUE(grey.SaveFile(dir / "grey.png", wxBITMAP_TYPE_PNG));
    ExpectDecodedAsTheToolkitDoes(dir / "grey.png");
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
