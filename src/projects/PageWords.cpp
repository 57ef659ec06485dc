#include "projects/PageWords.h"

#include <charconv>
#include <cmath>
#include <string>

#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"

namespace {

// A file of changed pages' words is a few megabytes at most; anything far
// beyond that is not read.
constexpr long long kMaxPageWordsFileBytes = 256LL << 20;
constexpr size_t kMaxWordsPerPage = 200000;
constexpr size_t kMaxWordLength = 4096;
// No page is larger than this in points (200 inches, the largest page PDF
// readers accept); boxes may stick out of the page a little.
constexpr double kMaxCoordinate = 15000;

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

bool ReadNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) &&
           std::fabs(value) <= kMaxCoordinate;
}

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

wxString PageWordsKey(int set, const wxString& imagePath)
{
    const size_t slash = imagePath.find_last_of('/');
    return wxString::Format("%d/", set) +
           (slash == wxString::npos ? imagePath : imagePath.substr(slash + 1));
}

wxString FormatPageWordsLine(const PageWords& page)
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
    return wxString::FromUTF8(line);
}

bool ParsePageWordsLine(const wxString& line, PageWords& page)
{
    const std::string text = line.utf8_string();
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
        if (fields.size() > 2 * kMaxWordsPerPage + 2)
            return false;
    }
    if (fields.size() < 2 || fields.size() % 2 != 0)
        return false;
    if (fields[0] != "1" && fields[0] != "2")
        return false;
    page = PageWords();
    page.set = fields[0] == "1" ? 1 : 2;
    if (fields[1].empty() || fields[1].find('/') != std::string::npos || fields[1] == "." ||
        fields[1] == "..")
        return false;
    page.image = wxString::FromUTF8(fields[1]);
    if (page.image.empty())
        return false;
    for (size_t i = 2; i + 1 < fields.size(); i += 2) {
        PageWord word;
        std::string box[4];
        size_t at = 0;
        for (int k = 0; k < 4; ++k) {
            const size_t space = fields[i].find(' ', at);
            if ((k < 3) == (space == std::string::npos))
                return false;
            box[k] = fields[i].substr(at, k < 3 ? space - at : std::string::npos);
            at = space + 1;
        }
        if (!ReadNumber(box[0], word.x0) || !ReadNumber(box[1], word.y0) ||
            !ReadNumber(box[2], word.x1) || !ReadNumber(box[3], word.y1) || word.x1 < word.x0 ||
            word.y1 < word.y0)
            return false;
        const std::string& w = fields[i + 1];
        if (w.empty() || w.size() > kMaxWordLength || w.find_first_of("\r\n") != std::string::npos)
            return false;
        word.text = wxString::FromUTF8(w);
        if (word.text.empty())
            return false;
        page.words.push_back(std::move(word));
    }
    return true;
}

PageWordsMap ReadPageWordsFile(const wxString& projectDir)
{
    PageWordsMap pages;
    std::string bytes;
    if (!ReadRegularFileBytes(JoinPath(projectDir, kPageWordsFileName), bytes,
                              kMaxPageWordsFileBytes))
        return pages;
    // Lines that are not UTF-8 decode to nothing and are dropped.
    ForEachUtf8Line(bytes, [&pages](const wxString& line) {
        PageWords page;
        if (!line.empty() && ParsePageWordsLine(line, page))
            pages[PageWordsKey(page.set, page.image)] = std::move(page);
    });
    return pages;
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
    const double scale = 72.0 / (dpi > 0 ? dpi : 72);
    const double x0 = region.x * scale, y0 = region.y * scale;
    const double x1 = (region.x + region.width) * scale, y1 = (region.y + region.height) * scale;
    RegionWords words;
    if (first)
        words.first = WordsInside(*first, x0, y0, x1, y1);
    if (second)
        words.second = WordsInside(*second, x0, y0, x1, y1);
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
    wxString text = "unknown: the words were not recorded";
    if (words.first && !words.first->empty())
        text += ", first " + quoted(words.first);
    if (words.second && !words.second->empty())
        text += ", second " + quoted(words.second);
    return text;
}
