// The page TIFFs the conversion writes, read back by the comparison's
// direct reader exactly as the toolkit reads them.
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/log.h>

#include "PageImageHelpers.h"
#include "conversion/PageRaster.h"
#include "engine/PageImageFiles.h"
#include "support/TestFiles.h"

TEST(PageImageFilesTest, TiffsReadLikeTheToolkitReadsThem)
{
    TempDir dir;
    const RgbImage image = PageLike(333, 257, 11);
    RgbRows rows;
    rows.data = image.GetData();
    rows.width = image.GetWidth();
    rows.height = image.GetHeight();
    rows.stride = image.GetWidth() * 3;
    wxString error;
    ASSERT_TRUE(WriteRgbTiff(dir / "packbits.tif", rows, 150, error, TiffCompression::PackBits));
    ASSERT_TRUE(WriteRgbTiff(dir / "plain.tif", rows, 72, error, TiffCompression::None));
    ASSERT_TRUE(ToToolkit(image).SaveFile(dir / "toolkit.tif", wxBITMAP_TYPE_TIFF));
    // A grey TIFF is not read directly: libtiff's RGBA reader reads it.
    wxImage grey = ToToolkit(image).ConvertToGreyscale();
    grey.SetOption(wxIMAGE_OPTION_TIFF_SAMPLESPERPIXEL, 1);
    ASSERT_TRUE(grey.SaveFile(dir / "grey.tif", wxBITMAP_TYPE_TIFF));

    for (const char* name : {"packbits.tif", "plain.tif", "toolkit.tif", "grey.tif"}) {
        SCOPED_TRACE(name);
        const wxImage expected = LoadWithToolkit(dir / name, wxBITMAP_TYPE_TIFF);
        const RgbImage loaded = LoadTiffImage(dir / name);
        EXPECT_TRUE(SamePixels(loaded, expected));
        EXPECT_EQ(loaded.resolution, ToolkitResolution(expected));
    }
    EXPECT_TRUE(SamePixels(LoadTiffImage(dir / "packbits.tif"), image));
    EXPECT_EQ(LoadTiffImage(dir / "packbits.tif").resolution.x, 150);
}

TEST(PageImageFilesTest, UnreadableTiffGivesAnInvalidImage)
{
    TempDir dir;
    const RgbImage image = PageLike(200, 150, 12);
    RgbRows rows{image.GetData(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 3};
    wxString error;
    ASSERT_TRUE(WriteRgbTiff(dir / "page.tif", rows, 150, error, TiffCompression::None));
    std::string bytes = ReadBytes(dir / "page.tif");
    // Cut inside the pixel data: the header still promises every strip.
    WriteBytes(dir / "cut.tif", bytes.substr(0, bytes.size() / 2));
    WriteBytes(dir / "text.tif", "not a TIFF at all");

    wxLogNull quiet;
    for (const char* name : {"cut.tif", "text.tif", "missing.tif"}) {
        SCOPED_TRACE(name);
        const RgbImage loaded = LoadTiffImage(dir / name);
        const wxImage expected = LoadWithToolkit(dir / name, wxBITMAP_TYPE_TIFF);
        EXPECT_EQ(loaded.IsOk(), expected.IsOk());
        if (loaded.IsOk())
            EXPECT_TRUE(SamePixels(loaded, expected));
        else
            EXPECT_FALSE(SamePixels(loaded, image));
    }
}

// A page image is written beside its place and renamed into it: a link
// planted where the page goes is replaced, and what it names is untouched;
// a FIFO there neither blocks the writer nor is written into.
TEST(PageImageFilesTest, PageTiffsReplaceWhatIsPlantedAtTheirPlace)
{
    TempDir dir;
    const RgbImage image = PageLike(64, 48, 3);
    RgbRows rows{image.GetData(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 3};
    WriteBytes(dir / "victim.txt", "precious");
    ASSERT_EQ(0, ::symlink((dir / "victim.txt").fn_str(), (dir / "linked.tif").fn_str()));
    ASSERT_EQ(0, ::mkfifo((dir / "fifo.tif").fn_str(), 0644));
    for (const char* name : {"linked.tif", "fifo.tif"}) {
        SCOPED_TRACE(name);
        wxString error;
        ASSERT_TRUE(WriteRgbTiff(dir / name, rows, 72, error, TiffCompression::PackBits)) << error;
        struct stat st {};
        ASSERT_EQ(::lstat((dir / name).fn_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        const RgbImage read = LoadTiffImage(dir / name);
        ASSERT_TRUE(read.IsOk());
        EXPECT_EQ(0, std::memcmp(read.GetData(), image.GetData(), image.ByteCount()));
    }
    EXPECT_EQ(ReadBytes(dir / "victim.txt"), "precious");
}
