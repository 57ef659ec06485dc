// The rendering and TIFF writing steps of the bridge, apart so that the
// benchmark can time them one by one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/string.h>

namespace poppler {
class document;
class page;
}  // namespace poppler

// Keeps poppler from printing its parser messages on standard error.
void QuietPopplerMessages();

// Pixel size of a page as the renderer will produce it at `dpi`: the crop
// box scaled and rounded to the nearest pixel, width and height swapped for
// a page rotated by 90 or 270 degrees.
struct PagePixelSize {
    int width = 0;
    int height = 0;
    long long Pixels() const { return static_cast<long long>(width) * height; }
};
PagePixelSize PagePixels(const poppler::page& page, int dpi);
// For a page of `widthPt` x `heightPt` points, unrotated.
PagePixelSize PagePixels(double widthPt, double heightPt, int dpi);

// A document opened by poppler, or null; the reason when null.
struct OpenedDocument {
    std::unique_ptr<poppler::document> document;
    wxString error;
};
OpenedDocument OpenPdf(const wxString& path);

// Rows of packed 8-bit R,G,B pixels, each `stride` bytes apart.
struct RgbRows {
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Renders `page` at `dpi` with anti-aliased text and graphics on white,
// honouring the page's rotation and crop box, and calls `sink` with the
// rows while the renderer's buffer is alive. Returns false (with `error`)
// when the renderer fails or `sink` does.
bool RenderPageRgb(const poppler::page& page, int dpi, wxString& error,
                   const std::function<bool(const RgbRows&)>& sink);

class RgbImage;

// One document opened for rendering its pages into memory, by one thread
// (poppler's documents are not shared between threads). It draws exactly
// as RenderPageRgb does (the same rasteriser with the same settings), but
// keeps the rasteriser from page to page, as poppler's own page-image tool
// does: its font engine and its cache of drawn glyphs serve every page
// instead of being made again for each.
class DocumentRenderer {
public:
    explicit DocumentRenderer(const wxString& path);
    ~DocumentRenderer();
    DocumentRenderer(const DocumentRenderer&) = delete;
    DocumentRenderer& operator=(const DocumentRenderer&) = delete;

    bool IsOk() const;
    const wxString& Error() const { return error; }
    int PageCount() const;

    // Renders page `index` (from 0) at `dpi` into `image` (the rasteriser's
    // own page bitmap, never copied; what `image` held is let go first),
    // with `dpi` recorded as its resolution, as the page's TIFF records it.
    // False, with `error`, when the page cannot be read or drawn.
    bool Render(int index, int dpi, RgbImage& image, wxString& error);

    struct Engine;

private:
    std::unique_ptr<Engine> engine;
    wxString error;
};

// The rows of `image` (packed RGB, no gap), for WriteRgbTiff.
RgbRows RowsOf(const RgbImage& image);

enum class TiffCompression { None, PackBits };
inline constexpr TiffCompression kPageTiffCompression = TiffCompression::PackBits;

// Writes `rows` as an 8-bit RGB TIFF at `path`, tagged with `dpi`. The rows
// are passed to libtiff as they are, without a copy. A file that cannot be
// written completely is removed.
bool WriteRgbTiff(const wxString& path, const RgbRows& rows, int dpi, wxString& error,
                  TiffCompression compression = kPageTiffCompression);
