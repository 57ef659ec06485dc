/*
 * Turns the changed regions of difference images into lines of text and back, and keeps those
 * lines in a cache in the project folder. A page starts in FindPageRegions without a name or file
 * size; AppendPageRegions and WriteRegionsFile take the size from the image on disk just before
 * formatting. Reading sends each line through ParseRegionsLine, which checks every number before
 * the page enters the map. Reading does not look at the images, so a caller has to ask
 * RegionsMatchImage before relying on a page.
 */
#include "projects/RegionsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/log.h>

#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"

namespace {

// No page image is larger than this (the conversion refuses larger pages).
constexpr long long kMaxImagePixels = 100'000'000;
// A regions file this large is not one this program wrote.
constexpr long long kMaxRegionsFileBytes = 512LL * 1024 * 1024;

// Reads the next whole decimal number (an optional minus, then digits)
// after single blanks; false at anything else.
bool NextNumber(const char*& p, const char* end, long long& value)
{
    // The blank belongs to the number after it, so two blanks in a row fail: the second is not a
    // digit.
    if (p == end || *p != ' ')
        return false;
    ++p;
    bool negative = false;
    if (p != end && *p == '-') {
        negative = true;
        ++p;
    }
    const char* digits = p;
    long long v = 0;
    while (p != end && *p >= '0' && *p <= '9') {
        // Checked before multiplying, so v stays far below the limit of long long however many
        // digits follow.
        if (v > 1'000'000'000'000LL)
            return false;
        v = v * 10 + (*p - '0');
        ++p;
    }
    // No digits at all (a lone minus) fails here. So does 10000000000000: its first 13 digits
    // equal the limit above without exceeding it, so only the length stops the fourteenth. Leading
    // zeros count as digits.
    if (p == digits || p - digits > 13)
        return false;
    value = negative ? -v : v;
    return true;
}

// Names are joined to the project folder, so a slash or ".." could lead out of it; a tab or line
// end would break the line format.
bool IsPlainFileName(const wxString& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const wxUniChar c : name) {
        if (c == '/' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// A write may take only part of the bytes, so the loop goes on from `done`. A result of zero
// counts as failure, since retrying it could loop forever.
bool WriteAllBytes(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

PageRegions FindPageRegions(const RgbImage& diff, int resolution, int threshold, int reduceErrors,
                            const std::vector<std::uint8_t>* redRows)
{
    PageRegions page;
    if (!diff.IsOk())
        return page;
    page.width = diff.GetWidth();
    page.height = diff.GetHeight();
    page.threshold = threshold;
    page.reduceErrors = reduceErrors;
    // ParseRegionsLine refuses a negative resolution, so 0 is stored instead; the search below
    // still gets the value as passed.
    page.resolution = std::max(0, resolution);
    // The search receives a bare pointer without a length, so flags of any other size are dropped,
    // not passed on.
    const bool hinted = redRows && redRows->size() == std::size_t(page.height);
    page.regions = FindChangedRegions(diff.GetData(), page.width, page.height, resolution,
                                      hinted ? redRows->data() : nullptr);
    return page;
}

wxString FormatRegionsLine(const PageRegions& page)
{
    std::string text = page.diffName.utf8_string() + "\t";
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%d %d %lld %d %d %d %zu", page.width, page.height,
                  page.fileBytes, page.threshold, page.reduceErrors, page.resolution,
                  page.regions.size());
    text += buffer;
    for (const ChangedRegion& r : page.regions) {
        std::snprintf(buffer, sizeof buffer, " %d %d %d %d %lld", r.x, r.y, r.width, r.height,
                      r.pixels);
        text += buffer;
    }
    return wxString::FromUTF8(text);
}

bool ParseRegionsLine(const wxString& line, PageRegions& page)
{
    const size_t tab = line.find('\t');
    if (tab == wxString::npos)
        return false;
    page = PageRegions();
    page.diffName = line.substr(0, tab);
    if (!IsPlainFileName(page.diffName))
        return false;
    // NextNumber wants a blank before every number, and the first one follows the tab directly.
    std::string numbers(1, ' ');
    numbers += line.substr(tab + 1).utf8_string();
    const char* p = numbers.data();
    const char* end = p + numbers.size();
    long long width = 0, height = 0, bytes = 0, threshold = 0, reduce = 0, dpi = 0, count = 0;
    if (!NextNumber(p, end, width) || !NextNumber(p, end, height) || !NextNumber(p, end, bytes) ||
        !NextNumber(p, end, threshold) || !NextNumber(p, end, reduce) || !NextNumber(p, end, dpi) ||
        !NextNumber(p, end, count))
        return false;
    if (width <= 0 || height <= 0 || width * height > kMaxImagePixels || bytes < 0 ||
        threshold < -1 || threshold > 100 || reduce < -1 || reduce > 1 || dpi < 0 || dpi > 100000 ||
        count < 0 || count > width * height)
        return false;
    page.width = int(width);
    page.height = int(height);
    page.fileBytes = bytes;
    page.threshold = int(threshold);
    page.reduceErrors = int(reduce);
    page.resolution = int(dpi);
    // Each region takes at least ten characters: the count cannot exceed
    // what the line holds, so a forged count reserves nothing absurd.
    if (count > (end - p) / 10 + 1)
        return false;
    // With 25 characters left, for example, a count above 25 / 10 + 1 = 3 has already been
    // refused.
    page.regions.reserve(size_t(count));
    long long total = 0;
    for (long long i = 0; i < count; ++i) {
        long long x = 0, y = 0, w = 0, h = 0, n = 0;
        if (!NextNumber(p, end, x) || !NextNumber(p, end, y) || !NextNumber(p, end, w) ||
            !NextNumber(p, end, h) || !NextNumber(p, end, n))
            return false;
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height || n <= 0 ||
            n > w * h)
            return false;
        // Boxes may overlap, so the red pixels are summed, not the box areas. In a 10 by 10 image
        // two regions of 60 pixels each could pass alone, but their total of 120 exceeds 100.
        total += n;
        if (total > width * height)
            return false;
        page.regions.push_back({int(x), int(y), int(w), int(h), n});
    }
    // Anything after the last counted region, even one blank, refuses the line.
    return p == end;
}

// Follows links, so a link to a regular file gives the size of its target. An empty file gives 0,
// distinct from the -1 of failure.
long long RegularFileSize(const wxString& path)
{
    struct stat st {};
    if (::stat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

bool RegionsMatchImage(const PageRegions& page, const wxString& diffPath)
{
    const size_t slash = diffPath.find_last_of(wxFILE_SEP_PATH);
    const wxString name = slash == wxString::npos ? diffPath : diffPath.substr(slash + 1);
    // Without the test for -1, a page of unknown size would match a missing image, as both sizes
    // are -1.
    return name == page.diffName && page.fileBytes >= 0 &&
           RegularFileSize(diffPath) == page.fileBytes;
}

std::map<wxString, PageRegions> ReadRegionsFile(const wxString& projectDir)
{
    std::map<wxString, PageRegions> pages;
    const wxString path = JoinPath(projectDir, kRegionsFileName);
    const long long size = RegularFileSize(path);
    if (size <= 0 || size > kMaxRegionsFileBytes)
        return pages;
    // O_NONBLOCK: a file swapped for a FIFO since the check must not block.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return pages;
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just as the end of the file does; what was read so far is
        // still parsed.
        if (n <= 0)
            break;
        bytes.append(buffer, size_t(n));
        // The file may have grown since its size was checked.
        if ((long long)bytes.size() > kMaxRegionsFileBytes)
            break;
    }
    ::close(fd);
    // Line by line, so that a damaged line costs only its own page.
    ForEachUtf8Line(bytes, [&pages](const wxString& line) {
        PageRegions page;
        // A later line that fails to parse leaves an earlier good one for the same name in place.
        if (!line.empty() && ParseRegionsLine(line, page))
            pages[page.diffName] = std::move(page);
    });
    return pages;
}

bool AppendPageRegions(const wxString& projectDir, const wxString& diffPath, PageRegions page)
{
    const size_t slash = diffPath.find_last_of(wxFILE_SEP_PATH);
    page.diffName = slash == wxString::npos ? diffPath : diffPath.substr(slash + 1);
    page.fileBytes = RegularFileSize(diffPath);
    // A line with size -1 would be refused on reading, so none is written.
    if (page.fileBytes < 0)
        return false;
    const wxString path = JoinPath(projectDir, kRegionsFileName);
    // Never through a link: the line goes into the project's own file.
    const int fd = ::open(path.fn_str(),
                          O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    // Checks the file actually opened, not the path, which could name another file by now.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string bytes;
    // A last line cut short (the program was stopped while writing it)
    // must not swallow this one.
    if (ok && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            bytes = "\r\n";
    }
    // Any missing line end and the new line go out in one buffer, which O_APPEND places at the
    // current end of the file.
    bytes += FormatRegionsLine(page).utf8_string() + "\r\n";
    ok = ok && WriteAllBytes(fd, bytes);
    // Some file systems report a failed write only on closing.
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool WriteRegionsFile(const wxString& projectDir, std::vector<PageRegions> pages)
{
    wxLogNull quiet;
    const wxString path = JoinPath(projectDir, kRegionsFileName);
    TextFile file;
    // A file that does not decode is a damaged cache: it is replaced whole.
    if (file.LoadOrCreate(path) == TextFile::Status::Unreadable) {
        (void)::unlink(path.fn_str());
        // The result of unlink is not needed: if the damaged file is still there, this second load
        // fails.
        if (file.LoadOrCreate(path) != TextFile::Status::Ok)
            return false;
    }
    file.Clear();
    for (PageRegions& page : pages) {
        page.fileBytes = RegularFileSize(JoinPath(projectDir, page.diffName));
        // Pages left out here do not make the result false.
        if (page.fileBytes >= 0 && IsPlainFileName(page.diffName))
            file.AddLine(FormatRegionsLine(page));
    }
    return file.Write();
}
