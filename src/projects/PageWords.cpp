/*
 * Converts the words of page images to and from tab-separated UTF-8 lines, and finds which words
 * lie in a changed region. Both file readers use the same strict line parser: one keeps the parsed
 * pages, the other formats each page again and keeps just its bytes. A region is scaled from
 * pixels to points, matched against the word boxes of each side, and its kind follows from
 * comparing the two joined texts. A side without recorded words stays distinct from a side that
 * has none in the region.
 */
#include "projects/PageWords.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"

namespace {

// A file of changed pages' words is a few megabytes at most; anything far
// beyond that is not read.
constexpr long long kMaxPageWordsFileBytes = 256LL << 20;
constexpr size_t kMaxWordsPerPage = 200000;
// Counted in UTF-8 bytes, not characters. One longer word makes the parser refuse the page's whole
// line.
constexpr size_t kMaxWordLength = 4096;
// No page is larger than this in points (200 inches, the largest page PDF
// readers accept); boxes may stick out of the page a little.
constexpr double kMaxCoordinate = 15000;

// Two decimals are kept, a step of 1/7200 inch. A small negative value such as -0.004 rounds to
// "-0.00", which is written as "0.00" so that equal positions give equal bytes.
std::string Number(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, result.ptr);
    if (text == "-0.00")
        text = "0.00";
    return text;
}

// Negative values pass, down to -kMaxCoordinate, because a box may begin outside the page. The
// whole text must be used up, so "12pt" and "1e3" are refused.
bool ReadNumber(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) &&
           std::fabs(value) <= kMaxCoordinate;
}

// Works on the encoded bytes: the three characters replaced are ASCII, and no byte of a multi-byte
// character can equal them.
std::string CleanWord(const wxString& word)
{
    std::string text = word.utf8_string();
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

}  // namespace

// Set 1 and "/p/first/a.png" give "1/a.png", and a name without a folder is used as it is. The
// parser's bare image names therefore give the same keys as full paths.
wxString PageWordsKey(int set, const wxString& imagePath)
{
    const size_t slash = imagePath.find_last_of('/');
    return wxString::Format("%d/", set) +
           (slash == wxString::npos ? imagePath : imagePath.substr(slash + 1));
}

wxString FormatPageWordsLine(const PageWords& page)
{
    return wxString::FromUTF8(FormatPageWordsUtf8(page));
}

std::string FormatPageWordsUtf8(const PageWords& page)
{
    std::string line = std::to_string(page.set);
    line.append("\t").append(CleanWord(page.image));
    for (const PageWord& w : page.words) {
        if (w.text.empty())
            continue;  // a line with an empty word would not be read at all
        line.append("\t").append(Number(w.x0)).append(" ").append(Number(w.y0));
        line.append(" ").append(Number(w.x1)).append(" ").append(Number(w.y1));
        line.append("\t").append(CleanWord(w.text));
    }
    return line;
}

namespace {

// The part of `text` from `at` to the next `separator` (or the end), and
// `at` moved past it; npos once the text is used up.
std::string_view NextField(std::string_view text, size_t& at, char separator)
{
    // `at` must not be npos on entry, as substr would throw, so callers test it between fields.
    // For "a" followed by a tab, the first call returns "a" and leaves `at` at 2, the text's
    // length; the second returns an empty field and sets npos. A separator at the end is thus
    // noticed, not swallowed.
    const size_t end = text.find(separator, at);
    const std::string_view field =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? std::string_view::npos : end + 1;
    return field;
}

// ParsePageWordsLine on the line's UTF-8 bytes: every field is checked
// where it is taken (tabs and spaces never occur inside a multi-byte
// character, so a line is valid UTF-8 when each field is).
bool ParsePageWordsBytes(std::string_view text, PageWords& page)
{
    size_t at = 0;
    const std::string_view set = NextField(text, at, '\t');
    // npos here means that no tab followed the set, so there is no image field to take.
    if (at == std::string_view::npos || (set != "1" && set != "2"))
        return false;
    const std::string_view image = NextField(text, at, '\t');
    if (image.empty() || image.find('/') != std::string_view::npos || image == "." || image == "..")
        return false;
    page = PageWords();
    page.set = set == "1" ? 1 : 2;
    page.image = wxString::FromUTF8(image.data(), image.size());
    // FromUTF8 returns an empty string for invalid UTF-8. The field was not empty, so an empty
    // result means bad encoding; the word below is tested the same way.
    if (page.image.empty())
        return false;
    // After an image with no tab behind it `at` is already npos, so the loop is skipped and the
    // page is valid with no words.
    while (at != std::string_view::npos) {
        if (page.words.size() >= kMaxWordsPerPage)
            return false;
        // A box without its word is a line cut short.
        const std::string_view box = NextField(text, at, '\t');
        if (at == std::string_view::npos)
            return false;
        const std::string_view w = NextField(text, at, '\t');
        PageWord word;
        size_t inBox = 0;
        double* values[4] = {&word.x0, &word.y0, &word.x1, &word.y1};
        for (int k = 0; k < 4; ++k) {
            if (inBox == std::string_view::npos)
                return false;  // fewer than four numbers
            const std::string_view number = NextField(box, inBox, ' ');
            if (!ReadNumber(number, *values[k]))
                return false;
        }
        // Four numbers must use up the box exactly; even one trailing space leaves `inBox` short
        // of npos. Boxes of zero width or height are allowed, inverted ones are not.
        if (inBox != std::string_view::npos || word.x1 < word.x0 || word.y1 < word.y0)
            return false;
        if (w.empty() || w.size() > kMaxWordLength ||
            w.find_first_of("\r\n") != std::string_view::npos)
            return false;
        word.text = wxString::FromUTF8(w.data(), w.size());
        if (word.text.empty())
            return false;
        page.words.push_back(std::move(word));
    }
    return true;
}

}  // namespace

bool ParsePageWordsLine(const wxString& line, PageWords& page)
{
    // The temporary string lives until the call returns, which is as long as the parser's views
    // into it are needed.
    return ParsePageWordsBytes(line.utf8_string(), page);
}

PageWordsMap ReadPageWordsFile(const wxString& projectDir)
{
    PageWordsMap pages;
    std::string bytes;
    if (!ReadRegularFileBytes(JoinPath(projectDir, kPageWordsFileName), bytes,
                              kMaxPageWordsFileBytes))
        return pages;
    // Lines that are not UTF-8 are dropped.
    ForEachLine(bytes, [&pages](std::string_view line) {
        PageWords page;
        // std::move is only a cast here: the key is built from `page` before the assignment
        // empties it.
        if (!line.empty() && ParsePageWordsBytes(line, page))
            pages[PageWordsKey(page.set, page.image)] = std::move(page);
    });
    return pages;
}

std::map<wxString, std::string> ReadPageWordsLines(const wxString& projectDir)
{
    std::map<wxString, std::string> lines;
    std::string bytes;
    if (!ReadRegularFileBytes(JoinPath(projectDir, kPageWordsFileName), bytes,
                              kMaxPageWordsFileBytes))
        return lines;
    ForEachLine(bytes, [&lines](std::string_view line) {
        // Just one parsed page exists at a time. Formatting it again, instead of keeping the bytes
        // read, brings numbers to two decimals, so the stored line equals what FormatPageWordsUtf8
        // gives for that page.
        PageWords page;
        if (!line.empty() && ParsePageWordsBytes(line, page))
            lines[PageWordsKey(page.set, page.image)] = FormatPageWordsUtf8(page);
    });
    return lines;
}

std::string JoinPageWordsLines(const std::map<wxString, std::string>& lines)
{
    size_t size = 0;
    // The 2 is for the CR LF after each line; the sum is the exact size, so the string is
    // allocated once.
    for (const auto& [key, line] : lines)
        size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const auto& [key, line] : lines)
        bytes.append(line).append("\r\n");
    return bytes;
}

std::string FormatPageWordsFile(const PageWordsMap& pages)
{
    std::string bytes;
    for (const auto& [key, page] : pages)
        bytes += FormatPageWordsLine(page).utf8_string() + "\r\n";
    return bytes;
}

const char* ChangeKindName(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Text: return "text";
    case ChangeKind::SameText: return "same text";
    case ChangeKind::Graphics: return "graphics";
    case ChangeKind::Unknown: break;
    }
    return "unknown";
}

wxString WordsInside(const PageWords& page, double x0, double y0, double x1, double y1)
{
    wxString text;
    // Touching edges do not count: a word from 10 to 20 is left out of a region that starts at 20.
    for (const PageWord& w : page.words) {
        // The boxes meet: they overlap in both directions.
        if (w.x1 <= x0 || w.x0 >= x1 || w.y1 <= y0 || w.y0 >= y1)
            continue;
        if (!text.empty())
            text += ' ';
        text += w.text;
    }
    return text;
}

RegionWords WordsOfRegion(const PageWords* first, const PageWords* second,
                          const ChangedRegion& region, int dpi)
{
    // At 144 dpi the scale is 0.5, so a region at x 100 that is 40 pixels wide covers 50 to 70
    // points.
    const double scale = 72.0 / (dpi > 0 ? dpi : 72);
    const double x0 = region.x * scale, y0 = region.y * scale;
    const double x1 = (region.x + region.width) * scale, y1 = (region.y + region.height) * scale;
    RegionWords words;
    if (first)
        words.first = WordsInside(*first, x0, y0, x1, y1);
    if (second)
        words.second = WordsInside(*second, x0, y0, x1, y1);
    // This case must come first, since the later ones dereference both sides. Only the joined
    // texts are compared, so words that moved within the region still count as the same.
    if (!words.first || !words.second)
        words.kind = ChangeKind::Unknown;
    else if (words.first->empty() && words.second->empty())
        words.kind = ChangeKind::Graphics;
    else if (*words.first == *words.second)
        words.kind = ChangeKind::SameText;
    else
        words.kind = ChangeKind::Text;
    return words;
}

wxString DescribeRegionWords(const RegionWords& words)
{
    auto quoted = [](const std::optional<wxString>& text) {
        return text ? "\"" + *text + "\"" : wxString("(not recorded)");
    };
    switch (words.kind) {
    case ChangeKind::Text: return "text: " + quoted(words.first) + " -> " + quoted(words.second);
    case ChangeKind::SameText: return "same text: " + quoted(words.first);
    case ChangeKind::Graphics: return "graphics";
    case ChangeKind::Unknown: break;
    }
    // A side that is known is still shown: with only the first recorded as "Total", the text ends
    // in `, first "Total"`.
    wxString text = "unknown: the words were not recorded";
    if (words.first && !words.first->empty())
        text += ", first " + quoted(words.first);
    if (words.second && !words.second->empty())
        text += ", second " + quoted(words.second);
    return text;
}
