#include "projects/ProjectFiles.h"

#include <charconv>
#include <cmath>

#include <sys/stat.h>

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

} // namespace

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

void MakeUniqueProjectName(wxString& name, const wxString& baseDir,
                           const std::map<wxString, wxString>& projects)
{
    name.Replace("!", "_");
    name.Replace(",", "_");
    // A separator would make the name a path into another folder.
    name.Replace(wxString(wxFILE_SEP_PATH), "_");
    if (name.empty())
        name = "Untitled";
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
    wxString name = nameField;
    MakeUniqueProjectName(name);
    nameField = name;
    if (name.Contains("Untitled")) {
        name = askName ? askName(name) : name;
        MakeUniqueProjectName(name);
    }
    // MakeUniqueProjectName never leaves a name empty; asking again guards
    // a prompt that hands back nothing at all.
    while (name.empty()) {
        name = askName ? askName(name) : wxString("Untitled");
        MakeUniqueProjectName(name);
    }
    nameField = name;

    CreatedProject created;
    created.name = name;
    created.folder = ProjectFolderPath(AppSettings.baseDir, name);
    currentProjectName = created.name;
    currentProjectDir = created.folder;
    MakeProjectFolders(created.folder);
    created.registered = AppendToProjectList(AppSettings.baseDir, created.folder);
    return created;
}
