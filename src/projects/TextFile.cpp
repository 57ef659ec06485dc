/*
 * Turns the raw bytes of a text file into lines with their ends, and back again into UTF-8. Load
 * reads the bytes, picks a decoder by the byte-order mark and splits the decoded text; Encode
 * joins lines and ends again, and Write hands the result to the safe writer. The two vectors
 * `lines` and `endings` must have the same length, because Encode reads both with one index. The
 * status that a load leaves behind decides whether Write may replace the file.
 */
#include "projects/TextFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/log.h>

#include "files/SafeWrite.h"

namespace {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// Appends one code point to a wide string (two units where wchar_t is 16 bits).
void AppendCodePoint(std::wstring& out, char32_t cp)
{
    // Where wchar_t has 32 bits this branch is dropped at compile time and the code point goes out
    // as one unit. With 16 bits, U+1F600 gives v = 0xF600 and so the two units 0xD83D and 0xDE00.
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

bool IsScalar(char32_t cp)
{
    // The gap from 0xD800 to 0xDFFF holds the surrogates, which are halves of UTF-16 pairs and no
    // characters of their own.
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool DecodeUtf8(const unsigned char* p, size_t n, std::wstring& out)
{
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0;
        // The smallest code point that needs a sequence of this length. The bytes C0 80 decode to
        // 0, which is below 0x80, so the check after the loop refuses them as an overlong form.
        char32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            // A continuation byte (10xxxxxx) in the lead position ends up here, as does 0xF8 or
            // above.
            return false;
        }
        // A sequence cut off by the end of the input fails here, before the loop could read past
        // it. `i` is below `n`, so the subtraction cannot wrap.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || !IsScalar(cp))
            return false;
        AppendCodePoint(out, cp);
        i += len;
    }
    return true;
}

bool DecodeUtf16(const unsigned char* p, size_t n, bool bigEndian, std::wstring& out)
{
    // An even length also lets `unit` read the byte at i + 1 without a check of its own.
    if (n % 2 != 0)
        return false;
    auto unit = [&](size_t i) -> char32_t {
        return bigEndian ? (char32_t(p[i]) << 8) | p[i + 1] : (char32_t(p[i + 1]) << 8) | p[i];
    };
    for (size_t i = 0; i < n; i += 2) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate as the last unit has no partner, so the text is refused rather than
            // cut short.
            if (i + 2 >= n)
                return false;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // The reverse of the split in AppendCodePoint: 0xD83D and 0xDE00 give 0x10000 + 0xF400
            // + 0x200 = 0x1F600. The extra step of `i` below passes over the low half.
            AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else {
            AppendCodePoint(out, u);
        }
    }
    return true;
}

bool DecodeUtf32(const unsigned char* p, size_t n, bool bigEndian, std::wstring& out)
{
    if (n % 4 != 0)
        return false;
    for (size_t i = 0; i < n; i += 4) {
        // The bytes are widened before they are shifted: as a plain int, a byte of 0x80 or more
        // would not fit when moved left by 24.
        const char32_t cp = bigEndian ? (char32_t(p[i]) << 24) | (char32_t(p[i + 1]) << 16) |
                                            (char32_t(p[i + 2]) << 8) | p[i + 3]
                                      : (char32_t(p[i + 3]) << 24) | (char32_t(p[i + 2]) << 16) |
                                            (char32_t(p[i + 1]) << 8) | p[i];
        if (!IsScalar(cp))
            return false;
        AppendCodePoint(out, cp);
    }
    return true;
}

// Finds the byte-order mark; `skip` receives its length. UTF-32 little
// endian is tested before UTF-16 little endian, whose mark it begins with.
Encoding DetectEncoding(const unsigned char* p, size_t n, size_t& skip)
{
    // Each test checks the length before it looks at the bytes, so empty or very short input falls
    // through to UTF-8 with nothing skipped.
    skip = 0;
    if (n >= 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) {
        skip = 4;
        return Encoding::Utf32LE;
    }
    if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) {
        skip = 4;
        return Encoding::Utf32BE;
    }
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        skip = 3;
        return Encoding::Utf8;
    }
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        skip = 2;
        return Encoding::Utf16LE;
    }
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        skip = 2;
        return Encoding::Utf16BE;
    }
    return Encoding::Utf8;
}

void AppendUtf8(std::string& out, const wxString& text)
{
    // Appended by length and not as a C string, so a NUL character inside a line does not cut it
    // off.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    out.append(utf8.data(), utf8.length());
}

// A negative `maxBytes` sets no limit. `bytes` is cleared only after the checks have passed and
// may hold part of the file after a read error, so its content counts only when the result is
// true.
bool ReadWholeFile(const wxString& path, std::string& bytes, long long maxBytes = -1)
{
    // Opened without blocking and read only when it is a regular file: a
    // FIFO or a device in a text file's place would otherwise hang the
    // reader for good.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (maxBytes >= 0 && st.st_size > maxBytes)) {
        ::close(fd);
        return false;
    }
    bytes.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A signal interrupted the read before any data came; the same read is tried again.
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
        // A file that grows while it is read is held to the same limit.
        if (maxBytes >= 0 && static_cast<long long>(bytes.size()) > maxBytes) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

wxString SystemError(int err)
{
    return wxString::FromUTF8(std::strerror(err));
}

}  // namespace

bool ReadRegularFileBytes(const wxString& path, std::string& bytes, long long maxBytes)
{
    return ReadWholeFile(path, bytes, maxBytes);
}

// Only LF separates lines here: a CR elsewhere than right before an LF or the end of the input
// stays in the line. The bytes "a\r\nb\n" give "a" and "b", with no empty line after the last LF.
// The views point into `bytes` and are good only as long as it is unchanged.
void ForEachLine(const std::string& bytes, const std::function<void(std::string_view)>& take)
{
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        size_t stop = end;
        // The first test keeps an empty line from looking at the byte before it.
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        take(std::string_view(bytes.data() + start, stop - start));
        start = end + 1;
    }
}

void ForEachUtf8Line(const std::string& bytes, const std::function<void(const wxString&)>& take)
{
    ForEachLine(bytes, [&take](std::string_view line) {
        take(wxString::FromUTF8(line.data(), line.size()));
    });
}

bool DecodeTextLines(const std::string& bytes, std::vector<wxString>& lines,
                     std::vector<wxString>& endings)
{
    lines.clear();
    endings.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t skip = 0;
    const Encoding enc = DetectEncoding(p, bytes.size(), skip);
    std::wstring text;
    // One reservation is enough: in none of the encodings does a character yield more wide units
    // than it has bytes.
    text.reserve(bytes.size());
    bool ok = false;
    switch (enc) {
    case Encoding::Utf8: ok = DecodeUtf8(p + skip, bytes.size() - skip, text); break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        ok = DecodeUtf16(p + skip, bytes.size() - skip, enc == Encoding::Utf16BE, text);
        break;
    case Encoding::Utf32LE:
    case Encoding::Utf32BE:
        ok = DecodeUtf32(p + skip, bytes.size() - skip, enc == Encoding::Utf32BE, text);
        break;
    }
    if (!ok)
        return false;

    size_t start = 0;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            lines.emplace_back(text.data() + start, i - start);
            // CR LF counts as one end. The text "a\r\nb\rc" gives the lines a, b and c with the
            // ends CR LF, CR and none.
            if (c == L'\r' && i + 1 < n && text[i + 1] == L'\n') {
                endings.emplace_back("\r\n");
                i += 2;
            } else {
                endings.emplace_back(c == L'\r' ? "\r" : "\n");
                ++i;
            }
            start = i;
        } else {
            ++i;
        }
    }
    // Text that stops with a line end adds no empty last line; only characters left after the last
    // end form one.
    if (start < n) {
        lines.emplace_back(text.data() + start, n - start);
        endings.emplace_back("");
    }
    return true;
}

TextFile::Status TextFile::Load(const wxString& filePath)
{
    path = filePath;
    lines.clear();
    endings.clear();
    struct stat st {};
    // Only these two errors mean that there is no file. Any other failure of stat goes on to the
    // read, which reports Unreadable if it fails too, and that keeps Write from replacing a file
    // that may exist.
    if (::stat(path.fn_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        status = Status::Missing;
        return status;
    }
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        wxLogError("%s", "Cannot read the file " + path + ".");
        status = Status::Unreadable;
        return status;
    }
    if (!DecodeTextLines(bytes, lines, endings)) {
        lines.clear();
        endings.clear();
        wxLogError("%s", "Cannot decode the text of the file " + path + ".");
        status = Status::Unreadable;
        return status;
    }
    status = Status::Ok;
    return status;
}

TextFile::Status TextFile::LoadOrCreate(const wxString& filePath)
{
    if (Load(filePath) != Status::Missing)
        return status;
    // O_EXCL makes the creation fail rather than open a file that has appeared since Load looked.
    // That case, EEXIST, is no error: the file is simply read below.
    const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
        wxLogError("%s", "Cannot create the file " + path + ": " + SystemError(errno));
        status = Status::Unreadable;
        return status;
    }
    if (fd >= 0)
        ::close(fd);
    // Read it back: another program may have created it in the meantime.
    return Load(filePath);
}

void TextFile::AddLine(const wxString& text)
{
    lines.push_back(text);
    endings.emplace_back("\r\n");
}

// Path and status stay, so the object can be refilled and written to the same place. After an
// Unreadable load Write still refuses.
void TextFile::Clear()
{
    lines.clear();
    endings.clear();
}

std::string TextFile::Encode() const
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        AppendUtf8(out, lines[i]);
        // A last line read without an end gets one when lines follow it;
        // otherwise the two would run together.
        if (endings[i].empty() && i + 1 < lines.size())
            out += "\r\n";
        else
            AppendUtf8(out, endings[i]);
    }
    return out;
}

bool TextFile::Write()
{
    if (status == Status::Unreadable) {
        wxLogError("%s", "The file " + path + " was not rewritten, because it could not be read.");
        // No system call failed here, so an errno is chosen to let LastWriteError report the
        // refusal as well.
        lastError = EIO;
        return false;
    }
    const std::string bytes = Encode();

    // The new content goes to a temporary file in the same folder, which then
    // takes the old file's place in one step (a link there is replaced,
    // never followed; the rights of a regular file being replaced are kept).
    SafeWriteOptions options;
    options.sync = true;
    const int err = WriteFileSafely(std::string(path.fn_str()), bytes, options);
    if (err != 0) {
        lastError = err;
        wxLogError("%s", "Cannot write the file " + path + ": " + SystemError(err));
        return false;
    }
    // The file now holds what the object holds, so an earlier Missing no longer applies.
    status = Status::Ok;
    return true;
}
