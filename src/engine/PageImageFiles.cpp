#include "engine/PageImageFiles.h"

#include <isa-l/igzip_lib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <setjmp.h>

#include "engine/PageCompare.h"
#include "files/SafeWrite.h"

namespace {

// libtiff's messages are not shown: the callers report a page that cannot
// be read in their own words.
int QuietTiffError(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Whether the first image of the TIFF at `path` is no larger than a page
// can be. False for a file libtiff cannot open.
bool HasPageSize(const wxString& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffError, nullptr);
    TIFF* tif = TIFFOpenExt(static_cast<const char*>(path.fn_str()), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    uint32_t width = 0, height = 0;
    const bool sized = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                       TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1;
    TIFFClose(tif);
    return sized && (long long)width * height <= kMaxPageImagePixels;
}

// Opens the TIFF at `path` for reading with its messages silenced, or null.
TIFF* OpenQuietTiff(const wxString& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiffError, nullptr);
    TIFF* tif = TIFFOpenExt(static_cast<const char*>(path.fn_str()), "r", options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// The resolution tags of a TIFF, in whole units.
ImageResolutionInfo TiffResolution(TIFF* tif)
{
    ImageResolutionInfo resolution;
    float resX = 0, resY = 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resX) == 1 && std::isfinite(resX) &&
        std::fabs(resX) < 1e6f)
        resolution.x = int(std::lround(resX));
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resY) == 1 && std::isfinite(resY) &&
        std::fabs(resY) < 1e6f)
        resolution.y = int(std::lround(resY));
    uint16_t unit = RESUNIT_INCH;
    (void)TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    resolution.unit = unit == RESUNIT_INCH         ? ResolutionUnit::Inches
                      : unit == RESUNIT_CENTIMETER ? ResolutionUnit::Centimetres
                                                   : ResolutionUnit::None;
    return resolution;
}

// Reads an 8-bit RGB TIFF in top-down rows into a new image. An invalid
// image for any other kind of TIFF and on any error.
RgbImage ReadRgbTiff(const wxString& path)
{
    TIFF* tif = OpenQuietTiff(path);
    if (!tif)
        return RgbImage();

    RgbImage image;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG,
             orientation = ORIENTATION_TOPLEFT, extra = 0, format = SAMPLEFORMAT_UINT;
    uint16_t* extraTypes = nullptr;
    const bool plain =
        !TIFFIsTiled(tif) && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) == 1 && bits == 8 &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1 && samples == 3 &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format) == 1 &&
        format == SAMPLEFORMAT_UINT && TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1 &&
        photometric == PHOTOMETRIC_RGB &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) == 1 &&
        planar == PLANARCONFIG_CONTIG &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) == 1 &&
        orientation == ORIENTATION_TOPLEFT &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) == 1 && extra == 0 &&
        width > 0 && height > 0 && width <= uint32_t(std::numeric_limits<int>::max()) / 3 &&
        height <= uint32_t(std::numeric_limits<int>::max());
    uint32_t rowsPerStrip = 0;
    if (plain && TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) == 1 &&
        rowsPerStrip > 0 && image.Create(int(width), int(height), false)) {
        unsigned char* data = image.GetData();
        const size_t rowBytes = size_t(width) * 3;
        const uint32_t strips = TIFFNumberOfStrips(tif);
        bool ok = strips == (height - 1) / std::min(rowsPerStrip, height) + 1;
        for (uint32_t strip = 0; ok && strip < strips; ++strip) {
            const uint32_t firstRow = strip * std::min(rowsPerStrip, height);
            const uint32_t rows = std::min(rowsPerStrip, height - firstRow);
            const tmsize_t bytes = tmsize_t(rows * rowBytes);
            ok = TIFFReadEncodedStrip(tif, strip, data + firstRow * rowBytes, bytes) == bytes;
        }
        if (!ok)
            image.Destroy();
        else
            image.resolution = TiffResolution(tif);  // kept for the PNG copies
    }
    TIFFClose(tif);
    return image;
}

// Reads the first image of any TIFF libtiff can turn into RGBA (grey,
// palette, 16-bit, tiled, compressed in other ways, any orientation); the
// alpha channel is dropped. An invalid image on any error.
RgbImage ReadAnyTiff(const wxString& path)
{
    TIFF* tif = OpenQuietTiff(path);
    if (!tif)
        return RgbImage();
    RgbImage image;
    uint32_t width = 0, height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 && width > 0 && height > 0 &&
        (long long)width * height <= kMaxPageImagePixels) {
        std::unique_ptr<uint32_t[]> rgba(new (std::nothrow) uint32_t[size_t(width) * height]);
        if (rgba &&
            TIFFReadRGBAImageOriented(tif, width, height, rgba.get(), ORIENTATION_TOPLEFT, 0) ==
                1 &&
            image.Create(int(width), int(height), false)) {
            unsigned char* out = image.GetData();
            const size_t pixels = size_t(width) * height;
            for (size_t i = 0; i < pixels; ++i, out += 3) {
                out[0] = uint8_t(TIFFGetR(rgba[i]));
                out[1] = uint8_t(TIFFGetG(rgba[i]));
                out[2] = uint8_t(TIFFGetB(rgba[i]));
            }
            image.resolution = TiffResolution(tif);
        }
    }
    TIFFClose(tif);
    return image;
}

struct PixelSize {
    uint32_t x = 0, y = 0;
    uint8_t unit = 0;  // 1: metre, 0: unknown
    bool present = false;
};

// The image's resolution as a PNG pixel size (pixels per metre); the
// pixel size of the page PNGs written so far is converted the same way.
PixelSize PixelSizeOf(const RgbImage& image)
{
    PixelSize size;
    const int x = image.resolution.x, y = image.resolution.y;
    if (x <= 0 || y <= 0)
        return size;
    double scale = 1;
    if (image.resolution.unit == ResolutionUnit::Inches)
        scale = 10000.0 / 254;
    else if (image.resolution.unit == ResolutionUnit::Centimetres)
        scale = 100;
    size.x = uint32_t(double(x) * scale);
    size.y = uint32_t(double(y) * scale);
    size.unit = image.resolution.unit == ResolutionUnit::None ? 0 : 1;
    size.present = true;
    return size;
}

// The resolution of a PNG pixel size chunk in whole units: pixels per
// centimetre for a size in metres (the fraction cut off), the plain numbers
// for an unknown unit. False for a unit PNG does not define.
bool ResolutionOfPixelSize(uint32_t x, uint32_t y, int unit, ImageResolutionInfo& resolution)
{
    if (unit == 1) {
        resolution = {int(x / 100), int(y / 100), ResolutionUnit::Centimetres};
        return true;
    }
    if (unit == 0) {
        resolution = {int(x), int(y), ResolutionUnit::None};
        return true;
    }
    return false;
}

void PutBigEndian(std::vector<unsigned char>& out, uint32_t value)
{
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

// Appends a PNG chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<unsigned char>& out, const char (&type)[5], const unsigned char* data,
              size_t length)
{
    PutBigEndian(out, uint32_t(length));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (length)
        out.insert(out.end(), data, data + length);
    const uLong crc = crc32(0, out.data() + typeAt, uInt(4 + length));
    PutBigEndian(out, uint32_t(crc));
}

// The rows of an 8-bit RGB image, each behind the filter byte "none", as a
// zlib stream. ISA-L's fastest level compresses page images about as well
// as zlib's level 1 in a fifth of the time or less; the rows go through a
// small staging buffer, so no filtered copy of the whole image is made.
constexpr size_t kDeflateSlack = 64;

bool DeflateRows(std::vector<unsigned char>& out, const unsigned char* rgb, size_t width,
                 size_t height)
{
    auto stream = std::make_unique<isal_zstream>();
    isal_deflate_init(stream.get());
    std::vector<uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    stream->level = 1;
    stream->level_buf = levelBuffer.data();
    stream->level_buf_size = uint32_t(levelBuffer.size());
    stream->gzip_flag = IGZIP_ZLIB;
    stream->flush = NO_FLUSH;

    const size_t rowBytes = width * 3;
    const size_t rowsPerChunk = std::max<size_t>(1, (size_t(1) << 18) / (rowBytes + 1));
    // The deflater may look a few bytes beyond its input when it hashes
    // the last positions; zeros there keep its output the same from run to
    // run instead of depending on whatever the heap holds after the buffer.
    std::vector<uint8_t> staging(rowsPerChunk * (rowBytes + 1) + kDeflateSlack);
    size_t used = 0;
    out.resize(std::max<size_t>(out.capacity(), 65536));
    for (size_t y = 0; y < height;) {
        const size_t rows = std::min(rowsPerChunk, height - y);
        uint8_t* to = staging.data();
        for (size_t r = 0; r < rows; ++r, to += rowBytes + 1) {
            to[0] = 0;
            std::memcpy(to + 1, rgb + (y + r) * rowBytes, rowBytes);
        }
        y += rows;
        stream->next_in = staging.data();
        stream->avail_in = uint32_t(rows * (rowBytes + 1));
        stream->end_of_stream = y == height ? 1 : 0;
        do {
            if (out.size() - used < 65536)
                out.resize(out.size() * 2);
            stream->next_out = out.data() + used;
            stream->avail_out = uint32_t(std::min<size_t>(out.size() - used, UINT32_MAX));
            if (isal_deflate(stream.get()) != COMP_OK)
                return false;
            used = size_t(stream->next_out - out.data());
        } while (stream->avail_in > 0 ||
                 (stream->end_of_stream && stream->internal_state.state != ZSTATE_END));
    }
    out.resize(used);
    return true;
}

// The whole PNG file of an 8-bit RGB image: signature, header, significant
// bits and pixel size (as the toolkit writes them), the image data, end.
bool EncodeRgbPng(std::vector<unsigned char>& file, const unsigned char* rgb, uint32_t width,
                  uint32_t height, const PixelSize& pixelSize)
{
    std::vector<unsigned char> data;
    data.reserve(size_t(width) * height * 3 / 16 + 4096);
    if (!DeflateRows(data, rgb, width, height))
        return false;

    static constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    file.assign(kSignature, kSignature + 8);
    std::vector<unsigned char> header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    PutChunk(file, "IHDR", header.data(), header.size());
    static constexpr unsigned char kSignificantBits[3] = {8, 8, 8};
    PutChunk(file, "sBIT", kSignificantBits, 3);
    if (pixelSize.present) {
        std::vector<unsigned char> size;
        PutBigEndian(size, pixelSize.x);
        PutBigEndian(size, pixelSize.y);
        size.push_back(pixelSize.unit);
        PutChunk(file, "pHYs", size.data(), size.size());
    }
    // The image data in chunks of at most 1 MB, a size every decoder takes.
    constexpr size_t kChunk = size_t(1) << 20;
    for (size_t at = 0; at < data.size(); at += kChunk)
        PutChunk(file, "IDAT", data.data() + at, std::min(kChunk, data.size() - at));
    PutChunk(file, "IEND", nullptr, 0);
    return true;
}

// Writes `bytes` as the whole file at `path` through the safe writer: a
// link, FIFO or device at `path` is replaced, never written through, and
// nothing half-written is left behind.
bool WriteWholeFile(const wxString& path, const std::vector<unsigned char>& bytes)
{
    return WriteFileSafely(std::string(path.fn_str()), bytes.data(), bytes.size()) == 0;
}

// Opens `path` for reading only when it is a regular file; a FIFO in a
// page image's place would otherwise block the reader for good. The
// descriptor, or -1.
int OpenRegularFile(const wxString& path)
{
    const int fd =
        ::open(static_cast<const char*>(path.fn_str()), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads exactly `size` bytes from `fd`. False on a short read or an error.
bool ReadFully(int fd, unsigned char* to, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, to, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        size -= size_t(got);
    }
    return true;
}

// No page PNG is larger than its pixels stored plainly, plus a little.
constexpr size_t kMaxPngFileBytes = size_t(kMaxPageImagePixels) * 3 + (1 << 20);

// Reads the whole regular file at `path` into `bytes`, refusing anything
// larger than `limit` bytes. False when it cannot be read.
bool ReadWholeFile(const wxString& path, std::vector<unsigned char>& bytes, size_t limit)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0 && size_t(st.st_size) <= limit;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        ok = ReadFully(fd, bytes.data(), bytes.size());
    }
    ::close(fd);
    return ok;
}

uint32_t BigEndianAt(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Undoes the PNG row filters of 3-byte pixels: `rows` holds each row behind
// its filter byte; the pixels go to `rgb`, whose row above the first holds
// the image's row above them when `hasRowAbove`. False for an unknown filter.
bool UnfilterRows(const unsigned char* rows, unsigned char* rgb, size_t width, size_t height,
                  bool hasRowAbove)
{
    const size_t rowBytes = width * 3;
    for (size_t y = 0; y < height; ++y) {
        const unsigned char* in = rows + y * (rowBytes + 1);
        unsigned char* out = rgb + y * rowBytes;
        const unsigned char* up = y > 0 || hasRowAbove ? out - rowBytes : nullptr;
        const unsigned char filter = *in++;
        switch (filter) {
        case 0: std::memcpy(out, in, rowBytes); break;
        case 1:
            for (size_t i = 0; i < rowBytes; ++i)
                out[i] = uint8_t(in[i] + (i >= 3 ? out[i - 3] : 0));
            break;
        case 2:
            for (size_t i = 0; i < rowBytes; ++i)
                out[i] = uint8_t(in[i] + (up ? up[i] : 0));
            break;
        case 3:
            for (size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= 3 ? out[i - 3] : 0, above = up ? up[i] : 0;
                out[i] = uint8_t(in[i] + (left + above) / 2);
            }
            break;
        case 4:
            for (size_t i = 0; i < rowBytes; ++i) {
                const int a = i >= 3 ? out[i - 3] : 0, b = up ? up[i] : 0,
                          c = (i >= 3 && up) ? up[i - 3] : 0;
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                out[i] = uint8_t(in[i] + predictor);
            }
            break;
        default: return false;
        }
    }
    return true;
}

// Decodes an 8-bit RGB, non-interlaced PNG without transparency, the kind
// this program writes, with a fast inflater. An invalid image for any
// other kind of PNG and for any damage (bad checksum, short data): libpng
// then reads the file in its own way. `tooLarge` is set when the header
// claims more than kMaxPageImagePixels, which no reader is to try. The
// pixels go into `image`'s memory when it alone holds enough of it
// (RgbImage::Reuse): a run that reads page after page keeps one buffer.
// False, with `image` left unspecified, when it cannot be decoded here.
bool DecodeRgbPng(const std::vector<unsigned char>& file, bool& tooLarge, RgbImage& image,
                  const PngDecoding& how = {})
{
    static constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (file.size() < 8 + 25 || std::memcmp(file.data(), kSignature, 8) != 0)
        return false;
    uint32_t width = 0, height = 0;
    bool header = false, ended = false;
    // The image data chunks, inflated where they lie in the file.
    std::vector<std::pair<const unsigned char*, uint32_t>> compressed;
    struct {
        bool present = false;
        uint32_t x = 0, y = 0;
        unsigned char unit = 0;
    } pixelSize;
    for (size_t at = 8; at + 12 <= file.size() && !ended;) {
        const uint32_t length = BigEndianAt(&file[at]);
        if (length > file.size() - at - 12)
            return false;
        const unsigned char* type = &file[at + 4];
        const unsigned char* data = type + 4;
        if (how.checksums && crc32(0, type, uInt(4 + length)) != BigEndianAt(data + length))
            return false;
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (name == "IHDR") {
            if (header || length != 13)
                return false;
            width = BigEndianAt(data);
            height = BigEndianAt(data + 4);
            if ((unsigned long long)width * height > (unsigned long long)kMaxPageImagePixels) {
                tooLarge = true;
                return false;
            }
            // 8 bits, RGB, deflate, standard filters, no interlace.
            if (data[8] != 8 || data[9] != 2 || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return false;
            if (width == 0 || height == 0)
                return false;
            header = true;
        } else if (!header) {
            return false;
        } else if (name == "IDAT") {
            compressed.emplace_back(data, length);
        } else if (name == "IEND") {
            ended = true;
        } else if (name == "pHYs" && length == 9) {
            pixelSize = {true, BigEndianAt(data), BigEndianAt(data + 4), data[8]};
        } else if (name == "tRNS" || name == "PLTE") {
            return false;  // a colour key or palette: libpng's reader
        } else if (!(type[0] & 0x20)) {
            return false;  // an unknown critical chunk
        }
        at += size_t(length) + 12;
    }
    if (!header || !ended || compressed.empty())
        return false;

    if (!image.Reuse(int(width), int(height)))
        return false;
    // The rows are inflated a few at a time into a staging buffer that
    // stays in the cache, and unfiltered from there into the image.
    const size_t rowBytes = size_t(width) * 3;
    const size_t rowsPerStep = std::max<size_t>(1, (size_t(1) << 18) / (rowBytes + 1));
    const auto staging = std::make_unique_for_overwrite<unsigned char[]>(
        std::min<size_t>(rowsPerStep, height) * (rowBytes + 1));
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_ZLIB;
    size_t chunk = 0;
    if (!how.checksums) {
        // The bytes are known good: the zlib header (2 bytes, no preset
        // dictionary) is stepped over and the data inflated raw, without
        // the checksum at its end.
        const auto& [start, length] = compressed.front();
        if (length < 2 || (start[0] & 0x0F) != 8 || (start[1] & 0x20) != 0 ||
            ((unsigned(start[0]) << 8) | start[1]) % 31 != 0)
            return false;
        state->crc_flag = ISAL_DEFLATE;
        state->next_in = const_cast<unsigned char*>(start + 2);
        state->avail_in = length - 2;
        chunk = 1;
    }
    // Inflates until the output space is full or the stream ends; false on
    // damage or when the data runs out first.
    auto inflateSome = [&]() {
        while (state->avail_out > 0 && state->block_state != ISAL_BLOCK_FINISH) {
            if (state->avail_in == 0) {
                if (chunk == compressed.size())
                    return false;
                state->next_in = const_cast<unsigned char*>(compressed[chunk].first);
                state->avail_in = compressed[chunk].second;
                ++chunk;
            }
            if (isal_inflate(state.get()) != ISAL_DECOMP_OK)
                return false;
        }
        return true;
    };
    for (size_t y = 0; y < height; y += rowsPerStep) {
        const size_t rows = std::min(rowsPerStep, size_t(height) - y);
        state->next_out = staging.get();
        state->avail_out = uint32_t(rows * (rowBytes + 1));
        if (!inflateSome() || state->avail_out != 0)
            return false;
        if (how.faded) {
            // Straight from the staging rows, which are still in the cache;
            // only rows stored unfiltered can be (the program's own).
            for (size_t r = 0; r < rows; ++r) {
                const unsigned char* row = staging.get() + r * (rowBytes + 1);
                if (row[0] != 0)
                    return false;
                FadePixels(row + 1, image.GetData() + (y + r) * rowBytes, int(width));
            }
        } else if (!UnfilterRows(staging.get(), image.GetData() + y * rowBytes, width, rows,
                                 y > 0)) {
            return false;
        }
    }
    // The stream ends, with its checksum, right after the last row.
    unsigned char beyond = 0;
    state->next_out = &beyond;
    state->avail_out = 1;
    if (!inflateSome() || state->block_state != ISAL_BLOCK_FINISH || state->avail_out != 1)
        return false;
    if (pixelSize.present &&
        !ResolutionOfPixelSize(pixelSize.x, pixelSize.y, pixelSize.unit, image.resolution))
        return false;  // a unit PNG does not define: libpng's reader decides
    return true;
}

// libpng's reading of a PNG held in memory: where the next byte is.
struct PngSource {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

void ReadPngBytes(png_structp png, png_bytep to, size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "short file");
    std::memcpy(to, source->data + source->at, length);
    source->at += length;
}

void QuietPngWarning(png_structp, png_const_charp) {}

// libpng's errors end the read without a word: the callers report an
// unreadable image in their own words.
[[noreturn]] void QuietPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// The parts of a general PNG read that live across libpng's error jumps.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source;
    png_uint_32 width = 0, height = 0;
    std::vector<png_bytep> rows;
};

// Reads the header of `read` and sets the transformations that give 8-bit
// RGB. False on damage or a size above kMaxPageImagePixels.
bool ReadPngInfo(PngRead& read)
{
    if (setjmp(png_jmpbuf(read.png)))
        return false;
    png_set_read_fn(read.png, &read.source, ReadPngBytes);
    // Refused by libpng before any pixel memory is asked for.
    png_set_user_limits(read.png, 1u << 20, 1u << 20);
    png_set_chunk_malloc_max(read.png, 64u << 20);
    png_read_info(read.png, read.info);
    read.width = png_get_image_width(read.png, read.info);
    read.height = png_get_image_height(read.png, read.info);
    if (read.width == 0 || read.height == 0 ||
        (unsigned long long)read.width * read.height > (unsigned long long)kMaxPageImagePixels)
        return false;
    png_set_expand(read.png);  // palette and low-bit grey to 8 bits, colour key to alpha
    png_set_strip_16(read.png);
    png_set_strip_alpha(read.png);
    png_set_gray_to_rgb(read.png);
    (void)png_set_interlace_handling(read.png);
    png_read_update_info(read.png, read.info);
    return png_get_rowbytes(read.png, read.info) == size_t(read.width) * 3;
}

bool ReadPngRows(PngRead& read)
{
    if (setjmp(png_jmpbuf(read.png)))
        return false;
    png_read_image(read.png, read.rows.data());
    png_read_end(read.png, nullptr);
    return true;
}

// Reads any PNG libpng can read (grey, palette, 16-bit, interlaced, with
// transparency, which is dropped) as 8-bit RGB with its resolution. An
// invalid image on damage or a size above kMaxPageImagePixels.
RgbImage DecodeAnyPng(const std::vector<unsigned char>& file)
{
    PngRead read;
    read.source = {file.data(), file.size(), 0};
    read.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietPngError, QuietPngWarning);
    if (!read.png)
        return RgbImage();
    read.info = png_create_info_struct(read.png);
    RgbImage image;
    if (read.info && ReadPngInfo(read) && image.Create(int(read.width), int(read.height), false)) {
        read.rows.resize(read.height);
        for (png_uint_32 y = 0; y < read.height; ++y)
            read.rows[y] = image.GetData() + size_t(y) * read.width * 3;
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (!ReadPngRows(read))
            image.Destroy();
        else if (png_get_pHYs(read.png, read.info, &x, &y, &unit) == PNG_INFO_pHYs &&
                 !ResolutionOfPixelSize(x, y, unit, image.resolution))
            image.resolution = {};
    }
    png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr);
    return image;
}

// libjpeg's errors jump back to the reader instead of ending the process.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] void JumpOnJpegError(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void QuietJpegMessage(j_common_ptr, int) {}

struct JpegRead {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    std::vector<unsigned char> const* file = nullptr;
    RgbImage* image = nullptr;
};

bool ReadJpeg(JpegRead& read)
{
    if (setjmp(read.errors.jump))
        return false;
    jpeg_mem_src(&read.info, read.file->data(), (unsigned long)read.file->size());
    if (jpeg_read_header(&read.info, TRUE) != JPEG_HEADER_OK)
        return false;
    if ((unsigned long long)read.info.image_width * read.info.image_height >
        (unsigned long long)kMaxPageImagePixels)
        return false;
    read.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&read.info);
    if (read.info.output_components != 3 ||
        !read.image->Create(int(read.info.output_width), int(read.info.output_height), false))
        return false;
    const size_t rowBytes = size_t(read.info.output_width) * 3;
    while (read.info.output_scanline < read.info.output_height) {
        JSAMPROW row = read.image->GetData() + size_t(read.info.output_scanline) * rowBytes;
        (void)jpeg_read_scanlines(&read.info, &row, 1);
    }
    jpeg_finish_decompress(&read.info);
    const int unit = read.info.density_unit;
    read.image->resolution = {int(read.info.X_density), int(read.info.Y_density),
                              unit == 1   ? ResolutionUnit::Inches
                              : unit == 2 ? ResolutionUnit::Centimetres
                                          : ResolutionUnit::None};
    return true;
}

// Reads a JPEG as 8-bit RGB with the density it records. An invalid image
// on damage or a size above kMaxPageImagePixels.
RgbImage DecodeJpeg(const std::vector<unsigned char>& file)
{
    RgbImage image;
    JpegRead read;
    read.file = &file;
    read.image = &image;
    read.info.err = jpeg_std_error(&read.errors.manager);
    read.errors.manager.error_exit = JumpOnJpegError;
    read.errors.manager.emit_message = QuietJpegMessage;
    jpeg_create_decompress(&read.info);
    if (!ReadJpeg(read))
        image.Destroy();
    jpeg_destroy_decompress(&read.info);
    return image;
}

}  // namespace

void KeepPageBuffersWarm()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
        // One heap per core: with a heap per thread (the default allows
        // eight per core), each of the run's short-lived threads keeps page
        // buffers of its own, and at 300 dpi the peak grows by half.
        mallopt(M_ARENA_MAX, 2);
    });
}

RgbImage LoadTiffImage(const wxString& path)
{
    // A special file (a FIFO) in a page image's place would block for good.
    struct stat st {};
    if (::stat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return RgbImage();
    if (!HasPageSize(path))
        return RgbImage();
    try {
        RgbImage image = ReadRgbTiff(path);
        if (image.IsOk())
            return image;
        return ReadAnyTiff(path);
    } catch (const std::bad_alloc&) {
        return RgbImage();
    }
}

RgbImage LoadPngImage(const wxString& path)
{
    RgbImage image;
    std::vector<unsigned char> bytes;
    (void)LoadPngInto(path, image, bytes);
    return image;
}

bool LoadPngInto(const wxString& path, RgbImage& image, std::vector<unsigned char>& fileBytes)
{
    if (!ReadPngFile(path, fileBytes)) {
        image.Destroy();
        return false;
    }
    return DecodePngInto(fileBytes, image);
}

bool ReadPngFile(const wxString& path, std::vector<unsigned char>& fileBytes)
{
    // A special file (a FIFO) in a page image's place would block for good;
    // a page PNG is never larger than its pixels plus a little.
    if (ReadWholeFile(path, fileBytes, kMaxPngFileBytes))
        return true;
    fileBytes.clear();
    return false;
}

bool DecodePngInto(const std::vector<unsigned char>& fileBytes, RgbImage& image,
                   const PngDecoding& how)
{
    try {
        bool tooLarge = false;
        if (DecodeRgbPng(fileBytes, tooLarge, image, how))
            return true;
        if (how.faded || !how.checksums) {
            image.Destroy();
            return false;  // only the program's own kind is decoded so
        }
        if (tooLarge) {
            image.Destroy();
            return false;
        }
        image = DecodeAnyPng(fileBytes);
    } catch (const std::bad_alloc&) {
        image.Destroy();
    }
    return image.IsOk();
}

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

inline std::uint64_t Rotate(std::uint64_t v, int bits)
{
    return (v << bits) | (v >> (64 - bits));
}

inline std::uint64_t Round(std::uint64_t acc, std::uint64_t word)
{
    return Rotate(acc + word * kPrime2, 31) * kPrime1;
}

inline std::uint64_t Avalanche(std::uint64_t h)
{
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= 0x165667B19E3779F9ull;
    h ^= h >> 32;
    return h;
}

}  // namespace

ContentHash HashBytes(const unsigned char* data, std::size_t size)
{
    // Four independent lanes of 8 bytes (fast on any 64-bit machine), folded
    // into two halves seeded apart, each with the length.
    std::uint64_t lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int k = 0; k < 4; ++k) {
            std::uint64_t word;
            std::memcpy(&word, data + i + 8 * k, 8);
            lane[k] = Round(lane[k], word);
        }
    unsigned char tail[32] = {};
    if (size > i)
        std::memcpy(tail, data + i, size - i);
    for (int k = 0; k < 4; ++k) {
        std::uint64_t word;
        std::memcpy(&word, tail + 8 * k, 8);
        lane[k] = Round(lane[k], word);
    }
    ContentHash hash;
    hash.a = Avalanche(Round(Round(lane[0] ^ size, lane[1]), lane[2] ^ lane[3]));
    hash.b = Avalanche(Round(Round(lane[3] + size * kPrime1, lane[2]), lane[1] + lane[0]) ^ hash.a);
    return hash;
}

RgbImage LoadImageFile(const wxString& path)
{
    unsigned char start[4] = {};
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return RgbImage();
    const bool read = ReadFully(fd, start, sizeof start);
    ::close(fd);
    if (!read)
        return RgbImage();
    if (start[0] == 0x89 && start[1] == 'P' && start[2] == 'N' && start[3] == 'G')
        return LoadPngImage(path);
    if ((start[0] == 'I' && start[1] == 'I' && start[2] == 42 && start[3] == 0) ||
        (start[0] == 'M' && start[1] == 'M' && start[2] == 0 && start[3] == 42))
        return LoadTiffImage(path);
    if (start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) {
        std::vector<unsigned char> bytes;
        if (!ReadWholeFile(path, bytes, kMaxPngFileBytes))
            return RgbImage();
        try {
            return DecodeJpeg(bytes);
        } catch (const std::bad_alloc&) {
            return RgbImage();
        }
    }
    return RgbImage();
}

bool ReadPngHeader(const wxString& path, PngHeader& header)
{
    static constexpr unsigned char kStart[16] = {137, 80, 78, 71, 13,  10,  26,  10,
                                                 0,   0,  0,  13, 'I', 'H', 'D', 'R'};
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    unsigned char bytes[26];
    const bool read = ReadFully(fd, bytes, sizeof bytes);
    ::close(fd);
    if (!read || std::memcmp(bytes, kStart, sizeof kStart) != 0)
        return false;
    header.width = BigEndianAt(bytes + 16);
    header.height = BigEndianAt(bytes + 20);
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    return true;
}

bool SamePngBytes(const wxString& a, const wxString& b)
{
    // Files of different sizes differ without being read.
    struct stat sa {
    }, sb{};
    if (::stat(a.fn_str(), &sa) != 0 || ::stat(b.fn_str(), &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<unsigned char> bytesA, bytesB;
    return ReadWholeFile(a, bytesA, kMaxPngFileBytes) &&
           ReadWholeFile(b, bytesB, kMaxPngFileBytes) && bytesA == bytesB;
}

bool EncodePng(const RgbImage& image, std::vector<unsigned char>& bytes)
{
    if (!image.IsOk() || uint64_t(image.GetWidth()) * 3 + 1 > UINT32_MAX)
        return false;
    try {
        return EncodeRgbPng(bytes, image.GetData(), uint32_t(image.GetWidth()),
                            uint32_t(image.GetHeight()), PixelSizeOf(image));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SavePng(const RgbImage& image, const wxString& path)
{
    return SavePngCopies(image, {path}).empty();
}

wxString SavePngCopies(const RgbImage& image, std::initializer_list<wxString> paths,
                       ContentHash* hash)
{
    if (paths.size() == 0)
        return {};
    if (!image.IsOk())
        return *paths.begin();
    std::vector<unsigned char> bytes;
    if (!EncodePng(image, bytes))
        return *paths.begin();
    if (hash)
        *hash = HashBytes(bytes.data(), bytes.size());
    for (const wxString& path : paths)
        if (!WriteWholeFile(path, bytes))
            return path;
    return {};
}

bool SavesAsSamePng(const RgbImage& a, const RgbImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    if (PixelSizeOf(a).present != PixelSizeOf(b).present ||
        (PixelSizeOf(a).present &&
         (PixelSizeOf(a).x != PixelSizeOf(b).x || PixelSizeOf(a).y != PixelSizeOf(b).y ||
          PixelSizeOf(a).unit != PixelSizeOf(b).unit)))
        return false;
    return a.GetData() == b.GetData() || std::memcmp(a.GetData(), b.GetData(), a.ByteCount()) == 0;
}
