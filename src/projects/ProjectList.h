// The project list file "projects.txt" in the projects folder: one line per
// project, the full path of its folder. Every read-modify-write holds an
// advisory lock on the projects folder, so that two actions (or two
// programs) changing the list never lose each other's lines.
#pragma once

#include <map>
#include <vector>

#include <wx/string.h>

inline constexpr const char* kProjectListFileName = "projects.txt";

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
// and nothing written, when the file cannot be read or created.
[[nodiscard]] bool AppendToProjectList(const wxString& baseDir, const wxString& folder);

// Rewrites the list file from `projects` in key order, every line ending in
// CR LF, after dropping every entry and line equal to `removedFolder`. Lines
// another program added since the last reload are merged in first, so they
// are kept. A missing or unreadable file is not written (false).
bool RewriteProjectList(const wxString& baseDir, ProjectPathMap& projects,
                        const wxString& removedFolder);

// Removes one listed project: its folder (when it exists and its extension is
// "cmp" in any letter case) and its line. `chosenFolder` is the line the
// user picked; it matters when two listed folders share a name, since
// `projects` then holds only the later one. Empty: the folder `projects`
// holds for the name. A name with no entry (such as the folder path of a
// cancelled new project) only drops the lines equal to it.
void DeleteProject(const wxString& baseDir, ProjectPathMap& projects, const wxString& shownName,
                   const wxString& chosenFolder = wxString());

// Holds an exclusive advisory lock on a projects folder while it lives.
class ProjectListLock {
public:
    explicit ProjectListLock(const wxString& baseDir, int timeoutMs = 10000);
    ~ProjectListLock();
    ProjectListLock(const ProjectListLock&) = delete;
    ProjectListLock& operator=(const ProjectListLock&) = delete;

    bool Held() const { return held; }

private:
    int fd = -1;
    bool held = false;
};
