// The project list file "projects.txt" in the projects folder: one line per
// project, the full path of its folder. Every read-modify-write holds a
// POSIX record lock on the projects folder's lock file "projects.lock"
// (which NFS carries between machines), so that two actions, two programs
// or two machines changing the list never lose each other's lines; when
// the lock cannot be had the list is not changed and the caller is told.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <wx/string.h>

inline constexpr const char* kProjectListFileName = "projects.txt";
inline constexpr const char* kProjectsLockFileName = "projects.lock";

using ProjectPathMap = std::map<wxString, wxString>;

// baseDir, separator, "projects.txt".
wxString ProjectListPath(const wxString& baseDir);

// The folder name of a list line: the text after its last separator, one
// separator at the very end ignored ("Report.cmp").
wxString ProjectKeyOf(const wxString& line);

// The shown name of a folder name: without its last four characters.
wxString ShownNameOf(const wxString& key);

struct ProjectListing {
    bool opened = false;            // the file existed and could be read
    std::vector<wxString> names;    // shown names, in file order
    std::vector<wxString> folders;  // the line each name came from
};

// Reads the list file; sets `projects`' entry of every line's folder name to
// the line (later lines win). Blank lines are skipped. A missing or
// unreadable file gives an empty listing and leaves `projects` as it was.
ProjectListing LoadProjectList(const wxString& baseDir, ProjectPathMap& projects);

// Appends `folder` as a new line (the file is created when missing). False,
// and nothing written, when the lock cannot be had or the file cannot be
// read or written; `problem` (when given) then says why.
[[nodiscard]] bool AppendToProjectList(const wxString& baseDir, const wxString& folder,
                                       wxString* problem = nullptr);

// Drops every line equal to `removedFolder` from the list file, in one
// read-modify-write under the list's lock, and the entries of `projects`
// that hold it. The other lines stay exactly as the file has them, sorted
// by folder name (a stable sort, so two lines with the same folder name keep
// their order); blank lines go. Nothing is ever added from `projects`, so a
// line another program removed is not brought back. A missing or unreadable
// file is not written (false).
// `problem` (when given) receives why the list was not written.
bool RewriteProjectList(const wxString& baseDir, ProjectPathMap& projects,
                        const wxString& removedFolder, wxString* problem = nullptr);

// What DeleteProject did.
struct ProjectDeletion {
    bool lineRemoved = false;    // the list file was rewritten without the line
    bool folderRemoved = false;  // the project folder is gone from the disk
    // For the user: why a folder that exists was left on disk (outside the
    // projects folder, or it could not be removed wholly). Empty otherwise.
    wxString problem;
    // The folder could not be removed wholly (an orphan may be left).
    bool removalFailed = false;
};

// Removes one listed project: its folder and its line. The folder is
// removed only when it is a real folder (not a link) whose extension is
// "cmp" in any letter case and which, with the links of its parents
// resolved, lies directly inside `baseDir`; otherwise only the line goes and
// `problem` says why. `chosenFolder` is the line the user picked; it matters
// when two listed folders share a name, since `projects` then holds only
// the later one. Empty: the folder `projects` holds for the name. A name
// with no entry (such as the folder path of a cancelled new project) only
// drops the lines equal to it.
// `removeFolder` removes the folder (empty: RemDirRF).
ProjectDeletion DeleteProject(const wxString& baseDir, ProjectPathMap& projects,
                              const wxString& shownName, const wxString& chosenFolder = wxString(),
                              const std::function<bool(const wxString&)>& removeFolder = {});

// Takes an exclusive POSIX record lock (per open file, so threads of one
// process exclude each other too) on byte `offset` of `lockFile` (a
// regular file, created when missing; a link or anything else there is
// refused), waiting up to `timeoutMs`. The open descriptor, which holds the
// lock until it is closed; -1 with `problem` set when it cannot be had.
int TakeRecordLock(const wxString& lockFile, long long offset, int timeoutMs, wxString& problem);

// Holds the exclusive lock of a projects folder's list while it lives
// (byte 0 of "projects.lock").
class ProjectListLock {
public:
    explicit ProjectListLock(const wxString& baseDir, int timeoutMs = 10000);
    ~ProjectListLock();
    ProjectListLock(const ProjectListLock&) = delete;
    ProjectListLock& operator=(const ProjectListLock&) = delete;

    bool Held() const { return fd >= 0; }
    // Why it is not held, for the user.
    const wxString& Problem() const { return problem; }

private:
    int fd = -1;
    wxString problem;
};

// An advisory lock (flock) on one folder while it lives: the review marks
// of a project take it on the project folder. Where the file system has no
// such locks, it is taken as held.
class FolderLock {
public:
    explicit FolderLock(const wxString& folder, int timeoutMs = 10000);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return held; }

private:
    int fd = -1;
    bool held = false;
};
