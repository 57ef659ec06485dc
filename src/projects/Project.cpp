/*
 * Opens a project by its name or by its line in the project list, then reads and writes the files
 * in its folder. OpenByName looks up the line and hands it to OpenByLine, which decides whether
 * the folder exists and whether it may be changed. The writing methods refuse with EPERM when it
 * may not; the reading ones do not ask. None of them creates a ProjectLock, so a caller that must
 * keep others out holds one around its calls.
 */
#include "projects/Project.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/log.h>

#include "files/SafeWrite.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/TextFile.h"

namespace {

// The path with every link resolved, or empty when it cannot be resolved.
wxString Resolved(const wxString& path)
{
    // With a null buffer realpath allocates the result itself, which is why it is freed below.
    char* resolved = ::realpath(static_cast<const char*>(path.fn_str()), nullptr);
    if (!resolved)
        return {};
    wxString out = wxString::FromUTF8(resolved);
    // A path need not be valid UTF-8; FromUTF8 then gives an empty string and the file name
    // conversion is tried instead.
    if (out.empty())
        out = wxString(resolved, wxConvFile);
    std::free(resolved);
    return out;
}

// The last component of a folder path, separators at its end ignored.
wxString LastName(wxString path)
{
    // The length test keeps "/" from being stripped to nothing.
    while (path.length() > 1 && path.Last() == wxFILE_SEP_PATH)
        path.RemoveLast();
    const size_t slash = path.find_last_of(wxFILE_SEP_PATH);
    return slash == wxString::npos ? path : path.substr(slash + 1);
}

bool ParseSmallInt(const wxString& text, int low, int high, int& value)
{
    long v = 0;
    // Parsed as a long so that a value too big for an int is refused before the cast. On failure
    // `value` is left alone, so a setting keeps what it had.
    if (text.empty() || !text.ToLong(&v) || v < low || v > high)
        return false;
    value = int(v);
    return true;
}

// A hash of a project's folder name that picks its byte in the lock file.
unsigned long long NameHash(const wxString& key)
{
    // Every process must get the same hash for a name, or two of them would lock different bytes
    // for one project; the constants and the byte order of the loop therefore have to stay.
    // Unsigned overflow simply wraps, and the cast to unsigned char keeps the result independent
    // of whether char is signed.
    unsigned long long h = 1469598103934665603ULL;
    for (const char c : key.utf8_string()) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

}  // namespace

// A setting that is not known is left out, not written as a marker, and parsing then leaves it at
// its default. For most settings 0 is a real value and only a negative one means unknown;
// resolution and minRegionPixels are written only above 0.
std::vector<wxString> FormatComparisonSettings(const ComparisonSettings& s)
{
    std::vector<wxString> lines;
    if (s.threshold >= 0)
        lines.push_back(wxString::Format("threshold=%d", s.threshold));
    if (s.reduceErrors >= 0)
        lines.push_back(wxString::Format("reduceErrors=%d", s.reduceErrors));
    if (s.resolution > 0)
        lines.push_back(wxString::Format("resolution=%d", s.resolution));
    if (s.alignPages >= 0)
        lines.push_back(wxString::Format("alignPages=%d", s.alignPages));
    if (s.reusedPages >= 0)
        lines.push_back(wxString::Format("reusedPages=%d", s.reusedPages));
    if (s.minRegionPixels > 0)
        lines.push_back(wxString::Format("minRegionPixels=%d", s.minRegionPixels));
    if (!s.inputs.empty())
        lines.push_back("inputs=" + s.inputs);
    return lines;
}

ComparisonSettings ParseComparisonSettings(const std::vector<wxString>& lines)
{
    ComparisonSettings s;
    for (const wxString& line : lines) {
        // A line without "=" gives an empty value, which every branch refuses. Unknown keys and
        // bad values are passed over, so one damaged line does not cost the others, and the last
        // valid line of a key wins.
        const wxString key = line.BeforeFirst('=');
        const wxString value = line.AfterFirst('=');
        if (key == "threshold")
            (void)ParseSmallInt(value, 0, 100, s.threshold);
        else if (key == "reduceErrors")
            (void)ParseSmallInt(value, 0, 1, s.reduceErrors);
        else if (key == "resolution")
            (void)ParseSmallInt(value, 1, 100000, s.resolution);
        else if (key == "alignPages")
            (void)ParseSmallInt(value, 0, 1, s.alignPages);
        else if (key == "reusedPages")
            (void)ParseSmallInt(value, 0, INT_MAX, s.reusedPages);
        else if (key == "minRegionPixels")
            (void)ParseSmallInt(value, 0, INT_MAX, s.minRegionPixels);
        else if (key == "inputs" && !value.empty() && value.length() <= 64 &&
                 value.find_first_not_of("0123456789abcdef") == wxString::npos)
            s.inputs = value;
    }
    return s;
}

// Pair 3 with "/in/a.pdf" page 2 and no second PDF gives "pair 3: a.pdf page 2 / blank page". A
// page number of 0 or less is left out.
wxString StablePairName(int pair, const wxString& firstPdf, long firstPage,
                        const wxString& secondPdf, long secondPage)
{
    auto side = [](const wxString& pdf, long page) {
        if (pdf.empty())
            return wxString("blank page");
        wxString text = LastName(pdf);
        if (page > 0)
            text += wxString::Format(" page %ld", page);
        return text;
    };
    return wxString::Format("pair %d: ", pair) + side(firstPdf, firstPage) + " / " +
           side(secondPdf, secondPage);
}

Project Project::OpenByName(const wxString& baseDir, const wxString& name)
{
    ProjectPathMap projects;
    (void)LoadProjectList(baseDir, projects);
    // The list's keys carry the extension, the name given here does not. The result of loading is
    // not checked: a list that could not be read ends in the same "no project named" answer.
    const auto it = projects.find(name + kProjectExtension);
    if (it == projects.end()) {
        Project project;
        project.baseDir = baseDir;
        project.name = name;
        project.problem = "no project named '" + name + "' in " + baseDir;
        return project;
    }
    Project project = OpenByLine(baseDir, it->second);
    project.name = name;
    return project;
}

// There are three outcomes: not found; found but only readable, with `problem` saying why; or
// writable. `writable` is set on the last path alone, after every check has passed.
Project Project::OpenByLine(const wxString& baseDir, const wxString& listLine)
{
    Project project;
    project.baseDir = baseDir;
    project.line = listLine;
    // The line as listed serves for reading; only a project that passes all the checks gets the
    // resolved path instead.
    project.folder = listLine;
    project.name = ShownNameOf(ProjectKeyOf(listLine));
    struct stat st {};
    project.found = !listLine.empty() && ::stat(listLine.fn_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!project.found) {
        project.problem = "The project folder " + listLine + " does not exist.";
        return project;
    }
    const wxString key = LastName(listLine);
    wxString ext = key.AfterLast('.');
    // AfterLast returns the whole string when there is no dot, so without the Find test a folder
    // named just "cmp" would pass as having the extension. Case is ignored, so "A.CMP" is
    // accepted.
    if (key.Find('.') == wxNOT_FOUND || !ext.IsSameAs("cmp", false) ||
        !IsFolderDirectlyInside(baseDir, listLine)) {
        // Reading may follow such a line; writing never does.
        project.problem = "The folder " + listLine +
                          " is not a project folder directly inside the projects folder " +
                          baseDir + "; it is not changed.";
        return project;
    }
    const wxString base = Resolved(baseDir);
    if (base.empty()) {
        project.problem = "Cannot resolve the projects folder " + baseDir + ".";
        return project;
    }
    // For a base of "/" the prefix is empty, which gives "/a.cmp" and not "//a.cmp". The folder's
    // own name is added as listed, without being resolved.
    project.folder = (base == "/" ? wxString() : base) + wxFILE_SEP_PATH + key;
    project.writable = true;
    return project;
}

wxString Project::PathOf(const wxString& fileName) const
{
    return JoinPath(folder, fileName);
}

TextFile::Status ReadPagePairs(const wxString& folder, std::vector<PagePair>& pairs)
{
    pairs.clear();
    TextFile file;
    const TextFile::Status status = file.Load(JoinPath(folder, kProjectFileName));
    const std::vector<wxString>& lines = file.Lines();
    // Three lines make a pair, and an incomplete group at the end is dropped: 7 lines give pairs 1
    // and 2. Pairs are numbered by position, so line index 3 starts pair 2.
    for (size_t i = 0; i + 2 < lines.size(); i += 3)
        pairs.push_back({int(i / 3) + 1, lines[i], lines[i + 1], lines[i + 2]});
    return status;
}

bool Project::ReadPairs(std::vector<PagePair>& pairs, wxString& error) const
{
    wxLogNull quiet;
    if (ReadPagePairs(folder, pairs) != TextFile::Status::Ok) {
        error = "Cannot read \"" + PathOf(kProjectFileName) + "\"!";
        return false;
    }
    return true;
}

ComparisonSettings Project::Settings() const
{
    TextFile file;
    {
        wxLogNull quiet;
        if (file.Load(PathOf(kComparisonSettingsFileName)) == TextFile::Status::Ok) {
            const ComparisonSettings settings = ParseComparisonSettings(file.Lines());
            // A file that loads but holds no usable settings falls through to the cache as well.
            if (settings.Known())
                return settings;
        }
    }
    // A project made before the record existed: its regions cache kept a
    // copy on every line.
    ComparisonSettings settings;
    // The first cached page with both values decides. Settings that are not copied here keep their
    // defaults.
    for (const auto& [diffName, page] : RegionsCache()) {
        if (page.threshold >= 0 && page.reduceErrors >= 0) {
            settings.threshold = page.threshold;
            settings.reduceErrors = page.reduceErrors;
            settings.resolution = page.resolution;
            break;
        }
    }
    return settings;
}

// Returns an error number rather than a bool, with EPERM standing for a project that must not be
// changed.
int Project::WriteSettings(const ComparisonSettings& settings) const
{
    if (!writable)
        return EPERM;
    std::string bytes;
    for (const wxString& text : FormatComparisonSettings(settings))
        bytes += text.utf8_string() + "\r\n";
    SafeWriteOptions options;
    options.sync = true;
    return WriteFileSafely(std::string(PathOf(kComparisonSettingsFileName).fn_str()), bytes,
                           options);
}

int Project::WritePageWords(const PageWordsMap& pages) const
{
    if (!writable)
        return EPERM;
    return WriteFileSafely(std::string(PathOf(kPageWordsFileName).fn_str()),
                           FormatPageWordsFile(pages));
}

// Writes the same format as WritePageWords, from lines that are already formatted. Either call
// writes the whole file, so pages to be kept must be among those passed.
int Project::WritePageWordLines(const std::map<wxString, std::string>& lines) const
{
    if (!writable)
        return EPERM;
    return WriteFileSafely(std::string(PathOf(kPageWordsFileName).fn_str()),
                           JoinPageWordsLines(lines));
}

std::map<wxString, wxString> Project::PdfOfImages() const
{
    std::map<wxString, wxString> pdfOf;
    wxLogNull quiet;
    TextFile file;
    if (file.Load(PathOf(kPdfPathsFileName)) != TextFile::Status::Ok)
        return pdfOf;
    // Groups of two lines: the PDF, then the page image rendered from it.
    const std::vector<wxString>& lines = file.Lines();
    // A last line without its partner is ignored. If an image is listed twice, the later PDF
    // replaces the earlier one.
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        pdfOf[lines[i + 1]] = lines[i];
    return pdfOf;
}

// Compares device and inode, so different spellings, links and hard links of one file match. False
// also results when either path cannot be examined, so it does not prove that the two differ.
bool SameFileOrFolder(const wxString& a, const wxString& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(a.fn_str(), &sa) == 0 && ::stat(b.fn_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The remainder runs from 0 to 2^40 - 1, so adding 1 keeps the offset off byte 0. Two names may
// share a byte; their projects then merely wait for each other.
ProjectLock::ProjectLock(const Project& project, int timeoutMs)
{
    // Byte 0 is the list's; each project name has one of the others.
    const long long offset =
        1 + static_cast<long long>(NameHash(ProjectKeyOf(project.Folder())) % (1ULL << 40));
    fd = TakeRecordLock(JoinPath(project.BaseDir(), kProjectsLockFileName), offset, timeoutMs,
                        problem);
    // A negative `fd` means the lock is not held, and the reason from TakeRecordLock is kept after
    // the project's name.
    if (fd < 0)
        problem = "The project " + project.Folder() + " is not changed. " + problem;
}

ProjectLock::~ProjectLock()
{
    // Closing the descriptor is what gives up the lock; after a failed attempt there is nothing to
    // close.
    if (fd >= 0)
        ::close(fd);
}
