#include "projects/ReviewMarks.h"

#include <charconv>
#include <functional>

#include <unistd.h>

#include <wx/filefn.h>
#include <wx/log.h>

#include "engine/PageImageFiles.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/RegionsFile.h"
#include "projects/TextFile.h"

namespace {

// A marks file this large is not one this program wrote.
constexpr long long kMaxMarksFileBytes = 64LL * 1024 * 1024;
// No project has more page pairs than this.
constexpr long long kMaxPairNumber = 100'000'000;
// No page image has more pixels than this (the conversion refuses larger).
constexpr long long kMaxPagePixels = 100'000'000;

// Reads the next decimal number of a line: digits only, after a single
// blank unless it is the line's first. False at anything else.
bool NextNumber(const char*& p, const char* end, bool first, long long& value)
{
    if (!first) {
        if (p == end || *p != ' ')
            return false;
        ++p;
    }
    if (p == end || *p < '0' || *p > '9')
        return false;
    const auto [stop, error] = std::from_chars(p, end, value);
    if (error != std::errc())
        return false;
    p = stop;
    return true;
}

wxString MarksPath(const wxString& projectDir)
{
    return JoinPath(projectDir, kReviewMarksFileName);
}

// Replaces the marks file with `marks`, one line each in pair order.
bool WriteMarks(const wxString& projectDir, const ReviewMarks& marks)
{
    wxLogNull quiet;
    TextFile file;
    // A file that does not decode as a whole is replaced: its valid lines
    // were read byte by byte and are in `marks`.
    if (file.Load(MarksPath(projectDir)) == TextFile::Status::Unreadable) {
        (void)::unlink(MarksPath(projectDir).fn_str());
        if (file.Load(MarksPath(projectDir)) != TextFile::Status::Missing)
            return false;
    }
    file.Clear();
    for (const auto& [pair, mark] : marks)
        file.AddLine(wxString::FromUTF8(FormatReviewMarkLine(pair, mark)));
    return file.Write();
}

// One read-modify-write of the marks file under the project folder's lock.
// `change` returns whether it changed anything; nothing is written otherwise.
bool ChangeMarks(const wxString& projectDir, const std::function<bool(ReviewMarks&)>& change)
{
    // An advisory lock on the project folder itself.
    FolderLock lock(projectDir);
    if (!lock.Held())
        return false;
    ReviewMarks marks = ReadReviewMarks(projectDir);
    if (!change(marks))
        return true;
    return WriteMarks(projectDir, marks);
}

// The regions page `diffPath` shows now: its valid line of the regions file,
// or else those found in the image itself (kept in the regions file for
// the viewer). Empty when the image cannot be read.
std::optional<std::vector<ChangedRegion>>
CurrentRegions(const wxString& projectDir, const std::map<wxString, PageRegions>& stored,
               const wxString& diffPath, const wxString& firstPath)
{
    const wxString name = diffPath.AfterLast(wxFILE_SEP_PATH);
    if (const auto it = stored.find(name);
        it != stored.end() && RegionsMatchImage(it->second, diffPath))
        return it->second.regions;
    wxLogNull quiet;
    const RgbImage diff = LoadPngImage(diffPath);
    if (!diff.IsOk())
        return std::nullopt;
    const PageRegions found = FindPageRegions(diff, PngFileResolution(firstPath), -1, -1);
    (void)AppendPageRegions(projectDir, diffPath, found);
    return found.regions;
}

}  // namespace

ReviewMark ReviewMarkOf(const std::vector<ChangedRegion>& regions)
{
    ReviewMark mark;
    mark.regions = regions;
    for (const ChangedRegion& r : regions)
        mark.redPixels += r.pixels;
    return mark;
}

std::string FormatReviewMarkLine(int pair, const ReviewMark& mark)
{
    std::string line;
    auto add = [&line](long long n) {
        if (!line.empty())
            line += ' ';
        line += std::to_string(n);
    };
    add(pair);
    add(mark.redPixels);
    add((long long)mark.regions.size());
    for (const ChangedRegion& r : mark.regions) {
        for (const long long n :
             {(long long)r.x, (long long)r.y, (long long)r.width, (long long)r.height, r.pixels})
            add(n);
    }
    return line;
}

bool ParseReviewMarkLine(const std::string& line, int& pair, ReviewMark& mark)
{
    const char* p = line.data();
    const char* end = p + line.size();
    long long number = 0, red = 0, count = 0;
    if (!NextNumber(p, end, true, number) || !NextNumber(p, end, false, red) ||
        !NextNumber(p, end, false, count))
        return false;
    // Each region takes at least ten characters, so a forged count cannot
    // reserve more than the line could hold.
    if (number < 1 || number > kMaxPairNumber || red > kMaxPagePixels || count > (end - p) / 10 + 1)
        return false;
    mark = ReviewMark();
    mark.regions.reserve(size_t(count));
    long long total = 0;
    for (long long i = 0; i < count; ++i) {
        long long x = 0, y = 0, w = 0, h = 0, n = 0;
        if (!NextNumber(p, end, false, x) || !NextNumber(p, end, false, y) ||
            !NextNumber(p, end, false, w) || !NextNumber(p, end, false, h) ||
            !NextNumber(p, end, false, n))
            return false;
        if (w <= 0 || h <= 0 || x + w > kMaxPagePixels || y + h > kMaxPagePixels ||
            w * h > kMaxPagePixels || n <= 0 || n > w * h)
            return false;
        total += n;
        if (total > kMaxPagePixels)
            return false;
        mark.regions.push_back({int(x), int(y), int(w), int(h), n});
    }
    if (p != end || total != red)
        return false;
    pair = int(number);
    mark.redPixels = red;
    return true;
}

ReviewMarks ReadReviewMarks(const wxString& projectDir)
{
    ReviewMarks marks;
    std::string bytes;
    if (!ReadRegularFileBytes(MarksPath(projectDir), bytes, kMaxMarksFileBytes))
        return marks;
    // The text is ASCII: a UTF-8 byte-order mark a text editor may have
    // added is skipped, and CR, LF and CR LF all end a line.
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < bytes.size()) {
        size_t stop = bytes.find_first_of("\r\n", start);
        if (stop == std::string::npos)
            stop = bytes.size();
        int pair = 0;
        ReviewMark mark;
        if (stop > start && ParseReviewMarkLine(bytes.substr(start, stop - start), pair, mark))
            marks[pair] = std::move(mark);
        start = stop + 1;
    }
    return marks;
}

bool SetReviewMark(const wxString& projectDir, int pair, const std::optional<ReviewMark>& mark)
{
    return ChangeMarks(projectDir, [&](ReviewMarks& marks) {
        if (mark)
            marks[pair] = *mark;
        else
            marks.erase(pair);
        return true;
    });
}

void KeepReviewMarksOfUnchangedPages(const wxString& projectDir)
{
    if (!IsRegularFile(MarksPath(projectDir)))
        return;
    const bool rewritten = ChangeMarks(projectDir, [&projectDir](ReviewMarks& marks) {
        if (marks.empty())
            return false;
        TextFile project;
        {
            wxLogNull quiet;
            (void)project.Load(JoinPath(projectDir, kProjectFileName));
        }
        const std::vector<wxString>& lines = project.Lines();
        const std::map<wxString, PageRegions> stored = ReadRegionsFile(projectDir);
        bool changed = false;
        for (auto it = marks.begin(); it != marks.end();) {
            const size_t group = 3 * size_t(it->first - 1);
            std::optional<std::vector<ChangedRegion>> now;
            if (group + 2 < lines.size())
                now = CurrentRegions(projectDir, stored, lines[group], lines[group + 1]);
            if (now && ReviewMarkOf(*now) == it->second) {
                ++it;
            } else {
                it = marks.erase(it);
                changed = true;
            }
        }
        return changed;
    });
    if (!rewritten)
        (void)::unlink(MarksPath(projectDir).fn_str());
}
