/*
 * Turns the lines of a masks file into page masks and page masks back into lines. Reading checks
 * the path, loads the text and passes each line to CheckLine; the first line refused throws away
 * the masks gathered before it. Writing replaces the project's file, or removes it when there are
 * no masks. Parsing knows nothing of the project's length, so a caller runs MasksBeyondPages
 * afterwards, giving it the masks and line numbers of the same result, which match index by index.
 */
#include "projects/MasksFile.h"

#include <charconv>
#include <cmath>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>
#include <wx/tokenzr.h>

#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"

namespace {

// Limits far beyond any real page (PDF allows 14,400 points, 200 inches,
// at a user unit of 1) and any real project, which keep every coordinate
// and pixel computed from a mask within range.
constexpr double kLargestCoordinate = 1'000'000.0;
// Small enough for an int, so the conversion in ParsePage cannot overflow.
constexpr long kLargestPage = 10'000'000;
constexpr long long kLargestMasksFile = 4 * 1024 * 1024;

// from_chars ignores the locale, so the decimal separator is a point everywhere. It stops at the
// first character it cannot use, hence the test against `end`: "12.5" passes, while "12,5" and
// "1e3" stop early and are refused. It does accept "inf" and "nan", which isfinite then turns
// away.
bool ParseCoordinate(const wxString& text, double& value)
{
    const std::string s = text.ToStdString();
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, value, std::chars_format::fixed);
    return !s.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

bool ParsePage(const wxString& text, int& page)
{
    if (text == "*") {
        page = kEveryPage;
        return true;
    }
    const std::string s = text.ToStdString();
    long value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The range is checked while the number is still a long, before it is narrowed. "3x" fails
    // because parsing stops before the x.
    if (ec != std::errc() || ptr != s.data() + s.size() || value < 1 || value > kLargestPage)
        return false;
    page = int(value);
    return true;
}

// Why the line is not a mask; empty when it is one (then `mask` is set).
wxString CheckLine(const wxString& line, PageMask& mask)
{
    // In this mode a run of blanks and tabs counts as one separator and gives no empty fields, so
    // columns may be lined up with extra spaces.
    wxArrayString fields = wxStringTokenize(line, " \t", wxTOKEN_STRTOK);
    if (fields.size() != 5)
        return "expected PAGE X0 Y0 X1 Y1";
    if (!ParsePage(fields[0], mask.page))
        return "the page must be * or a page number from 1";
    // The pointers follow the order of the fields; number i comes from field i + 1 because field 0
    // is the page.
    double* numbers[] = {&mask.x0, &mask.y0, &mask.x1, &mask.y1};
    for (int i = 0; i < 4; ++i) {
        if (!ParseCoordinate(fields[i + 1], *numbers[i]))
            return "\"" + fields[i + 1] + "\" is not a number";
        if (*numbers[i] < 0 || *numbers[i] > kLargestCoordinate)
            return "\"" + fields[i + 1] + "\" is outside the page";
    }
    // Equality is refused too, so an accepted mask has a width and a height above zero.
    if (mask.x1 <= mask.x0 || mask.y1 <= mask.y0)
        return "X1 and Y1 must be greater than X0 and Y0";
    return {};
}

wxString Number(double value)
{
    char text[400];  // the longest fixed form of a double under kLargestCoordinate
    // Without a precision, to_chars picks the fewest digits that read back to the same double. The
    // fixed form matters: ParseCoordinate refuses an exponent.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return ec == std::errc() ? wxString(text, end - text) : wxString("0");
}

}  // namespace

MasksRead ParseMasks(const std::vector<wxString>& lines, const wxString& source)
{
    MasksRead read;
    read.source = source;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Trimming comes first, so an indented "#" still starts a comment.
        const wxString line = wxString(lines[i]).Trim(false).Trim(true);
        if (line.empty() || line.StartsWith("#"))
            continue;
        PageMask mask;
        const wxString problem = CheckLine(line, mask);
        if (!problem.empty()) {
            // Both vectors are emptied together to keep them parallel, and `ok` stays false.
            read.masks.clear();
            read.lineNumbers.clear();
            read.error = wxString::Format("\"%s\", line %zu: %s.", source, i + 1, problem);
            return read;
        }
        read.masks.push_back(mask);
        // Counts skipped lines as well, so the number matches what an editor shows.
        read.lineNumbers.push_back(i + 1);
    }
    read.ok = true;
    return read;
}

wxString MasksBeyondPages(const std::vector<PageMask>& masks,
                          const std::vector<size_t>& lineNumbers, const wxString& source, int pages)
{
    for (size_t i = 0; i < masks.size(); ++i) {
        if (masks[i].page <= pages)
            continue;
        const wxString what =
            wxString::Format("page %d is beyond the project's %d page pairs", masks[i].page, pages);
        if (i < lineNumbers.size() && !source.empty())
            return wxString::Format("\"%s\", line %zu: %s.", source, lineNumbers[i], what);
        return "A mask of " + what + ".";
    }
    return {};
}

MasksRead ReadMasksFile(const wxString& path)
{
    MasksRead read;
    struct stat st {};
    if (::stat(path.fn_str(), &st) != 0) {
        read.error = "Cannot read \"" + path + "\"!";
        return read;
    }
    // Checked before the file is opened, since opening a pipe could block.
    if (!S_ISREG(st.st_mode) || st.st_size > kLargestMasksFile) {
        read.error = "\"" + path + "\" is not a masks file.";
        return read;
    }
    TextFile file;
    {
        wxLogNull quiet;
        if (file.Load(path) != TextFile::Status::Ok) {
            read.error = "Cannot read \"" + path + "\"!";
            return read;
        }
    }
    return ParseMasks(file.Lines(), path);
}

MasksRead ReadProjectMasks(const wxString& projectDir)
{
    const wxString path = JoinPath(projectDir, kMasksFileName);
    struct stat st {};
    // lstat looks at the name itself, so a link whose target is gone counts as present and ends in
    // an error, not in "no masks".
    if (::lstat(path.fn_str(), &st) != 0) {
        MasksRead none;
        none.ok = true;
        return none;
    }
    return ReadMasksFile(path);
}

wxString FormatMaskLine(const PageMask& mask)
{
    return (mask.page == kEveryPage ? wxString("*") : wxString::Format("%d", mask.page)) + " " +
           Number(mask.x0) + " " + Number(mask.y0) + " " + Number(mask.x1) + " " + Number(mask.y1);
}

std::vector<wxString> FormatMasks(const std::vector<PageMask>& masks)
{
    // The leading "#" makes ParseMasks skip this heading when the file is read back.
    std::vector<wxString> lines{
        "# PAGE X0 Y0 X1 Y1: page pair (* for every page), then the corners in points "
        "from the page's top-left corner"};
    for (const PageMask& mask : masks)
        lines.push_back(
            (mask.page == kEveryPage ? wxString("*") : wxString::Format("%d", mask.page)) + " " +
            Number(mask.x0) + " " + Number(mask.y0) + " " + Number(mask.x1) + " " +
            Number(mask.y1));
    return lines;
}

bool WriteProjectMasks(const wxString& projectDir, const std::vector<PageMask>& masks)
{
    const wxString path = JoinPath(projectDir, kMasksFileName);
    struct stat st {};
    // lstat again, so that a link is seen as a link and unlink removes it, not its target.
    const bool exists = ::lstat(path.fn_str(), &st) == 0;
    if (masks.empty())
        return !exists || ::unlink(path.fn_str()) == 0;
    // A link or folder in the file's place is never written through.
    if (exists && !S_ISREG(st.st_mode) && ::unlink(path.fn_str()) != 0)
        return false;
    wxLogNull quiet;
    TextFile file;
    // The whole file is replaced, so an old one that does not even decode
    // goes first.
    if (file.LoadOrCreate(path) == TextFile::Status::Unreadable &&
        (::unlink(path.fn_str()) != 0 || file.LoadOrCreate(path) != TextFile::Status::Ok))
        return false;
    // Loading brought in the old lines; without this the new ones would be added after them.
    file.Clear();
    for (const wxString& line : FormatMasks(masks))
        file.AddLine(line);
    return file.Write();
}
