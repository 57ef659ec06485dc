// "differences.bin": for each compared page pair, the pixels in which its
// two page images differ (PixelDifferences), so that a recompare with
// another threshold, "Reduce errors" setting or masks paints the difference
// image from the first page alone instead of decoding both pages and
// comparing them again.
//
// The file is a cache and never the only record of anything: a record
// serves only the two page PNGs whose bytes hash to the hashes it names
// (HashBytes), at the size it names, and only when it reads back whole
// with its checksum; a page without such a record is compared in full.
//
// Layout, little-endian: the 8 bytes "SIDDIFF1", then records, each
//   u32 N, then N bytes: hash of the first page PNG (two u64), hash of the
//   second (two u64), u32 width, u32 height, u32 count, then count pixels
//   of 6 bytes (u32 offset y * width + x, u8 difference, u8 flags), in
//   increasing offset;
//   then the u32 CRC-32 of those N bytes.
// A record cut short (a run stopped while writing it) ends the file.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <wx/string.h>

#include "engine/PageCompare.h"
#include "engine/PageImageFiles.h"
#include "files/SafeWrite.h"

inline constexpr const char* kDifferencesFileName = "differences.bin";

// The records of one differences file, indexed when it is opened; a
// missing, damaged or foreign file has none. Reading is safe from several
// threads at once.
class DifferencesFile {
public:
    // Opens the file at `path` (a regular file, never through a link).
    explicit DifferencesFile(const wxString& path);
    ~DifferencesFile();
    DifferencesFile(const DifferencesFile&) = delete;
    DifferencesFile& operator=(const DifferencesFile&) = delete;

    size_t RecordCount() const { return records.size(); }

    // What each record says it is for, in file order.
    struct Key {
        ContentHash first, second;
        int width = 0, height = 0;
    };
    std::vector<Key> Keys() const;

    // Whether some record names a first (second) page PNG of this hash.
    bool HasFirst(const ContentHash& first) const;
    bool HasSecond(const ContentHash& second) const;

    // Reads and checks the record of the page pair whose PNG files hash to
    // `first` and `second`, at width x height pixels, into `out` (complete),
    // and its bytes as stored, record length and checksum included, into
    // `raw` when given. False when there is none or it does not read back
    // exactly as written.
    bool Read(const ContentHash& first, const ContentHash& second, int width, int height,
              PixelDifferences& out, std::vector<unsigned char>* raw = nullptr) const;

private:
    struct Record {
        ContentHash first, second;
        std::uint32_t width = 0, height = 0;
        std::uint64_t at = 0;     // where its length field starts
        std::uint32_t bytes = 0;  // its N
    };
    int fd = -1;
    std::vector<Record> records;
    std::unordered_multimap<std::uint64_t, size_t> index;    // first.a ^ second.b -> record
    std::unordered_multimap<std::uint64_t, size_t> firsts;   // first.a -> record
    std::unordered_multimap<std::uint64_t, size_t> seconds;  // second.a -> record
};

// Writes a differences file record by record through the safe writer: the
// records go to an exclusive temporary file beside the path, which takes
// the path's place (a link there replaced, never written through) only on
// Commit. A writer destroyed without a commit, or one whose write failed,
// leaves whatever was at the path.
class DifferencesWriter {
public:
    explicit DifferencesWriter(const wxString& path);

    // False when the file could not be made or a write failed; then
    // nothing more is written and nothing is committed.
    bool Ok() const { return ok; }

    // Adds the record of a complete list (an incomplete one is skipped).
    bool Add(const ContentHash& first, const ContentHash& second,
             const PixelDifferences& differences);
    // Adds a record as DifferencesFile::Read gave its bytes.
    bool AddRaw(const std::vector<unsigned char>& raw);

    // Puts the file in place; false when it could not be, or a write had
    // failed (the path is then as it was).
    bool Commit();

private:
    bool Write(const unsigned char* data, size_t size);
    SafeFileWriter file;
    bool ok = false;
};
