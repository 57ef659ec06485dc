// Reading page images and writing their PNG copies, the two file steps of
// every compared page. Both take the direct route through libtiff and libpng
// for the files this program writes itself (8-bit RGB), which is two to
// three times faster than the toolkit's handlers, and fall back to the
// handlers for anything else.
#pragma once

#include <cstdint>
#include <initializer_list>

#include <wx/image.h>
#include <wx/string.h>

// Every page passes through buffers of several megabytes. By default the C
// library maps each of them fresh and returns it on free, so every page
// pays for page faults and zeroing in the kernel. Keeping blocks up to
// 32 MB (a Letter page at 300 dpi) in the heap, and trimming the heap only
// above 128 MB, lets the next page reuse them; and two heaps for all
// threads keep those blocks shared rather than one set per thread. A
// process-wide setting, made once; the bridge, the recompare run, the
// viewer and sidora-cli call it before their first page.
void KeepPageBuffersWarm();

// No page image has more pixels than this: the conversion refuses larger
// pages, so a page file that claims more is damaged, and reading it would
// cost gigabytes for a few bytes of file.
inline constexpr long long kMaxPageImagePixels = 100'000'000;

// The image in the TIFF file at `path`. An 8-bit RGB TIFF in top-down rows
// is read straight into the image; any other TIFF, and any file the direct
// route cannot read, goes through the toolkit's TIFF handler. An invalid
// image when the file cannot be read, is not a regular file, or claims
// more than kMaxPageImagePixels.
wxImage LoadTiffImage(const wxString& path);

// The image in the PNG file at `path`. The 8-bit RGB PNGs this program
// writes are decoded with a fast inflater, three to four times faster
// than the toolkit's handler, to the same pixels and resolution options;
// any other PNG goes through the handler. An invalid image when the file
// cannot be read, is not a regular file, or claims more than
// kMaxPageImagePixels.
wxImage LoadPngImage(const wxString& path);

// The size and kind a PNG file's header gives.
struct PngHeader {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    bool operator==(const PngHeader&) const = default;
};

// Reads the header of the PNG at `path` (a regular file). False when it is
// not a PNG.
bool ReadPngHeader(const wxString& path, PngHeader& header);

// Whether the regular files at `a` and `b` hold the same bytes.
bool SamePngBytes(const wxString& a, const wxString& b);

// Saves `image` as an 8-bit RGB PNG at `path` quickly: no row filter and
// the fastest level of a fast deflate encoder, which for page images is
// several times faster than the toolkit's handler at any setting and about
// as small as its level 1. The resolution options of the image (set when it
// was read from a TIFF) are kept as the PNG's pixel size. An image with an
// alpha channel goes through the toolkit's handler. False, with no file
// left behind, when the image is empty or the file cannot be written.
[[nodiscard]] bool SavePng(const wxImage& image, const wxString& path);

// Saves `image` once as SavePng does and writes the same bytes to every
// path in turn: pages that are the same on both sides are encoded once.
// The first path that could not be written (that file is not left behind),
// or an empty text when all were written.
[[nodiscard]] wxString SavePngCopies(const wxImage& image, std::initializer_list<wxString> paths);

// True when SavePng would write the same bytes for both images: the same
// size, pixels, alpha and resolution options.
bool SavesAsSamePng(const wxImage& a, const wxImage& b);
