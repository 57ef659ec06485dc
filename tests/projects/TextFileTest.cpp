/*
 * Checks TextFile against bytes written straight to disk. Load decodes UTF-8, UTF-16 or UTF-32 and
 * splits the text into lines, AddLine and Clear change them in memory, and Encode and Write turn
 * them back into UTF-8. The helpers build the wide encodings byte by byte, so the input does not
 * depend on the code under test. Write goes to the path of the last load, and its outcome depends
 * on how that load ended: after Unreadable it must refuse.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/dir.h>

#include "LogCapture.h"
#include "projects/TextFile.h"
#include "support/TestSupport.h"

namespace {

// Low byte first, so "a" becomes FF FE 61 00 with the mark.
std::string Utf16LE(const std::u16string& s, bool bom = true)
{
    std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// High byte first, so "a" becomes FE FF 00 61.
std::string Utf16BE(const std::u16string& s)
{
    std::string out("\xFE\xFF", 2);
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

std::string Utf32(const std::u32string& s, bool bigEndian)
{
    // The length is given because these marks contain zero bytes, where a plain C string would
    // end. The little-endian mark starts with FF FE, which is also the whole UTF-16 mark, so a
    // reader has to look for the longer one first.
    std::string out = bigEndian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
    for (char32_t c : s) {
        for (int k = 0; k < 4; ++k) {
            // For U+1F600 the big-endian shifts 24, 16, 8, 0 give 00 01 F6 00; the little-endian
            // ones run the other way and give 00 F6 01 00.
            const int shift = bigEndian ? (3 - k) * 8 : k * 8;
            out.push_back(static_cast<char>((c >> shift) & 0xFF));
        }
    }
    return out;
}

}  // namespace

TEST(TextFile, DecodesEveryMarkAndLineEnd)
{
    const wxString umlaut = wxString::FromUTF8("/p/\xC3\xA4\xE6\x97\xA5 %d,[x].cmp");
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The same text in each encoding, with all three line ends and none after the last line. CR LF
    // must count as one end, or an empty line would appear between "one" and "two".
    const Case cases[] = {
        {"utf8 no mark", "one\r\ntwo\nthree\rfour"},
        {"utf8 mark", "\xEF\xBB\xBFone\r\ntwo\nthree\rfour"},
        {"utf16le", Utf16LE(u"one\r\ntwo\nthree\rfour")},
        {"utf16be", Utf16BE(u"one\r\ntwo\nthree\rfour")},
        {"utf32le", Utf32(U"one\r\ntwo\nthree\rfour", false)},
        {"utf32be", Utf32(U"one\r\ntwo\nthree\rfour", true)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir / "f.txt", c.bytes);
        TextFile f;
        ASSERT_EQ(f.Load(dir / "f.txt"), TextFile::Status::Ok);
        EXPECT_EQ(f.Lines(), (std::vector<wxString>{"one", "two", "three", "four"}));
        // Written back: UTF-8 without a mark, read ends kept, the last line
        // still without one.
        EXPECT_EQ(f.Encode(), "one\r\ntwo\nthree\rfour");
    }

    // Non-Latin letters survive both directions, also outside the basic plane.
    WriteBytes(dir / "g.txt", Utf16LE(u"/p/\u00E4\u65E5 %d,[x].cmp\r\n\U0001F600\r\n"));
    TextFile g;
    ASSERT_EQ(g.Load(dir / "g.txt"), TextFile::Status::Ok);
    ASSERT_EQ(g.LineCount(), 2u);
    EXPECT_EQ(g.Line(0), umlaut);
    // In UTF-16 this character is the surrogate pair D83D DE00, which has to be joined into one
    // code point before it can become these four UTF-8 bytes.
    EXPECT_EQ(g.Line(1), wxString::FromUTF8("\xF0\x9F\x98\x80"));
    ASSERT_TRUE(g.Write());
    EXPECT_EQ(ReadBytes(dir / "g.txt"),
              std::string(umlaut.utf8_str()) + "\r\n\xF0\x9F\x98\x80\r\n");
}

TEST(TextFile, RefusesInvalidTextAndNeverOverwritesIt)
{
    // The cut UTF-16 sample keeps 5 of its 6 bytes: the mark, "a" and half of "b". The last sample
    // holds 0x110000, one past the highest code point; taken as UTF-16 it would decode without
    // error, so it is refused only if its mark is recognised as UTF-32.
    const std::string bad[] = {
        "abc\xFF\r\n",                                 // not UTF-8, no mark
        "\xC0\xAF",                                    // overlong
        "\xED\xA0\x80",                                // encoded surrogate
        "\xE2\x82",                                    // truncated sequence
        Utf16LE(u"ab").substr(0, 5),                   // odd byte count
        Utf16LE(std::u16string(1, char16_t(0xDC00))),  // lone low surrogate
        std::string("\xFF\xFE\0\0\0\0\x11\0", 8),      // UTF-32 above U+10FFFF
    };
    TempDir dir;
    for (const std::string& bytes : bad) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        WriteBytes(dir / "bad.txt", bytes);
        LogCapture log;
        TextFile f;
        EXPECT_EQ(f.Load(dir / "bad.txt"), TextFile::Status::Unreadable);
        EXPECT_EQ(f.LineCount(), 0u);
        // The added line makes the refusal matter: a write now would replace the undecodable bytes
        // with just this line.
        f.AddLine("added");
        EXPECT_FALSE(f.Write());
        EXPECT_EQ(ReadBytes(dir / "bad.txt"), bytes);
        EXPECT_FALSE(log.errors.empty());
    }
}

TEST(TextFile, SpecialFilesAreRefusedWithoutBlocking)
{
    // A FIFO in a text file's place would block a reader for good.
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.txt").fn_str(), 0600), 0);
    LogCapture log;
    TextFile f;
    EXPECT_EQ(f.Load(dir / "fifo.txt"), TextFile::Status::Unreadable);
    // Unreadable must not be treated like Missing here, since something already stands at the
    // path.
    EXPECT_EQ(f.LoadOrCreate(dir / "fifo.txt"), TextFile::Status::Unreadable);
    EXPECT_FALSE(f.Write());
    EXPECT_FALSE(log.errors.empty());
}

TEST(TextFile, AddsLinesWithCrLfAndKeepsReadEnds)
{
    TempDir dir;
    const wxString path = dir / "project.txt";
    TextFile f;
    EXPECT_EQ(f.Load(path), TextFile::Status::Missing);
    EXPECT_FALSE(wxFileExists(path));

    // Unlike Load, this makes the missing file, and makes it empty.
    ASSERT_EQ(f.LoadOrCreate(path), TextFile::Status::Ok);
    EXPECT_EQ(ReadBytes(path), "");

    // A last line without an end gets CR LF when a line follows it.
    WriteBytes(path, "a\nb");
    ASSERT_EQ(f.Load(path), TextFile::Status::Ok);
    f.AddLine("c");
    f.AddLine("");
    ASSERT_TRUE(f.Write());
    EXPECT_EQ(ReadBytes(path), "a\nb\r\nc\r\n\r\n");

    // Blank lines and empty files.
    WriteBytes(path, "\r\n\n\r");
    ASSERT_EQ(f.Load(path), TextFile::Status::Ok);
    // CR LF, LF and CR each end one empty line, and no fourth line follows the last end.
    EXPECT_EQ(f.Lines(), (std::vector<wxString>{"", "", ""}));
    WriteBytes(path, "");
    ASSERT_EQ(f.Load(path), TextFile::Status::Ok);
    // An empty file has no lines, not one empty line.
    EXPECT_EQ(f.LineCount(), 0u);
    f.Clear();
    ASSERT_TRUE(f.Write());
    EXPECT_EQ(ReadBytes(path), "");

    // A very long line goes through whole.
    const std::string longLine(1 << 20, 'x');
    WriteBytes(path, longLine + "\r\n");
    ASSERT_EQ(f.Load(path), TextFile::Status::Ok);
    ASSERT_EQ(f.LineCount(), 1u);
    EXPECT_EQ(f.Line(0).length(), longLine.size());
}

TEST(TextFile, WriteReplacesThroughATemporaryFileAndKeepsRights)
{
    TempDir dir;
    const wxString path = dir / "warnings.txt";
    WriteBytes(path, "old\r\n");
    ::chmod(path.fn_str(), 0640);
    TextFile f;
    ASSERT_EQ(f.Load(path), TextFile::Status::Ok);
    f.AddLine("new");
    ASSERT_TRUE(f.Write());
    EXPECT_EQ(ReadBytes(path), "old\r\nnew\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.fn_str(), &st), 0);
    // The new file takes the old one's place, so the rights have to be carried over to it. The
    // mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Nothing but the file is left in the folder.
    wxArrayString names;
    // Hidden names are included so that a leftover temporary file with a leading dot would be
    // counted too.
    wxDir::GetAllFiles(dir.Path(), &names, "*", wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_EQ(names.size(), 1u);

    // A folder that cannot take the temporary file: the old file stays whole.
    TextFile g;
    // Missing, unlike Unreadable, does not forbid writing, so the failure below comes from the
    // absent folder.
    ASSERT_EQ(g.Load(dir / "missing-folder/x.txt"), TextFile::Status::Missing);
    g.AddLine("x");
    LogCapture log;
    EXPECT_FALSE(g.Write());
    EXPECT_EQ(log.errors.size(), 1u);
}
