#include "projects/ProjectList.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "projects/Project.h"
#include "projects/ProjectFiles.h"
#include "projects/RemoveFolder.h"
#include "projects/TextFile.h"
#include "files/SafeWrite.h"

namespace {

bool IsBlank(const wxString& line)
{
    return line.find_first_not_of(" \t") == wxString::npos;
}

void ReportLockFailure(const ProjectListLock& lock, wxString* problem)
{
    if (problem)
        *problem = lock.Problem();
    else
        wxLogError("%s", lock.Problem());
}

}  // namespace

wxString ProjectListPath(const wxString& baseDir)
{
    return JoinPath(baseDir, kProjectListFileName);
}

wxString ProjectKeyOf(const wxString& line)
{
    wxString p = line;
    if (!p.empty() && p.Last() == wxFILE_SEP_PATH)
        p.RemoveLast();
    const size_t slash = p.find_last_of(wxFILE_SEP_PATH);
    return slash == wxString::npos ? p : p.substr(slash + 1);
}

wxString ShownNameOf(const wxString& key)
{
    return key.length() > 4 ? key.substr(0, key.length() - 4) : wxString();
}

ProjectListing LoadProjectList(const wxString& baseDir, ProjectPathMap& projects)
{
    ProjectListing listing;
    TextFile file;
    if (file.Load(ProjectListPath(baseDir)) != TextFile::Status::Ok)
        return listing;
    listing.opened = true;
    for (const wxString& line : file.Lines()) {
        if (IsBlank(line))
            continue;
        const wxString key = ProjectKeyOf(line);
        listing.names.push_back(ShownNameOf(key));
        listing.folders.push_back(line);
        projects[key] = line;
    }
    return listing;
}

bool AppendToProjectList(const wxString& baseDir, const wxString& folder, wxString* problem)
{
    ProjectListLock lock(baseDir);
    if (!lock.Held()) {
        ReportLockFailure(lock, problem);
        return false;
    }
    TextFile file;
    if (file.LoadOrCreate(ProjectListPath(baseDir)) != TextFile::Status::Ok) {
        if (problem)
            *problem = "Cannot read the project list " + ProjectListPath(baseDir) + ".";
        return false;
    }
    file.AddLine(folder);
    if (file.Write())
        return true;
    if (problem)
        *problem = "Cannot write the project list " + ProjectListPath(baseDir) + ": " +
                   wxString::FromUTF8(SystemErrorText(file.LastWriteError()));
    return false;
}

bool RewriteProjectList(const wxString& baseDir, ProjectPathMap& projects,
                        const wxString& removedFolder, wxString* problem)
{
    for (auto it = projects.begin(); it != projects.end();) {
        if (!removedFolder.empty() && it->second == removedFolder)
            it = projects.erase(it);
        else
            ++it;
    }
    ProjectListLock lock(baseDir);
    if (!lock.Held()) {
        ReportLockFailure(lock, problem);
        return false;
    }
    TextFile file;
    if (file.Load(ProjectListPath(baseDir)) != TextFile::Status::Ok)
        return false;
    std::vector<wxString> kept;
    for (const wxString& line : file.Lines()) {
        if (!IsBlank(line) && line != removedFolder)
            kept.push_back(line);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const wxString& a, const wxString& b) {
        return ProjectKeyOf(a).compare(ProjectKeyOf(b)) < 0;
    });
    file.Clear();
    for (const wxString& line : kept)
        file.AddLine(line);
    return file.Write();
}

ProjectDeletion DeleteProject(const wxString& baseDir, ProjectPathMap& projects,
                              const wxString& shownName, const wxString& chosenFolder,
                              const std::function<bool(const wxString&)>& removeFolder)
{
    ProjectDeletion result;
    const wxString key = shownName + kProjectExtension;
    wxString folder;
    const auto it = projects.find(key);
    if (it != projects.end()) {
        // Of two listed folders with the same name only the later is in the
        // map; the one the user chose is the one to remove.
        folder = chosenFolder.empty() ? it->second : chosenFolder;
        if (it->second == folder)
            projects.erase(it);
    }
    // Delete and recompare take the project's lock, so a delete never
    // removes a folder while a recompare writes into it (which would leave
    // an unlisted half project) and a recompare that waited finds nothing.
    std::optional<ProjectLock> lock;
    if (!folder.empty() && wxDirExists(folder)) {
        const Project project = Project::OpenByLine(baseDir, folder);
        if (project.Writable()) {
            lock.emplace(project);
            if (!lock->Held()) {
                result.removalFailed = true;
                result.problem = lock->Problem();
                return result;
            }
        }
    }
    if (!folder.empty() && wxDirExists(folder)) {
        wxString ext;
        wxFileName::SplitPath(folder, nullptr, nullptr, &ext);
        if (!ext.IsSameAs("cmp", false)) {
            // Not a project folder: left on disk, as it always was.
        } else if (!IsFolderDirectlyInside(baseDir, folder)) {
            // A line naming a folder elsewhere (an absolute path into another
            // place, "..", a link among its parents, a relative line, or the
            // list of a copied projects folder) never removes anything.
            result.problem = "The folder " + folder + " is not inside the projects folder " +
                             baseDir + "; it was left on disk and only removed from the list.";
        } else if (removeFolder ? removeFolder(folder) : RemDirRF(folder)) {
            result.folderRemoved = true;
        } else {
            result.removalFailed = true;
            result.problem = "The folder " + folder + " could not be removed wholly.";
        }
    }
    // Without a project entry for the name, the chosen line (or a line equal
    // to the argument itself, such as the folder of a cancelled new project)
    // still leaves the list.
    wxString dropped = folder;
    if (dropped.empty())
        dropped = chosenFolder.empty() ? shownName : chosenFolder;
    wxString listProblem;
    result.lineRemoved = RewriteProjectList(baseDir, projects, dropped, &listProblem);
    if (!result.lineRemoved && !listProblem.empty())
        result.problem = result.problem.empty() ? listProblem : result.problem + " " + listProblem;
    return result;
}

int TakeRecordLock(const wxString& lockFile, long long offset, int timeoutMs, wxString& problem)
{
    const int fd =
        ::open(lockFile.fn_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = "Cannot open the lock file " + lockFile + ": " +
                  wxString::FromUTF8(SystemErrorText(errno)) + ".";
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = "The lock file " + lockFile + " is not a regular file.";
        return -1;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = 1;
    // Locks of the open file (OFD) exclude the threads of one process from
    // each other too; a kernel without them gets the classic process locks.
#ifdef F_OFD_SETLK
    int command = F_OFD_SETLK;
#else
    int command = F_SETLK;
#endif
    for (int waited = 0;; waited += 20) {
        const int taken = ::fcntl(fd, command, &range);
        if (taken == 0)
            return fd;
        const int err = errno;
        if (err == EINVAL && command != F_SETLK) {
            command = F_SETLK;
            continue;
        }
        if (err != EACCES && err != EAGAIN && err != EINTR) {
            // Never go on unlocked: two machines would lose each other's
            // changes without a word.
            ::close(fd);
            problem = "Cannot lock " + lockFile + ": " + wxString::FromUTF8(SystemErrorText(err)) +
                      "; nothing was changed.";
            return -1;
        }
        if (waited >= timeoutMs) {
            ::close(fd);
            problem = "The lock " + lockFile +
                      " is held by another program; nothing was changed. Try again later.";
            return -1;
        }
        wxMilliSleep(20);
    }
}

ProjectListLock::ProjectListLock(const wxString& baseDir, int timeoutMs)
{
    fd = TakeRecordLock(JoinPath(baseDir, kProjectsLockFileName), 0, timeoutMs, problem);
    if (fd < 0)
        problem = "The project list in " + baseDir + " was not changed. " + problem;
}

ProjectListLock::~ProjectListLock()
{
    if (fd >= 0)
        ::close(fd);
}

FolderLock::FolderLock(const wxString& folder, int timeoutMs)
{
    fd = ::open(folder.fn_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // No folder: nothing to guard; the file operations report the failure.
        held = true;
        return;
    }
    for (int waited = 0;; waited += 20) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // Locks unsupported on this file system: go on without one.
            held = true;
            return;
        }
        if (waited >= timeoutMs)
            return;
        wxMilliSleep(20);
    }
}

FolderLock::~FolderLock()
{
    if (fd >= 0) {
        if (held)
            ::flock(fd, LOCK_UN);
        ::close(fd);
    }
}
