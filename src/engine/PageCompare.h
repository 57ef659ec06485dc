// The comparison of two page images: which pixels count as different, the
// difference image (different pixels pure red, the rest a faded grey copy of
// the first page) and the count of red pixels. Pure computation on packed
// RGB bytes (3 per pixel, rows top to bottom, no gap between rows), shared
// by the comparison worker, the benchmark and headless callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/RgbImage.h"
#include <wx/string.h>

// The warning given when the two page images had different sizes.
inline constexpr const char* kSizeMismatchWarning = "Files are not the same size!";

// The colour of a pixel that is not red in the difference image: the grey
// of the first page's pixel (r, g, b), faded towards white.
inline std::uint8_t FadedGrey(unsigned r, unsigned g, unsigned b)
{
    const unsigned average = (r + g + b) / 3;
    return static_cast<std::uint8_t>(255 - (255 - average) / 15);
}

// The buffers of one comparison of two images of the same size.
struct ComparePlanes {
    const std::uint8_t* first = nullptr;   // width * height * 3 bytes
    const std::uint8_t* second = nullptr;  // width * height * 3 bytes
    std::uint8_t* diff = nullptr;          // width * height * 3 bytes, overwritten
    std::uint8_t* runMarks = nullptr;      // width * height bytes, scratch
    std::uint8_t* pixelMarks = nullptr;    // width * height bytes, scratch
    int width = 0;
    int height = 0;
};

// Compares the planes row by row and paints `diff`. `threshold` is the
// per-channel tolerance in channel units (a pair in which either pixel is
// near-white, all channels above 250, is judged with 5 instead). With
// `reduceErrors` a different pixel is painted red only when it lies in a
// horizontal run of similar colour whose end in the second image is 3 or
// more pixels away from its end in the first image. Returns the number of
// red pixels. After the call the mark arrays hold the marks of every pixel
// (1 marked, 0 not); `runMarks` is left untouched without `reduceErrors`.
int ComparePixels(const ComparePlanes& planes, int threshold, bool reduceErrors);

// Row steps of ComparePixels, for callers that work on single rows. Each
// takes pointers to the start of row y of each plane.
void MarkRuns(const std::uint8_t* firstRow, const std::uint8_t* secondRow, std::uint8_t* runMarks,
              int width);
void MarkPixels(const std::uint8_t* firstRow, const std::uint8_t* secondRow,
                std::uint8_t* pixelMarks, int width, int threshold);
// Returns the number of red pixels written.
int ComposeRow(const std::uint8_t* firstRow, const std::uint8_t* runMarks,
               const std::uint8_t* pixelMarks, std::uint8_t* diffRow, int width, bool reduceErrors);

// A black (0, 0, 0) RGB image of the given size; an empty (invalid) image
// when either side is 0 or less, or when memory is short.
RgbImage MakeBlackImage(int width, int height);

// Width and height of an image, 0 for an empty (invalid) one.
int ImageWidth(const RgbImage& image);
int ImageHeight(const RgbImage& image);

// Centres both images on black canvases of the larger width and the larger
// height (the smaller side gets half the difference, rounded down, as its
// offset) and replaces `diff` by a black image of that size. Alpha channels
// and masks are dropped. Returns false, changing nothing, when memory for
// the canvases is short.
[[nodiscard]] bool EqualiseSizes(RgbImage& first, RgbImage& second, RgbImage& diff);

// Allocates one mark array of the given number of bytes; throws
// std::bad_alloc when memory is short. Tests pass one that fails.
using MarkAllocator = std::function<std::unique_ptr<std::uint8_t[]>(std::size_t bytes)>;

struct CompareResult {
    wxString errorText;    // description of a memory allocation failure
    wxString warningText;  // kSizeMismatchWarning when the sizes differed
    int diffCount = 0;     // pixels painted red
    // Per row of the difference image: whether it holds a red pixel, so
    // that the regions are looked for in those rows only. Empty when not
    // known.
    std::vector<std::uint8_t> redRows;
};

// The whole comparison of two page images, as the worker runs it:
// equalises the sizes when they differ (the caller's images then hold the
// padded copies and `diff` the common size), allocates the two mark arrays
// and paints `diff`, which should have the first image's size. Should it
// not, only the pixels inside it are written (the count still covers the
// whole first image). On a memory shortage `errorText` is set, `diff` is
// not painted and the count is 0.
CompareResult CompareImages(RgbImage& diff, RgbImage& first, RgbImage& second, int threshold,
                            bool reduceErrors, const MarkAllocator& allocate = {});

// The pixels in which two page images of the same size differ, with all
// that decides whether each is red for any threshold of 0 or more, with
// or without "Reduce errors": its largest channel difference, whether
// either of its two pixels is near-white, and whether its run is marked.
// A pixel not listed is the same in both images, and no such threshold
// paints it red; so the difference image of any of these settings follows
// from the first page and this list, without the second page.
struct DifferingPixel {
    std::uint32_t offset = 0;     // y * width + x
    std::uint8_t difference = 0;  // the largest channel difference, 1 to 255
    std::uint8_t flags = 0;       // kNearWhitePair | kMarkedRun
};

struct PixelDifferences {
    static constexpr std::uint8_t kNearWhitePair = 1;
    static constexpr std::uint8_t kMarkedRun = 2;
    // False when the list was not made: the sizes differed, or more pixels
    // differed than it keeps (MaxDifferingPixels).
    bool complete = false;
    int width = 0, height = 0;
    std::vector<DifferingPixel> pixels;  // in increasing offset
};

// The most differing pixels a list keeps for an image of that size: a
// page that changed all over is compared again in full instead.
std::size_t MaxDifferingPixels(int width, int height);

// Whether a listed pixel is red at `threshold` (0 or more), as
// ComparePixels decides it.
inline bool IsRedPixel(const DifferingPixel& pixel, int threshold, bool reduceErrors)
{
    const int tolerance = (pixel.flags & PixelDifferences::kNearWhitePair) ? 5 : threshold;
    return pixel.difference > tolerance &&
           (!reduceErrors || (pixel.flags & PixelDifferences::kMarkedRun) != 0);
}

// Writes the faded grey copy of `width` pixels of `firstRow` (what the
// difference image holds where nothing is red) into `diffRow`.
void FadePixels(const std::uint8_t* firstRow, std::uint8_t* diffRow, int width);

// Mark rows one thread keeps from page to page: grown when a page is
// wider, never zeroed (every mark is written before it is read).
struct MarkScratch {
    std::unique_ptr<std::uint8_t[]> runMarks, pixelMarks;
    std::size_t bytes = 0;
};

// The same comparison with the buffers of the caller: `diff` is made the
// common size (RgbImage::Reuse, so its memory is kept) and painted, and
// the marks are one row long, taken from `scratch`, row after row. The
// result and the pixels are those of CompareImages.
// With `record`, it also receives the pixels in which the two images
// differ (not complete when the sizes differed or too many did).
CompareResult CompareImages(RgbImage& diff, RgbImage& first, RgbImage& second, int threshold,
                            bool reduceErrors, MarkScratch& scratch,
                            PixelDifferences* record = nullptr);

// Paints red the listed pixels of `faded` that are red at `threshold` (0
// or more): with `faded` the faded copy of the first page (PaintUnchanged),
// that is what CompareImages paints for the two images the list was made
// of, from the first of them alone. The list must be complete and of the
// page's size; the caller holds it to the same pages (see the differences
// file).
CompareResult PaintRedFromDifferences(RgbImage& faded, const PixelDifferences& differences,
                                      int threshold, bool reduceErrors);

// Makes `diff` the difference image of two identical images: the faded
// grey copy of `first`, no red pixel, at `first`'s size (its memory reused
// as RgbImage::Reuse does). What ComparePixels paints when both images are
// the same, for a threshold of 0 or more or with "Reduce errors". False
// when memory is short.
[[nodiscard]] bool PaintUnchanged(RgbImage& diff, const RgbImage& first);
