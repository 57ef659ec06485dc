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
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "files/SafeWrite.h"

namespace {

// Errors of the direct route are not reported: the toolkit's handler reads
// the file again and reports them in its own words.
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

// Reads an 8-bit RGB TIFF in top-down rows into a new image. An invalid
// image for any other kind of TIFF and on any error.
wxImage ReadRgbTiff(const wxString& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return wxImage();
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiffError, nullptr);
    TIFF* tif = TIFFOpenExt(static_cast<const char*>(path.fn_str()), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return wxImage();

    wxImage image;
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
        if (!ok) {
            image.Destroy();
        } else {
            // Kept as the toolkit's handler keeps them, for the PNG copies.
            float resX = 0, resY = 0;
            if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resX) == 1 && std::isfinite(resX) &&
                std::fabs(resX) < 1e6f)
                image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, int(std::lround(resX)));
            if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resY) == 1 && std::isfinite(resY) &&
                std::fabs(resY) < 1e6f)
                image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, int(std::lround(resY)));
            uint16_t unit = RESUNIT_INCH;
            (void)TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
            image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT,
                            unit == RESUNIT_INCH         ? int(wxIMAGE_RESOLUTION_INCHES)
                            : unit == RESUNIT_CENTIMETER ? int(wxIMAGE_RESOLUTION_CM)
                                                         : int(wxIMAGE_RESOLUTION_NONE));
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

// The image's resolution options as a PNG pixel size (pixels per metre),
// converted as the toolkit's PNG handler converts them.
PixelSize PixelSizeOf(const wxImage& image)
{
    PixelSize size;
    int x = 0, y = 0;
    if (image.HasOption(wxIMAGE_OPTION_RESOLUTIONX) &&
        image.HasOption(wxIMAGE_OPTION_RESOLUTIONY)) {
        x = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX);
        y = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY);
    } else if (image.HasOption(wxIMAGE_OPTION_RESOLUTION)) {
        x = y = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTION);
    } else {
        return size;
    }
    if (x <= 0 || y <= 0)
        return size;
    const int unit = image.HasOption(wxIMAGE_OPTION_RESOLUTIONUNIT)
                         ? image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT)
                         : int(wxIMAGE_RESOLUTION_INCHES);
    double scale = 1;
    if (unit == wxIMAGE_RESOLUTION_INCHES)
        scale = 10000.0 / 254;
    else if (unit == wxIMAGE_RESOLUTION_CM)
        scale = 100;
    size.x = uint32_t(double(x) * scale);
    size.y = uint32_t(double(y) * scale);
    size.unit = unit == wxIMAGE_RESOLUTION_NONE ? 0 : 1;
    size.present = true;
    return size;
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
    std::vector<uint8_t> staging(rowsPerChunk * (rowBytes + 1));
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
// its filter byte; the pixels go to `rgb`. False for an unknown filter.
bool UnfilterRows(const unsigned char* rows, unsigned char* rgb, size_t width, size_t height)
{
    const size_t rowBytes = width * 3;
    for (size_t y = 0; y < height; ++y) {
        const unsigned char* in = rows + y * (rowBytes + 1);
        unsigned char* out = rgb + y * rowBytes;
        const unsigned char* up = y > 0 ? out - rowBytes : nullptr;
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
// other kind of PNG and for any damage (bad checksum, short data): the
// toolkit's handler then reads the file in its own way.
wxImage DecodeRgbPng(const std::vector<unsigned char>& file)
{
    static constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (file.size() < 8 + 25 || std::memcmp(file.data(), kSignature, 8) != 0)
        return wxImage();
    uint32_t width = 0, height = 0;
    bool header = false, ended = false;
    std::vector<unsigned char> compressed;
    struct {
        bool present = false;
        uint32_t x = 0, y = 0;
        unsigned char unit = 0;
    } pixelSize;
    for (size_t at = 8; at + 12 <= file.size() && !ended;) {
        const uint32_t length = BigEndianAt(&file[at]);
        if (length > file.size() - at - 12)
            return wxImage();
        const unsigned char* type = &file[at + 4];
        const unsigned char* data = type + 4;
        if (crc32(0, type, uInt(4 + length)) != BigEndianAt(data + length))
            return wxImage();
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (name == "IHDR") {
            if (header || length != 13)
                return wxImage();
            width = BigEndianAt(data);
            height = BigEndianAt(data + 4);
            // 8 bits, RGB, deflate, standard filters, no interlace.
            if (data[8] != 8 || data[9] != 2 || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return wxImage();
            if (width == 0 || height == 0 ||
                (unsigned long long)width * height > (unsigned long long)kMaxPageImagePixels)
                return wxImage();
            header = true;
        } else if (!header) {
            return wxImage();
        } else if (name == "IDAT") {
            compressed.insert(compressed.end(), data, data + length);
        } else if (name == "IEND") {
            ended = true;
        } else if (name == "pHYs" && length == 9) {
            pixelSize = {true, BigEndianAt(data), BigEndianAt(data + 4), data[8]};
        } else if (name == "tRNS" || name == "PLTE") {
            return wxImage();  // transparency: the handler makes an alpha channel
        } else if (!(type[0] & 0x20)) {
            return wxImage();  // an unknown critical chunk
        }
        at += size_t(length) + 12;
    }
    if (!header || !ended || compressed.empty())
        return wxImage();

    const size_t rowBytes = size_t(width) * 3;
    std::vector<unsigned char> rows(size_t(height) * (rowBytes + 1));
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_ZLIB;
    state->next_in = compressed.data();
    state->avail_in = uint32_t(compressed.size());
    state->next_out = rows.data();
    state->avail_out = uint32_t(rows.size());
    if (isal_inflate(state.get()) != ISAL_DECOMP_OK || state->block_state != ISAL_BLOCK_FINISH ||
        state->avail_out != 0)
        return wxImage();

    unsigned char* rgb = static_cast<unsigned char*>(std::malloc(size_t(height) * rowBytes));
    if (!rgb)
        return wxImage();
    if (!UnfilterRows(rows.data(), rgb, width, height)) {
        std::free(rgb);
        return wxImage();
    }
    wxImage image(int(width), int(height), rgb, false);  // takes the buffer
    if (pixelSize.present) {
        // The options the toolkit's handler sets for the same chunk.
        if (pixelSize.unit == 1) {
            image.SetOption(wxIMAGE_OPTION_RESOLUTIONX,
                            wxString::FromCDouble(pixelSize.x / 100.0, 2));
            image.SetOption(wxIMAGE_OPTION_RESOLUTIONY,
                            wxString::FromCDouble(pixelSize.y / 100.0, 2));
            image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, int(wxIMAGE_RESOLUTION_CM));
        } else if (pixelSize.unit == 0) {
            image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, int(pixelSize.x));
            image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, int(pixelSize.y));
            image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, int(wxIMAGE_RESOLUTION_NONE));
        } else {
            return wxImage();  // the handler warns about an unknown unit
        }
    }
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

wxImage LoadTiffImage(const wxString& path)
{
    // A special file (a FIFO) in a page image's place would block for good.
    struct stat st {};
    if (::stat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return wxImage();
    if (!HasPageSize(path))
        return wxImage();
    wxImage image = ReadRgbTiff(path);
    if (image.IsOk())
        return image;
    // The run reports an unreadable page in its own words; the toolkit's
    // messages would pop up as stray boxes.
    wxLogNull quiet;
    if (!image.LoadFile(path, wxBITMAP_TYPE_TIFF, 0))
        return wxImage();
    return image;
}

wxImage LoadPngImage(const wxString& path)
{
    std::vector<unsigned char> bytes;
    // A special file (a FIFO) in a page image's place would block for good;
    // a page PNG is never larger than its pixels plus a little.
    if (!ReadWholeFile(path, bytes, kMaxPngFileBytes))
        return wxImage();
    try {
        wxImage image = DecodeRgbPng(bytes);
        if (image.IsOk())
            return image;
    } catch (const std::bad_alloc&) {
        return wxImage();
    }
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_PNG, 0))
        return wxImage();
    return image;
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

bool SavePng(const wxImage& image, const wxString& path)
{
    return SavePngCopies(image, {path}).empty();
}

wxString SavePngCopies(const wxImage& image, std::initializer_list<wxString> paths)
{
    if (paths.size() == 0)
        return {};
    if (!image.IsOk())
        return *paths.begin();
    if (image.HasAlpha()) {
        wxImage copy = image;
        copy.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 1);
        copy.SetOption(wxIMAGE_OPTION_PNG_FILTER, PNG_FILTER_NONE);
        // The caller reports a failure in its own words.
        wxLogNull quiet;
        wxMemoryOutputStream stream;
        if (!copy.SaveFile(stream, wxBITMAP_TYPE_PNG))
            return *paths.begin();
        std::vector<unsigned char> encoded(stream.GetSize());
        stream.CopyTo(encoded.data(), encoded.size());
        for (const wxString& path : paths)
            if (!WriteWholeFile(path, encoded))
                return path;
        return {};
    }
    if (uint64_t(image.GetWidth()) * 3 + 1 > UINT32_MAX)
        return *paths.begin();
    std::vector<unsigned char> bytes;
    try {
        if (!EncodeRgbPng(bytes, image.GetData(), uint32_t(image.GetWidth()),
                          uint32_t(image.GetHeight()), PixelSizeOf(image)))
            return *paths.begin();
    } catch (const std::bad_alloc&) {
        return *paths.begin();
    }
    for (const wxString& path : paths)
        if (!WriteWholeFile(path, bytes))
            return path;
    return {};
}

bool SavesAsSamePng(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
        a.HasAlpha() || b.HasAlpha())
        return false;
    for (const wxString& option : {wxIMAGE_OPTION_RESOLUTION, wxIMAGE_OPTION_RESOLUTIONX,
                                   wxIMAGE_OPTION_RESOLUTIONY, wxIMAGE_OPTION_RESOLUTIONUNIT})
        if (a.HasOption(option) != b.HasOption(option) ||
            a.GetOption(option) != b.GetOption(option))
            return false;
    return a.GetData() == b.GetData() ||
           std::memcmp(a.GetData(), b.GetData(),
                       size_t(a.GetWidth()) * size_t(a.GetHeight()) * 3) == 0;
}
