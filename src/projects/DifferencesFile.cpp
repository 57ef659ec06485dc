/*
 * Stores and finds again the differing pixels of compared page pairs. On opening, DifferencesFile
 * walks the record heads once and builds its hash maps; the pixels stay on disk until Read loads
 * one record, checks it and hands it out. DifferencesWriter produces the same layout, either
 * encoding a list with Add or copying bytes that Read returned with AddRaw, and the result takes
 * its place only on Commit. Reader and writer must agree on the byte offsets, so a change to the
 * layout touches the constructor, Read and Add together.
 */
#include "projects/DifferencesFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// An array of exactly 8 characters without a terminating zero, so sizeof gives the number of bytes
// to write and compare.
constexpr char kMagic[8] = {'S', 'I', 'D', 'D', 'I', 'F', 'F', '1'};
// The fixed part of a record: two hashes, width, height, count.
constexpr size_t kFixedBytes = 4 * 8 + 3 * 4;
constexpr size_t kPixelBytes = 6;

// Low byte first whatever the byte order of the machine: 0x01020304 becomes 04 03 02 01. U32At
// undoes this.
void PutU32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void PutU64(std::vector<unsigned char>& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint32_t U32At(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 128 or more
    // would be shifted into the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint64_t U64At(const unsigned char* p)
{
    return std::uint64_t(U32At(p)) | std::uint64_t(U32At(p + 4)) << 32;
}

// Fills the whole buffer or fails. A short read continues where it stopped, an interrupted one is
// repeated, and the end of the file (0 bytes) counts as failure. pread leaves the shared file
// position alone, which lets several threads use one descriptor.
bool ReadAt(int fd, unsigned char* to, size_t size, std::uint64_t at)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, to, size, off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        size -= size_t(got);
        at += std::uint64_t(got);
    }
    return true;
}

// The largest record a page of the largest allowed size can have.
std::uint64_t MaxRecordBytes(std::uint32_t width, std::uint32_t height)
{
    return kFixedBytes + kPixelBytes * MaxDifferingPixels(int(width), int(height));
}

bool PlausibleSize(std::uint32_t width, std::uint32_t height)
{
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass for a
    // small page.
    return width > 0 && height > 0 && std::uint64_t(width) * height <= kMaxPageImagePixels;
}

// Only narrows the search: different pairs can share a key, so Read still compares both full
// hashes.
std::uint64_t IndexKey(const ContentHash& first, const ContentHash& second)
{
    return first.a ^ second.b;
}

}  // namespace

DifferencesFile::DifferencesFile(const wxString& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the fstat check
    // below then turns it away. O_NOFOLLOW makes the open fail when the last component is a link.
    fd = ::open(path.fn_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        return;
    }
    unsigned char magic[sizeof kMagic];
    if (!ReadAt(fd, magic, sizeof magic, 0) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return;
    const std::uint64_t fileBytes = std::uint64_t(st.st_size);
    std::uint64_t at = sizeof kMagic;
    try {
        // The smallest record, one without pixels, takes 4 + 44 + 4 = 52 bytes; a shorter tail
        // cannot hold one and ends the walk.
        while (at + 4 + kFixedBytes + 4 <= fileBytes) {
            unsigned char head[4 + kFixedBytes];
            if (!ReadAt(fd, head, sizeof head, at))
                break;
            Record record;
            record.at = at;
            record.bytes = U32At(head);
            const unsigned char* p = head + 4;
            record.first = {U64At(p), U64At(p + 8)};
            record.second = {U64At(p + 16), U64At(p + 24)};
            record.width = U32At(p + 32);
            record.height = U32At(p + 36);
            const std::uint32_t count = U32At(p + 40);
            // A record whose parts do not add up ends what can be read.
            if (!PlausibleSize(record.width, record.height) ||
                record.bytes != kFixedBytes + std::uint64_t(count) * kPixelBytes ||
                record.bytes > MaxRecordBytes(record.width, record.height) ||
                at + 4 + std::uint64_t(record.bytes) + 4 > fileBytes)
                break;
            index.emplace(IndexKey(record.first, record.second), records.size());
            firsts.emplace(record.first.a, records.size());
            seconds.emplace(record.second.a, records.size());
            records.push_back(record);
            // Steps over length field, payload and checksum. A record of 2 pixels has N = 44 + 2 *
            // 6 = 56 and takes 64 bytes, so after a first record at 8 the next starts at 72. The
            // checksum is not looked at here, only in Read.
            at += 4 + std::uint64_t(record.bytes) + 4;
        }
    } catch (const std::bad_alloc&) {
        // The records indexed so far serve; the rest are compared in full.
    }
}

DifferencesFile::~DifferencesFile()
{
    if (fd >= 0)
        ::close(fd);
}

std::vector<DifferencesFile::Key> DifferencesFile::Keys() const
{
    std::vector<Key> keys;
    for (const Record& record : records)
        keys.push_back({record.first, record.second, int(record.width), int(record.height)});
    return keys;
}

bool DifferencesFile::HasFirst(const ContentHash& first) const
{
    // One page can take part in several records, and the map holds only half of the hash, so each
    // candidate is compared in full.
    const auto [from, to] = firsts.equal_range(first.a);
    for (auto it = from; it != to; ++it)
        if (records[it->second].first == first)
            return true;
    return false;
}

bool DifferencesFile::HasSecond(const ContentHash& second) const
{
    const auto [from, to] = seconds.equal_range(second.a);
    for (auto it = from; it != to; ++it)
        if (records[it->second].second == second)
            return true;
    return false;
}

bool DifferencesFile::Read(const ContentHash& first, const ContentHash& second, int width,
                           int height, PixelDifferences& out, std::vector<unsigned char>* raw) const
{
    // Cleared before the search, so a false return never leaves `out` marked complete or holding
    // pixels of an earlier call.
    out.complete = false;
    out.pixels.clear();
    const auto [from, to] = index.equal_range(IndexKey(first, second));
    // Several records may name the same pair; one that fails its checks is passed over and the
    // next candidate tried.
    for (auto it = from; it != to; ++it) {
        const Record& record = records[it->second];
        if (!(record.first == first) || !(record.second == second) ||
            std::int64_t(record.width) != width || std::int64_t(record.height) != height)
            continue;
        try {
            std::vector<unsigned char> bytes(4 + size_t(record.bytes) + 4);
            // The length is compared with the indexed one separately, because the checksum covers
            // only the payload after it.
            if (!ReadAt(fd, bytes.data(), bytes.size(), record.at) ||
                U32At(bytes.data()) != record.bytes)
                continue;
            const unsigned char* payload = bytes.data() + 4;
            if (crc32(0, payload, uInt(record.bytes)) != U32At(payload + record.bytes))
                continue;
            // The hashes and size were indexed from these very bytes; the
            // pixels must lie inside the page, in increasing order, each
            // with a difference and only known flags.
            const std::uint32_t count = U32At(payload + 40);
            const std::uint64_t pixels = std::uint64_t(record.width) * record.height;
            out.pixels.resize(count);
            const unsigned char* p = payload + kFixedBytes;
            // The lowest offset the next pixel may have. After offset 7 it is 8, so a repeated 7
            // or a smaller offset is refused. It has 64 bits so that adding 1 to the largest
            // 32-bit offset does not wrap to 0.
            std::uint64_t next = 0;
            bool bad = false;
            for (std::uint32_t k = 0; k < count; ++k, p += kPixelBytes) {
                DifferingPixel& pixel = out.pixels[k];
                pixel.offset = U32At(p);
                pixel.difference = p[4];
                pixel.flags = p[5];
                if (pixel.offset < next || pixel.offset >= pixels || pixel.difference == 0 ||
                    (pixel.flags & ~std::uint8_t(PixelDifferences::kNearWhitePair |
                                                 PixelDifferences::kMarkedRun)) != 0) {
                    bad = true;
                    break;
                }
                next = std::uint64_t(pixel.offset) + 1;
            }
            if (bad) {
                out.pixels.clear();
                continue;
            }
            out.width = width;
            out.height = height;
            out.complete = true;
            // Handed over with length and checksum still around the payload, which is the form
            // AddRaw writes out unchanged.
            if (raw)
                *raw = std::move(bytes);
            return true;
        } catch (const std::bad_alloc&) {
            out.pixels.clear();
            return false;
        }
    }
    return false;  // none, or none that reads back whole
}

// `file` is declared before `ok` in the class and so is built first; the initializer of `ok`
// depends on that order.
DifferencesWriter::DifferencesWriter(const wxString& path)
    : file(std::string(path.fn_str())), ok(file.Descriptor() >= 0)
{
    ok = ok && Write(reinterpret_cast<const unsigned char*>(kMagic), sizeof kMagic);
}

bool DifferencesWriter::Write(const unsigned char* data, size_t size)
{
    // Once false, `ok` stays false and WriteAll is not called again, so no record follows one that
    // was cut short.
    ok = ok && WriteAll(file.Descriptor(), reinterpret_cast<const char*>(data), size) == 0;
    return ok;
}

bool DifferencesWriter::Add(const ContentHash& first, const ContentHash& second,
                            const PixelDifferences& differences)
{
    if (!ok)
        return false;
    // Skipping a list is not a failure: true comes back and the writer stays usable. The size test
    // is the one the reader applies, where a refused record would hide all records after it.
    if (!differences.complete ||
        !PlausibleSize(std::uint32_t(differences.width), std::uint32_t(differences.height)))
        return true;
    try {
        // The record is put together in memory and written only when whole, so running out of
        // memory here leaves no partial record in the file.
        std::vector<unsigned char> bytes;
        const size_t payload = kFixedBytes + kPixelBytes * differences.pixels.size();
        bytes.reserve(4 + payload + 4);
        PutU32(bytes, std::uint32_t(payload));
        PutU64(bytes, first.a);
        PutU64(bytes, first.b);
        PutU64(bytes, second.a);
        PutU64(bytes, second.b);
        PutU32(bytes, std::uint32_t(differences.width));
        PutU32(bytes, std::uint32_t(differences.height));
        PutU32(bytes, std::uint32_t(differences.pixels.size()));
        for (const DifferingPixel& pixel : differences.pixels) {
            PutU32(bytes, pixel.offset);
            bytes.push_back(pixel.difference);
            bytes.push_back(pixel.flags);
        }
        // The checksum starts after the 4 length bytes, matching what Read verifies.
        PutU32(bytes, std::uint32_t(crc32(0, bytes.data() + 4, uInt(payload))));
        return AddRaw(bytes);
    } catch (const std::bad_alloc&) {
        return true;  // this page is compared in full next time
    }
}

bool DifferencesWriter::AddRaw(const std::vector<unsigned char>& raw)
{
    return Write(raw.data(), raw.size());
}

bool DifferencesWriter::Commit()
{
    return ok && file.Commit() == 0;
}
