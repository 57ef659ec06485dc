#include "engine/PageCompare.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using Byte = std::uint8_t;

// All three channels above 250.
inline bool NearWhite(const Byte* p)
{
    return std::min(std::min(p[0], p[1]), p[2]) > 250;
}

inline Byte AbsDiff(Byte a, Byte b)
{
    return static_cast<Byte>(a > b ? a - b : b - a);
}

// Every channel of `p` strictly within `tol` of the same channel of `ref`.
inline bool Within(const Byte* p, const Byte* ref, int tol)
{
    // One branch for the caller instead of three: run ends are not
    // predictable on text.
    return std::max(std::max(AbsDiff(p[0], ref[0]), AbsDiff(p[1], ref[1])), AbsDiff(p[2], ref[2])) <
           tol;
}

// 16 pixels: a multiple of 3 bytes, so a repeated reference pixel lines up
// with the pixels of any block that starts on a pixel.
constexpr std::size_t kBlockBytes = 48;

// Every byte of the block strictly within 5 of the same byte of `pattern`.
// Written as a branch-free reduction so that the compiler vectorises it.
inline bool BlockWithin5(const Byte* p, const Byte* pattern)
{
    Byte outside = 0;
    for (std::size_t k = 0; k < kBlockBytes; ++k)
        outside |= static_cast<Byte>(AbsDiff(p[k], pattern[k]) >= 5);
    return outside == 0;
}

// Extends the run of pixels similar to `ref` from byte offset `pos` of `row`
// and returns the offset of the first pixel outside it (or rowEnd). `tol`
// is 5 or 10; it drops to 5 for good at the first near-white pixel met.
std::size_t ScanRun(const Byte* row, std::size_t pos, std::size_t rowEnd, const Byte* ref, int tol)
{
    if (tol != 5) {
        for (; pos != rowEnd; pos += 3) {
            const Byte* p = row + pos;
            if (NearWhite(p))
                break;  // judged below with tolerance 5
            if (!Within(p, ref, tol))
                return pos;
        }
        if (pos == rowEnd)
            return pos;
    }
    // From here the tolerance is 5 and cannot change any more. Most runs on
    // a text page are a few pixels long: try those one by one before
    // setting up the block test for a long (typically white) run.
    for (int i = 0; i < 8 && pos != rowEnd; ++i, pos += 3)
        if (!Within(row + pos, ref, 5))
            return pos;
    if (rowEnd - pos >= kBlockBytes) {
        Byte pattern[kBlockBytes];
        for (std::size_t k = 0; k < kBlockBytes; k += 3)
            std::memcpy(pattern + k, ref, 3);
        while (rowEnd - pos >= kBlockBytes && BlockWithin5(row + pos, pattern))
            pos += kBlockBytes;
    }
    // The first pixel outside the run lies in the block that failed, or in
    // the short tail of the row.
    for (; pos != rowEnd; pos += 3)
        if (!Within(row + pos, ref, 5))
            return pos;
    return pos;
}

template <bool reduceErrors>
int ComposeRowImpl(const Byte* __restrict firstRow, const Byte* __restrict runMarks,
                   const Byte* __restrict pixelMarks, Byte* __restrict diffRow, int width)
{
    int count = 0;
    for (int x = 0; x < width; ++x) {
        const Byte* p = firstRow + 3 * x;
        const Byte red =
            reduceErrors ? static_cast<Byte>(pixelMarks[x] & runMarks[x]) : pixelMarks[x];
        const Byte grey = FadedGrey(p[0], p[1], p[2]);
        Byte* out = diffRow + 3 * x;
        out[0] = red ? Byte(255) : grey;
        out[1] = red ? Byte(0) : grey;
        out[2] = red ? Byte(0) : grey;
        count += red;
    }
    return count;
}

// FadedGrey depends on the sum of the three channels only: its value for
// every sum.
struct FadeTable {
    Byte grey[3 * 255 + 1];
    FadeTable()
    {
        for (unsigned sum = 0; sum <= 3 * 255; ++sum)
            grey[sum] = FadedGrey(sum, 0, 0);
    }
};

// The faded grey copy of a row with nothing marked. White stays white
// (FadedGrey of white is white): blocks of white pixels, most of a page,
// are copied without looking at their pixels one by one.
void FadeRow(const Byte* __restrict firstRow, Byte* __restrict diffRow, int width)
{
    static const FadeTable table;
    const std::size_t bytes = std::size_t(width) * 3;
    std::size_t k = 0;
    while (k < bytes) {
        if (bytes - k >= kBlockBytes) {
            std::uint64_t words[kBlockBytes / 8];
            std::memcpy(words, firstRow + k, kBlockBytes);
            std::uint64_t all = ~std::uint64_t(0);
            for (std::uint64_t word : words)
                all &= word;
            if (all == ~std::uint64_t(0)) {
                std::memset(diffRow + k, 255, kBlockBytes);
                k += kBlockBytes;
                continue;
            }
        }
        const std::size_t end = std::min(bytes, k + kBlockBytes);
        for (; k < end; k += 3) {
            const Byte grey = table.grey[unsigned(firstRow[k]) + firstRow[k + 1] + firstRow[k + 2]];
            diffRow[k] = grey;
            diffRow[k + 1] = grey;
            diffRow[k + 2] = grey;
        }
    }
}

// Copies the RGB bytes of `source` into `canvas` at (left, top); both
// images are valid and the source fits inside the canvas.
void PasteRgb(const RgbImage& source, RgbImage& canvas, int left, int top)
{
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    const std::size_t canvasRow = std::size_t(canvas.GetWidth()) * 3;
    const Byte* from = source.GetData();
    Byte* to = canvas.GetData() + std::size_t(top) * canvasRow + std::size_t(left) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(to + y * canvasRow, from + std::size_t(y) * width * 3, std::size_t(width) * 3);
}

// How the bytes of two rows compare: all equal, all within `limit` of
// each other, or some further apart. One pass in blocks that the compiler
// vectorises.
enum class RowMatch { Equal, Within, Beyond };

RowMatch MatchRows(const Byte* __restrict a, const Byte* __restrict b, std::size_t bytes,
                   Byte limit)
{
    constexpr std::size_t kBlock = 64;
    Byte differs = 0;
    std::size_t k = 0;
    for (; k + kBlock <= bytes; k += kBlock) {
        Byte outside = 0, unequal = 0;
        for (std::size_t j = 0; j < kBlock; ++j) {
            const Byte d = AbsDiff(a[k + j], b[k + j]);
            outside |= static_cast<Byte>(d > limit);
            unequal |= d;
        }
        if (outside)
            return RowMatch::Beyond;
        differs |= unequal;
    }
    for (; k < bytes; ++k) {
        const Byte d = AbsDiff(a[k], b[k]);
        if (d > limit)
            return RowMatch::Beyond;
        differs |= d;
    }
    return differs ? RowMatch::Within : RowMatch::Equal;
}

// Appends the differing pixels of row `y` to `out`, with their run marks
// from `runMarks`. False, leaving the list to be dropped, when it would
// grow beyond `limit`.
bool RecordRow(const Byte* first, const Byte* second, const Byte* runMarks, int width, int y,
               std::size_t limit, PixelDifferences& out)
{
    const std::size_t rowBytes = std::size_t(width) * 3;
    const std::uint32_t rowStart = std::uint32_t(y) * std::uint32_t(width);
    std::size_t k = 0;
    while (k < rowBytes) {
        // Most pixels of a row that differs are equal: skip them a block at
        // a time.
        if (rowBytes - k >= kBlockBytes && std::memcmp(first + k, second + k, kBlockBytes) == 0) {
            k += kBlockBytes;
            continue;
        }
        const std::size_t end = std::min(rowBytes, k + kBlockBytes);
        for (; k < end; k += 3) {
            const Byte* p = first + k;
            const Byte* q = second + k;
            const Byte d =
                std::max(std::max(AbsDiff(p[0], q[0]), AbsDiff(p[1], q[1])), AbsDiff(p[2], q[2]));
            if (d == 0)
                continue;
            if (out.pixels.size() >= limit)
                return false;
            const std::size_t x = k / 3;
            const Byte low = std::max(std::min(std::min(p[0], p[1]), p[2]),
                                      std::min(std::min(q[0], q[1]), q[2]));
            DifferingPixel pixel;
            pixel.offset = rowStart + std::uint32_t(x);
            pixel.difference = d;
            pixel.flags = Byte((low > 250 ? PixelDifferences::kNearWhitePair : 0) |
                               (runMarks[x] ? PixelDifferences::kMarkedRun : 0));
            try {
                out.pixels.push_back(pixel);
            } catch (const std::bad_alloc&) {
                return false;  // memory is short: the page keeps no list
            }
        }
    }
    return true;
}

std::unique_ptr<Byte[]> AllocateMarks(std::size_t bytes)
{
    // Every mark is written before it is read, so no zeroing is needed.
    return std::make_unique_for_overwrite<Byte[]>(bytes);
}

}  // namespace

void MarkRuns(const Byte* firstRow, const Byte* secondRow, Byte* runMarks, int width)
{
    const std::size_t rowEnd = std::size_t(width) * 3;
    std::size_t start = 0;
    // The scan position in the second row carries over from run to run and
    // never moves back.
    std::size_t end2 = 0;
    // Most runs are not marked: clear the row once and mark the few.
    std::memset(runMarks, 0, std::size_t(width));
    while (start < rowEnd) {
        const Byte* ref1 = firstRow + start;
        const std::size_t end1 = ScanRun(firstRow, start, rowEnd, ref1, NearWhite(ref1) ? 5 : 10);
        const Byte* ref2 = secondRow + start;
        end2 = ScanRun(secondRow, end2, rowEnd, ref2, NearWhite(ref2) ? 5 : 10);
        // The run is marked when its two ends lie 3 or more pixels apart.
        const std::ptrdiff_t gap = std::ptrdiff_t(end1) - std::ptrdiff_t(end2);
        if (gap < -6 || gap > 6)
            std::memset(runMarks + start / 3, 1, (end1 - start) / 3);
        start = end1;
    }
}

void MarkPixels(const Byte* __restrict firstRow, const Byte* __restrict secondRow,
                Byte* __restrict pixelMarks, int width, int threshold)
{
    if (threshold < 0 || threshold > 255) {
        // Outside the channel range every difference counts (below 0) or
        // none does (above 255), except for near-white pairs.
        const Byte otherwise = threshold < 0;
        for (int x = 0; x < width; ++x) {
            const Byte* p = firstRow + 3 * x;
            const Byte* q = secondRow + 3 * x;
            if (NearWhite(p) || NearWhite(q))
                pixelMarks[x] =
                    AbsDiff(p[0], q[0]) > 5 || AbsDiff(p[1], q[1]) > 5 || AbsDiff(p[2], q[2]) > 5;
            else
                pixelMarks[x] = otherwise;
        }
        return;
    }
    const Byte tolerance = static_cast<Byte>(threshold);
    for (int x = 0; x < width; ++x) {
        const Byte* p = firstRow + 3 * x;
        const Byte* q = secondRow + 3 * x;
        const Byte d =
            std::max(std::max(AbsDiff(p[0], q[0]), AbsDiff(p[1], q[1])), AbsDiff(p[2], q[2]));
        // A pixel is near-white when its smallest channel is above 250.
        const Byte low1 = std::min(std::min(p[0], p[1]), p[2]);
        const Byte low2 = std::min(std::min(q[0], q[1]), q[2]);
        const Byte tol = std::max(low1, low2) > 250 ? Byte(5) : tolerance;
        pixelMarks[x] = d > tol;
    }
}

int ComposeRow(const Byte* firstRow, const Byte* runMarks, const Byte* pixelMarks, Byte* diffRow,
               int width, bool reduceErrors)
{
    return reduceErrors ? ComposeRowImpl<true>(firstRow, runMarks, pixelMarks, diffRow, width)
                        : ComposeRowImpl<false>(firstRow, runMarks, pixelMarks, diffRow, width);
}

int ComparePixels(const ComparePlanes& planes, int threshold, bool reduceErrors)
{
    const int width = planes.width;
    const std::size_t rowBytes = std::size_t(width) * 3;
    int count = 0;
    for (int y = 0; y < planes.height; ++y) {
        const Byte* first = planes.first + y * rowBytes;
        const Byte* second = planes.second + y * rowBytes;
        Byte* runMarks = planes.runMarks + std::size_t(y) * width;
        Byte* pixelMarks = planes.pixelMarks + std::size_t(y) * width;
        Byte* diff = planes.diff + y * rowBytes;
        if (reduceErrors && threshold >= 0 && std::memcmp(first, second, rowBytes) == 0) {
            // Most rows of a revised page are unchanged. Equal rows have
            // equal runs (the second scan follows the first step by step)
            // and no pixel over a tolerance of 0 or more: nothing is marked.
            std::memset(runMarks, 0, width);
            std::memset(pixelMarks, 0, width);
            FadeRow(first, diff, width);
            continue;
        }
        if (reduceErrors)
            MarkRuns(first, second, runMarks, width);
        // Marking and composing in two passes vectorise better than one
        // fused pass (measured).
        MarkPixels(first, second, pixelMarks, width, threshold);
        count += ComposeRow(first, runMarks, pixelMarks, diff, width, reduceErrors);
    }
    return count;
}

RgbImage MakeBlackImage(int width, int height)
{
    RgbImage image;
    if (width <= 0 || height <= 0)
        return image;
    try {
        if (!image.Create(width, height, true))
            return RgbImage();
    } catch (const std::bad_alloc&) {
        return RgbImage();
    }
    return image;
}

int ImageWidth(const RgbImage& image)
{
    return image.IsOk() ? image.GetWidth() : 0;
}

int ImageHeight(const RgbImage& image)
{
    return image.IsOk() ? image.GetHeight() : 0;
}

bool EqualiseSizes(RgbImage& first, RgbImage& second, RgbImage& diff)
{
    const int firstWidth = ImageWidth(first), firstHeight = ImageHeight(first);
    const int secondWidth = ImageWidth(second), secondHeight = ImageHeight(second);
    const int newWidth = std::max(firstWidth, secondWidth);
    const int newHeight = std::max(firstHeight, secondHeight);

    RgbImage firstCanvas = MakeBlackImage(newWidth, newHeight);
    RgbImage secondCanvas = MakeBlackImage(newWidth, newHeight);
    RgbImage newDiff = MakeBlackImage(newWidth, newHeight);
    if (!firstCanvas.IsOk() || !secondCanvas.IsOk() || !newDiff.IsOk())
        return false;

    // The narrower (lower) image is centred; the two directions are decided
    // independently.
    if (first.IsOk())
        PasteRgb(first, firstCanvas, (newWidth - firstWidth) / 2, (newHeight - firstHeight) / 2);
    if (second.IsOk())
        PasteRgb(second, secondCanvas, (newWidth - secondWidth) / 2,
                 (newHeight - secondHeight) / 2);
    first = firstCanvas;
    second = secondCanvas;
    diff = newDiff;
    return true;
}

CompareResult CompareImages(RgbImage& diff, RgbImage& first, RgbImage& second, int threshold,
                            bool reduceErrors, const MarkAllocator& allocate)
{
    CompareResult result;
    if (ImageWidth(first) != ImageWidth(second) || ImageHeight(first) != ImageHeight(second)) {
        if (!EqualiseSizes(first, second, diff)) {
            result.errorText = std::bad_alloc().what();
            return result;
        }
        result.warningText = kSizeMismatchWarning;
    }
    const int width = ImageWidth(first);
    const int height = ImageHeight(first);
    const std::size_t pixels = std::size_t(width) * std::size_t(height);

    const MarkAllocator& alloc = allocate ? allocate : MarkAllocator(AllocateMarks);
    std::unique_ptr<Byte[]> runMarks, pixelMarks, scratchDiff;
    const bool diffFits = ImageWidth(diff) == width && ImageHeight(diff) == height;
    try {
        runMarks = alloc(pixels);
        pixelMarks = alloc(pixels);
        if (!diffFits && pixels > 0)
            scratchDiff = std::make_unique_for_overwrite<Byte[]>(pixels * 3);
    } catch (const std::bad_alloc& e) {
        result.errorText = wxString::FromUTF8(e.what());
        return result;
    }
    if (pixels == 0)
        return result;

    // The difference image may share its pixels with a copy held elsewhere;
    // painting must not change that copy.
    diff.UnShare();
    ComparePlanes planes;
    planes.first = first.GetData();
    planes.second = second.GetData();
    planes.diff = diffFits ? diff.GetData() : scratchDiff.get();
    planes.runMarks = runMarks.get();
    planes.pixelMarks = pixelMarks.get();
    planes.width = width;
    planes.height = height;
    result.diffCount = ComparePixels(planes, threshold, reduceErrors);

    if (!diffFits && diff.IsOk()) {
        // A difference image of another size gets the pixels that lie inside it.
        const int copyWidth = std::min(width, diff.GetWidth());
        const int copyHeight = std::min(height, diff.GetHeight());
        const std::size_t diffRow = std::size_t(diff.GetWidth()) * 3;
        for (int y = 0; y < copyHeight; ++y)
            std::memcpy(diff.GetData() + y * diffRow,
                        scratchDiff.get() + std::size_t(y) * width * 3, std::size_t(copyWidth) * 3);
    }
    return result;
}

CompareResult CompareImages(RgbImage& diff, RgbImage& first, RgbImage& second, int threshold,
                            bool reduceErrors, MarkScratch& scratch, PixelDifferences* record)
{
    CompareResult result;
    if (record) {
        record->complete = false;
        record->pixels.clear();
        record->width = ImageWidth(first);
        record->height = ImageHeight(first);
    }
    // A list holds pixels of two images of one size: none is kept for
    // pages of different sizes.
    bool recording = record != nullptr;
    if (ImageWidth(first) != ImageWidth(second) || ImageHeight(first) != ImageHeight(second)) {
        recording = false;
        // Pages of different sizes are rare: padded as CompareImages pads.
        if (!EqualiseSizes(first, second, diff)) {
            result.errorText = std::bad_alloc().what();
            return result;
        }
        result.warningText = kSizeMismatchWarning;
    }
    const int width = ImageWidth(first);
    const int height = ImageHeight(first);
    if (width == 0 || height == 0)
        return result;
    try {
        if (scratch.bytes < std::size_t(width)) {
            scratch.runMarks = AllocateMarks(std::size_t(width));
            scratch.pixelMarks = AllocateMarks(std::size_t(width));
            scratch.bytes = std::size_t(width);
        }
    } catch (const std::bad_alloc& e) {
        scratch = {};
        result.errorText = wxString::FromUTF8(e.what());
        return result;
    }
    // Reuse keeps the memory only when no copy shares it.
    if (!diff.Reuse(width, height)) {
        result.errorText = std::bad_alloc().what();
        return result;
    }
    const std::size_t limit = MaxDifferingPixels(width, height);
    const std::size_t rowBytes = std::size_t(width) * 3;
    try {
        result.redRows.assign(std::size_t(height), 0);
    } catch (const std::bad_alloc&) {
        result.redRows.clear();  // the regions are looked for everywhere
    }
    Byte* const runMarks = scratch.runMarks.get();
    Byte* const pixelMarks = scratch.pixelMarks.get();
    // A pixel is marked only when a channel differs by more than its
    // tolerance, 5 for near-white pairs and `threshold` otherwise: a row in
    // which no byte differs by more than the smaller of the two has no
    // marked pixel, so nothing red whatever its runs (a page rendered
    // again by another program differs by a little everywhere).
    const bool quickRows = threshold >= 0 && threshold <= 255;
    const Byte quickLimit = Byte(std::min(std::max(threshold, 0), 5));
    for (int y = 0; y < height; ++y) {
        // Rows are independent: one row at a time gives the pixels and
        // the count of the whole planes (ComparePixels).
        const Byte* firstRow = first.GetData() + std::size_t(y) * rowBytes;
        const Byte* secondRow = second.GetData() + std::size_t(y) * rowBytes;
        Byte* diffRow = diff.GetData() + std::size_t(y) * rowBytes;
        const RowMatch match = quickRows || recording
                                   ? MatchRows(firstRow, secondRow, rowBytes, quickLimit)
                                   : RowMatch::Beyond;
        bool runsMarked = false;
        if (quickRows && match != RowMatch::Beyond) {
            FadeRow(firstRow, diffRow, width);
        } else {
            MarkPixels(firstRow, secondRow, pixelMarks, width, threshold);
            if (!std::memchr(pixelMarks, 1, std::size_t(width))) {
                // Nothing marked, nothing red whatever the runs.
                FadeRow(firstRow, diffRow, width);
            } else {
                if (reduceErrors) {
                    MarkRuns(firstRow, secondRow, runMarks, width);
                    runsMarked = true;
                }
                const int red =
                    ComposeRow(firstRow, runMarks, pixelMarks, diffRow, width, reduceErrors);
                result.diffCount += red;
                if (red > 0 && !result.redRows.empty())
                    result.redRows[std::size_t(y)] = 1;
            }
        }
        if (recording && match != RowMatch::Equal) {
            if (!runsMarked)
                MarkRuns(firstRow, secondRow, runMarks, width);
            recording = RecordRow(firstRow, secondRow, runMarks, width, y, limit, *record);
        }
    }
    if (record) {
        record->complete = recording;
        if (!recording)
            std::vector<DifferingPixel>().swap(record->pixels);
    }
    return result;
}

CompareResult PaintRedFromDifferences(RgbImage& faded, const PixelDifferences& differences,
                                      int threshold, bool reduceErrors)
{
    CompareResult result;
    const int width = ImageWidth(faded);
    const int height = ImageHeight(faded);
    if (width == 0 || height == 0)
        return result;
    // The copy a save may still hold keeps its pixels.
    faded.UnShare();
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    try {
        result.redRows.assign(std::size_t(height), 0);
    } catch (const std::bad_alloc&) {
        result.redRows.clear();
    }
    Byte* out = faded.GetData();
    for (const DifferingPixel& pixel : differences.pixels) {
        if (pixel.offset >= pixels || !IsRedPixel(pixel, threshold, reduceErrors))
            continue;
        Byte* p = out + std::size_t(pixel.offset) * 3;
        p[0] = 255;
        p[1] = 0;
        p[2] = 0;
        ++result.diffCount;
        if (!result.redRows.empty())
            result.redRows[pixel.offset / std::uint32_t(width)] = 1;
    }
    return result;
}

std::size_t MaxDifferingPixels(int width, int height)
{
    // A sixty-fourth of the page: a page rewritten by another program
    // differs in about a thousandth of its pixels; a list this long is
    // already larger than the page's own PNG.
    return std::max<std::size_t>(4096, std::size_t(width) * std::size_t(height) / 64);
}

void FadePixels(const std::uint8_t* firstRow, std::uint8_t* diffRow, int width)
{
    FadeRow(firstRow, diffRow, width);
}

bool PaintUnchanged(RgbImage& diff, const RgbImage& first)
{
    const int width = ImageWidth(first);
    const int height = ImageHeight(first);
    if (width == 0 || height == 0 || !diff.Reuse(width, height))
        return false;
    const std::size_t rowBytes = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        FadeRow(first.GetData() + std::size_t(y) * rowBytes,
                diff.GetData() + std::size_t(y) * rowBytes, width);
    return true;
}
