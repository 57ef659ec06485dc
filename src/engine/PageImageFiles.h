// Reading page images and writing their PNG copies, the two file steps of
// every compared page. The files this program writes itself (8-bit RGB)
// take a direct route (libtiff's strips, a fast inflater and deflater);
// anything else goes through libtiff's and libpng's general readers, and
// JPEG through libjpeg.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <wx/string.h>

#include "engine/RgbImage.h"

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
// is read straight into the image; any other TIFF goes through libtiff's
// RGBA reader (alpha dropped). An invalid image when the file cannot be
// read, is not a regular file, or claims more than kMaxPageImagePixels.
RgbImage LoadTiffImage(const wxString& path);

// The image in the PNG file at `path`. The 8-bit RGB PNGs this program
// writes are decoded with a fast inflater, three to four times faster than
// libpng; any other PNG goes through libpng (alpha dropped). An invalid
// image when the file cannot be read, is not a regular file, or claims
// more than kMaxPageImagePixels (refused from its header, before any
// pixel memory is taken).
RgbImage LoadPngImage(const wxString& path);

// As LoadPngImage, into `image`: a PNG of this program's kind is decoded
// into the memory `image` already has when it alone holds enough of it
// (RgbImage::Reuse), and the file is read into `fileBytes`, whose capacity
// is kept too. A run that reads page after page so takes its buffers once
// instead of fresh, zeroed memory for every page. False, leaving an
// invalid image, where LoadPngImage gives one.
bool LoadPngInto(const wxString& path, RgbImage& image, std::vector<unsigned char>& fileBytes);

// The two halves of LoadPngInto: reading the file (a regular file within
// the size a page PNG can have) and decoding its bytes. False as
// LoadPngInto gives false.
bool ReadPngFile(const wxString& path, std::vector<unsigned char>& fileBytes);
// How DecodePngInto decodes. `faded`: the image receives the faded grey
// copy of the pixels (FadePixels), as a difference image with nothing red;
// `checksums` off: the bytes are known to be the very bytes this program
// wrote (their hash is on record), so the chunks' and the data's checksums
// are not computed again. Either gives false for any PNG but the program's
// own kind (unfiltered 8-bit RGB rows).
struct PngDecoding {
    bool faded = false;
    bool checksums = true;
};
bool DecodePngInto(const std::vector<unsigned char>& fileBytes, RgbImage& image,
                   const PngDecoding& how = {});

// A 128-bit hash of a file's bytes, telling page files apart: not for
// secrets, but two different page images never meet the same one by
// chance.
struct ContentHash {
    std::uint64_t a = 0, b = 0;
    bool operator==(const ContentHash&) const = default;
};
ContentHash HashBytes(const unsigned char* data, std::size_t size);

// The image in a PNG, TIFF or JPEG file at `path`, told apart by the
// file's first bytes; the same limits as the readers above. An invalid
// image for any other format.
RgbImage LoadImageFile(const wxString& path);

// The file formats LoadImageFile reads, for messages and help.
inline constexpr const char* kReadableImageFormats = "PNG, TIFF and JPEG";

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

// Encodes `image` as a whole 8-bit RGB PNG file in `bytes`, quickly: no
// row filter and the fastest level of a fast deflate encoder, which for
// page images is several times faster than zlib at any level and about as
// small as its level 1. The resolution of the image (recorded by the file
// it was read from) is kept as the PNG's pixel size. False when the image
// is empty or memory is short.
[[nodiscard]] bool EncodePng(const RgbImage& image, std::vector<unsigned char>& bytes);

// Saves `image` as EncodePng encodes it at `path`. False, with no file
// left behind, when the image is empty or the file cannot be written.
[[nodiscard]] bool SavePng(const RgbImage& image, const wxString& path);

// Saves `image` once as SavePng does and writes the same bytes to every
// path in turn: pages that are the same on both sides are encoded once.
// The first path that could not be written (that file is not left behind),
// or an empty text when all were written.
// With `hash`, it receives the HashBytes of the file's bytes.
[[nodiscard]] wxString SavePngCopies(const RgbImage& image, std::initializer_list<wxString> paths,
                                     ContentHash* hash = nullptr);

// True when SavePng would write the same bytes for both images: the same
// size, pixels and recorded pixel size.
bool SavesAsSamePng(const RgbImage& a, const RgbImage& b);
