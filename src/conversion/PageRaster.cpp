#include "conversion/PageRaster.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tiffio.h>
#include <unistd.h>

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>
#include <unistd.h>

#include "projects/ProjectFiles.h"
#include <wx/filefn.h>

#include "conversion/PackBits.h"
#include "engine/RgbImage.h"
#include "files/SafeWrite.h"

// poppler reports every syntax problem of a damaged file on standard error;
// the bridge reports failures through its results instead.
void QuietPopplerMessages()
{
    static std::once_flag once;
    std::call_once(
        once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

namespace {

int Round(double value)
{
    // The renderer sizes its bitmap as (int)(size + 0.5).
    const double rounded = value + 0.5;
    if (rounded >= 2147483647.0)
        return 2147483647;
    return rounded < 1 ? 1 : static_cast<int>(rounded);
}

}  // namespace

PagePixelSize PagePixels(double widthPt, double heightPt, int dpi)
{
    const double scale = dpi / 72.0;
    return {Round(std::fabs(widthPt) * scale), Round(std::fabs(heightPt) * scale)};
}

PagePixelSize PagePixels(const poppler::page& page, int dpi)
{
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    PagePixelSize size = PagePixels(box.width(), box.height(), dpi);
    const auto orientation = page.orientation();
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape)
        std::swap(size.width, size.height);
    return size;
}

OpenedDocument OpenPdf(const wxString& path)
{
    QuietPopplerMessages();
    OpenedDocument opened;
    // Only a regular file is opened: a FIFO named like a PDF would block the
    // program for good.
    if (!IsRegularFile(path)) {
        opened.error = "The file " + path + " is not a regular file";
        return opened;
    }
    const std::string name(path.fn_str());
    opened.document.reset(poppler::document::load_from_file(name));
    if (!opened.document) {
        opened.error = "Cannot read the PDF document " + path;
        return opened;
    }
    if (opened.document->is_locked()) {
        opened.document.reset();
        opened.error = "The PDF document " + path + " needs a password";
        return opened;
    }
    if (opened.document->pages() <= 0) {
        opened.document.reset();
        opened.error = "The PDF document " + path + " has no pages";
    }
    return opened;
}

bool RenderPageRgb(const poppler::page& page, int dpi, wxString& error,
                   const std::function<bool(const RgbRows&)>& sink)
{
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_hinting, false);
    renderer.set_paper_color(0xffffffff);
    // Packed R,G,B straight from the rasteriser: the rows can go to the
    // TIFF writer as they are.
    renderer.set_image_format(poppler::image::format_rgb24);
    const poppler::image image = renderer.render_page(&page, dpi, dpi);
    if (!image.is_valid() || image.format() != poppler::image::format_rgb24) {
        error = "The renderer could not draw the page";
        return false;
    }
    RgbRows rows;
    rows.data = reinterpret_cast<const unsigned char*>(image.const_data());
    rows.width = image.width();
    rows.height = image.height();
    rows.stride = image.bytes_per_row();
    return sink(rows);
}

// The rasteriser of one document: poppler's parser state, which lives while
// any document of the process is open, the document, and the output device
// with the settings of RenderPageRgb (RGB, white paper, anti-aliased text
// and graphics, no font hinting).
struct DocumentRenderer::Engine {
    GlobalParamsIniter parser{[](ErrorCategory, Goffset, const char*) {}};
    std::unique_ptr<PDFDoc> document;
    std::unique_ptr<SplashOutputDev> output;
};

DocumentRenderer::DocumentRenderer(const wxString& path) : engine(std::make_unique<Engine>())
{
    QuietPopplerMessages();
    // Only a regular file is opened: a FIFO named like a PDF would block the
    // program for good.
    if (!IsRegularFile(path)) {
        error = "The file " + path + " is not a regular file";
        return;
    }
    auto document = std::make_unique<PDFDoc>(
        std::make_unique<GooString>(std::string(path.fn_str())), GooString(), GooString());
    if (!document->isOk()) {
        error = document->getErrorCode() == errEncrypted
                    ? "The PDF document " + path + " needs a password"
                    : "Cannot read the PDF document " + path;
        return;
    }
    if (document->getNumPages() <= 0) {
        error = "The PDF document " + path + " has no pages";
        return;
    }
    SplashColor paper;
    paper[0] = paper[1] = paper[2] = 255;
    // Rows padded to single bytes: the bitmap has the image's layout (the
    // padding changes where rows start, never a pixel).
    auto output = std::make_unique<SplashOutputDev>(splashModeRGB8, 1, false, paper, true,
                                                    splashThinLineDefault);
    output->setFontAntialias(true);
    output->setVectorAntialias(true);
    output->setFreeTypeHinting(false, false);
    output->startDoc(document.get());
    engine->document = std::move(document);
    engine->output = std::move(output);
}

DocumentRenderer::~DocumentRenderer() = default;

bool DocumentRenderer::IsOk() const
{
    return engine->output != nullptr;
}

int DocumentRenderer::PageCount() const
{
    return IsOk() ? engine->document->getNumPages() : 0;
}

bool DocumentRenderer::Render(int index, int dpi, RgbImage& image, wxString& message)
{
    // The page drawn before is let go first: at most one page of this
    // document is in memory while the next is drawn.
    image = RgbImage();
    if (!IsOk() || index < 0 || index >= PageCount() || !engine->document->getPage(index + 1)) {
        message = wxString::Format("Page %d cannot be read", index + 1);
        return false;
    }
    // As RenderPageRgb: the crop box at `dpi`, the page's own rotation, not
    // for printing; the document is this thread's alone.
    engine->document->displayPageSlice(engine->output.get(), index + 1, dpi, dpi, 0, false, true,
                                       false, -1, -1, -1, -1);
    // The page bitmap becomes the image: rows without padding are the
    // image's own layout, so the pixels are never copied.
    std::shared_ptr<SplashBitmap> bitmap(engine->output->takeBitmap());
    if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 ||
        bitmap->getMode() != splashModeRGB8 || bitmap->getRowSize() != bitmap->getWidth() * 3 ||
        !bitmap->getDataPtr()) {
        message = "The renderer could not draw the page";
        return false;
    }
    const int width = bitmap->getWidth(), height = bitmap->getHeight();
    unsigned char* pixels = bitmap->getDataPtr();
    image = RgbImage(std::shared_ptr<unsigned char>(std::move(bitmap), pixels), width, height);
    image.resolution = {dpi, dpi, ResolutionUnit::Inches};
    return true;
}

RgbRows RowsOf(const RgbImage& image)
{
    RgbRows rows;
    rows.data = image.GetData();
    rows.width = image.GetWidth();
    rows.height = image.GetHeight();
    rows.stride = image.GetWidth() * 3;
    return rows;
}

namespace {

// libtiff's messages about one file go to that file's own handler, never to
// the process-wide one (which the toolkit turns into message boxes): the
// run reports a failed page once, in its own words, with the system's
// reason when there is one.
int KeepTiffMessage(TIFF*, void* user, const char*, const char*, va_list)
{
    auto* firstError = static_cast<int*>(user);
    if (*firstError == 0)
        *firstError = errno != 0 ? errno : -1;
    return 1;
}

wxString SystemReason(int err)
{
    return err > 0 ? ": " + wxString::FromUTF8(std::strerror(err)) : wxString();
}

}  // namespace

bool WriteRgbTiff(const wxString& path, const RgbRows& rows, int dpi, wxString& error,
                  TiffCompression compression)
{
    int firstError = 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        error = "Cannot create " + path;
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffMessage, &firstError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, KeepTiffMessage, &firstError);
    // Written to an exclusive temporary file beside the target and renamed
    // into place: never through a link or into a FIFO planted at the target.
    const std::string target(path.fn_str());
    SafeFileWriter file(target);
    if (file.Descriptor() < 0) {
        TIFFOpenOptionsFree(options);
        error = "Cannot create " + path + SystemReason(file.Error());
        return false;
    }
    // libtiff closes the descriptor it is given; the writer keeps its own.
    const int tiffFd = ::dup(file.Descriptor());
    errno = 0;
    TIFF* tif = tiffFd < 0 ? nullptr : TIFFFdOpenExt(tiffFd, target.c_str(), "w", options);
    const int openError = errno;
    TIFFOpenOptionsFree(options);
    if (!tif) {
        if (tiffFd >= 0)
            ::close(tiffFd);
        error = "Cannot create " + path + SystemReason(openError);
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rows.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION,
                 compression == TiffCompression::PackBits ? COMPRESSION_PACKBITS
                                                          : COMPRESSION_NONE);
    // Strips of about 256 KB: few write calls, small enough for any reader.
    const uint32_t rowBytes = static_cast<uint32_t>(rows.width) * 3;
    const uint32_t rowsPerStrip = std::max<uint32_t>(1, 262144 / std::max<uint32_t>(1, rowBytes));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);

    bool ok = true;
    if (compression == TiffCompression::PackBits) {
        // Each strip is encoded here, row by row, and written as it is.
        std::vector<uint8_t> strip;
        try {
            strip.resize(size_t(rowsPerStrip) * PackBitsBound(rowBytes));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        for (uint32_t first = 0, index = 0; ok && first < uint32_t(rows.height);
             first += rowsPerStrip, ++index) {
            const uint32_t last = std::min<uint32_t>(uint32_t(rows.height), first + rowsPerStrip);
            size_t used = 0;
            for (uint32_t y = first; y < last; ++y)
                used += PackBitsRow(rows.data + size_t(y) * size_t(rows.stride), rowBytes,
                                    strip.data() + used);
            ok = TIFFWriteRawStrip(tif, index, strip.data(), tmsize_t(used)) == tmsize_t(used);
        }
    } else {
        for (int y = 0; y < rows.height && ok; ++y) {
            // libtiff takes a writable pointer but leaves the row as it is
            // for this layout and compression.
            auto* row =
                const_cast<unsigned char*>(rows.data + static_cast<size_t>(y) * rows.stride);
            ok = TIFFWriteScanline(tif, row, static_cast<uint32_t>(y), 0) == 1;
        }
    }
    ok = ok && TIFFFlush(tif) == 1;
    int writeError = errno;
    TIFFClose(tif);
    if (ok) {
        writeError = file.Commit();
        ok = writeError == 0;
    }
    if (!ok)
        error = "Cannot write " + path + SystemReason(firstError > 0 ? firstError : writeError);
    return ok;
}
