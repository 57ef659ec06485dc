#include "projects/ProjectFiles.h"

#include <charconv>
#include <cmath>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>

#include "projects/ProjectList.h"
#include "settings/AppState.h"

namespace {

// Creates one folder when it is missing; failures are not reported.
void MakeFolderQuietly(const wxString& folder)
{
    struct stat st {};
    if (::stat(folder.fn_str(), &st) == 0)
        return;
    (void)::mkdir(folder.fn_str(), 0777);
}

// The last component of `path`; one separator at its very end is ignored.
wxString LastComponent(const wxString& path)
{
    wxString p = path;
    if (!p.empty() && p.Last() == wxFILE_SEP_PATH)
        p.RemoveLast();
    const size_t slash = p.find_last_of(wxFILE_SEP_PATH);
    return slash == wxString::npos ? p : p.substr(slash + 1);
}

// The path with every link resolved, or empty when it cannot be resolved.
std::string ResolvedPath(const wxString& path)
{
    char* resolved = ::realpath(static_cast<const char*>(path.fn_str()), nullptr);
    if (!resolved)
        return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

bool IsControlCharacter(wxUniChar c)
{
    const auto v = c.GetValue();
    return v < 0x20 || v == 0x7F;
}

}  // namespace

bool IsFolderDirectlyInside(const wxString& baseDir, const wxString& folder)
{
    wxString path = folder;
    if (path.empty() || path[0] != wxFILE_SEP_PATH)
        return false;
    if (path.length() > 1 && path.Last() == wxFILE_SEP_PATH)
        path.RemoveLast();
    const size_t slash = path.find_last_of(wxFILE_SEP_PATH);
    const wxString name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    struct stat st {};
    if (::lstat(path.fn_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const std::string parent = ResolvedPath(slash == 0 ? wxString("/") : path.substr(0, slash));
    const std::string base = ResolvedPath(baseDir);
    return !parent.empty() && parent == base;
}

bool IsRegularFile(const wxString& path)
{
    struct stat st {};
    return ::stat(path.fn_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsProjectIncomplete(const wxString& projectDir)
{
    struct stat st {};
    return ::lstat(JoinPath(projectDir, kIncompleteMarkerName).fn_str(), &st) == 0;
}

bool MarkProjectComplete(const wxString& projectDir)
{
    return ::unlink(JoinPath(projectDir, kIncompleteMarkerName).fn_str()) == 0 || errno == ENOENT;
}

wxString IncompleteProjectMessage(const wxString& projectDir)
{
    return "The run that made the project " + projectDir +
           " was interrupted; the project is incomplete.";
}

wxString JoinPath(const wxString& a, const wxString& b)
{
    return a + wxFILE_SEP_PATH + b;
}

wxString ChangeExtension(const wxString& path, const wxString& extension)
{
    const size_t slash = path.find_last_of(wxFILE_SEP_PATH);
    const size_t nameStart = slash == wxString::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    // A dot at the start of the name begins a hidden file's name, not an
    // extension.
    const size_t end = (dot != wxString::npos && dot > nameStart) ? dot : path.length();
    return path.substr(0, end) + "." + extension;
}

wxString FileStem(const wxString& path)
{
    const size_t slash = path.find_last_of(wxFILE_SEP_PATH);
    const wxString name = slash == wxString::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return (dot != wxString::npos && dot > 0) ? name.substr(0, dot) : name;
}

wxString PageImageName(int docIndex, int page, const wxString& extension)
{
    return wxString::Format("%d__Page_%d", docIndex, page) + extension;
}

double DiffPercent(long long redPixels, long long totalPixels)
{
    if (totalPixels <= 0)
        return 0.0;
    return static_cast<double>(redPixels) / static_cast<double>(totalPixels) * 100.0;
}

wxString FormatDiffPercent(double percent)
{
    if (!std::isfinite(percent) || percent < 0)
        percent = 0.0;
    // std::to_chars does not depend on the locale's decimal separator.
    char buffer[64];
    const auto res =
        std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::fixed, 2);
    std::string text(buffer, res.ec == std::errc() ? res.ptr : buffer);
    if (text.empty())
        text = "0.00";
    while (text.size() < 5)
        text.insert(text.begin(), '0');
    return wxString::FromAscii(text.c_str());
}

wxString DiffImageName(double percent, const wxString& firstPageImage,
                       const wxString& secondPageImage)
{
    return FormatDiffPercent(percent) + "-DIFF " + FileStem(firstPageImage) + "---" +
           FileStem(secondPageImage) + ".png";
}

wxString ProjectFolderPath(const wxString& baseDir, const wxString& name)
{
    return JoinPath(baseDir, name + kProjectExtension);
}

wxString CannotSaveMessage(const wxString& path)
{
    return "Cannot save \"" + path + "\"! Cancelling.";
}

wxString CannotSaveMessage(const wxString& path, int error)
{
    if (error == 0)
        return CannotSaveMessage(path);
    return CannotSaveMessage(path) + " (" + wxString::FromUTF8(std::strerror(error)) + ")";
}

void MakeProjectFolders(const wxString& baseDir, const wxString& projectDir)
{
    MakeFolderQuietly(baseDir);
    MakeFolderQuietly(projectDir);
    const wxString first = JoinPath(projectDir, kFirstSetFolder);
    MakeFolderQuietly(first);
    MakeFolderQuietly(JoinPath(first, kWorkFolder));
    const wxString second = JoinPath(projectDir, kSecondSetFolder);
    MakeFolderQuietly(second);
    MakeFolderQuietly(JoinPath(second, kWorkFolder));
}

void MakeProjectFolders(const wxString& projectDir)
{
    MakeProjectFolders(AppSettings.baseDir, projectDir);
}

void CleanProjectName(wxString& name)
{
    name.Replace("!", "_");
    name.Replace(",", "_");
    for (auto it = name.begin(); it != name.end(); ++it) {
        if (IsControlCharacter(*it))
            *it = '_';
    }
    // A separator would make the name a path into another folder.
    name.Replace(wxString(wxFILE_SEP_PATH), "_");
    if (name.empty())
        name = "Untitled";
}

void MakeUniqueProjectName(wxString& name, const wxString& baseDir,
                           const std::map<wxString, wxString>& projects)
{
    CleanProjectName(name);
    // A folder already on disk counts as taken too, registered or not: a new
    // project must never share a folder with leftovers, and a cancelled run
    // must never remove a folder it did not make.
    auto taken = [&](const wxString& candidate) {
        const wxString folder = ProjectFolderPath(baseDir, candidate);
        struct stat st {};
        return projects.count(LastComponent(folder)) != 0 || ::lstat(folder.fn_str(), &st) == 0;
    };
    if (!taken(name))
        return;
    for (unsigned long n = 1;; ++n) {
        const wxString candidate = name + "-" + wxString::Format("%lu", n);
        if (!taken(candidate)) {
            name = candidate;
            return;
        }
    }
}

void MakeUniqueProjectName(wxString& name)
{
    MakeUniqueProjectName(name, AppSettings.baseDir, ProjectMap);
}

CreatedProject CreateProject(wxString& nameField, const ProjectNamePrompt& askName)
{
    // `requested` is the name as asked for, before it was made unique: when
    // another run takes the folder first, the next free name is made from it
    // ("Report-2", never "Report-1-1").
    wxString requested = nameField;
    wxString name = requested;
    MakeUniqueProjectName(name);
    nameField = name;
    if (name.Contains("Untitled")) {
        requested = askName ? askName(name) : name;
        name = requested;
        MakeUniqueProjectName(name);
    }
    // MakeUniqueProjectName never leaves a name empty; asking again guards
    // a prompt that hands back nothing at all.
    while (name.empty()) {
        requested = askName ? askName(name) : wxString("Untitled");
        name = requested;
        MakeUniqueProjectName(name);
    }
    nameField = name;

    // The folder is claimed by a creation that fails when it exists: when
    // another run took the name meanwhile, the next free name is tried.
    MakeFolderQuietly(AppSettings.baseDir);
    wxString folder = ProjectFolderPath(AppSettings.baseDir, name);
    for (int tries = 0; ::mkdir(folder.fn_str(), 0777) != 0 && errno == EEXIST && tries < 100000;
         ++tries) {
        name = requested;
        MakeUniqueProjectName(name);
        folder = ProjectFolderPath(AppSettings.baseDir, name);
    }
    nameField = name;

    CreatedProject created;
    created.name = name;
    created.folder = folder;
    currentProjectName = created.name;
    currentProjectDir = created.folder;
    // Marked before it is listed, so no listed project ever looks complete
    // while its run has not ended.
    const int marker = ::open(JoinPath(folder, kIncompleteMarkerName).fn_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const int markerError = errno;
    if (marker >= 0) {
        static const char text[] = "This project is being made, or the run making it was "
                                   "interrupted.\r\n";
        (void)!::write(marker, text, sizeof text - 1);
        ::close(marker);
    }
    MakeProjectFolders(created.folder);
    if (marker < 0)
        created.problem = "Cannot make the project folder " + folder + ": " +
                          wxString::FromUTF8(std::strerror(markerError));
    created.registered =
        marker >= 0 && AppendToProjectList(AppSettings.baseDir, created.folder, &created.problem);
    return created;
}
