// The project folder: its layout, the names of page and difference images,
// unique project names and the creation of a new project.
#pragma once

#include <functional>
#include <map>

#include <wx/string.h>

// Folder names inside a project folder.
inline constexpr const char* kFirstSetFolder = "1";
inline constexpr const char* kSecondSetFolder = "2";
inline constexpr const char* kWorkFolder = "temp";
inline constexpr const char* kProjectFileName = "project.txt";
inline constexpr const char* kPdfPathsFileName = "PdfPaths.txt";
inline constexpr const char* kWarningsFileName = "warnings.txt";
inline constexpr const char* kProjectTmpFileName = "projectTMP.txt";
inline constexpr const char* kProjectExtension = ".cmp";
// Present in a project folder from its creation until the new-project run
// has written its last file: a project that still holds it was interrupted
// (or is being made right now) and is not complete.
inline constexpr const char* kIncompleteMarkerName = "incomplete.txt";

// `a` + separator + `b`, by plain concatenation (paths are never normalised).
wxString JoinPath(const wxString& a, const wxString& b);

// The same folder and file name with the extension `extension` (no dot).
wxString ChangeExtension(const wxString& path, const wxString& extension);

// The file name without folder and extension.
wxString FileStem(const wxString& path);

// "<docIndex>__Page_<page><extension>": document position from 0, page from 1.
wxString PageImageName(int docIndex, int page, const wxString& extension);

// The share of red pixels in percent; 0 for an empty image.
double DiffPercent(long long redPixels, long long totalPixels);

// The percentage as "%05.2f" would write it in the C locale ("03.25",
// "100.00"); anything that is not a number of 0 or more gives "00.00".
wxString FormatDiffPercent(double percent);

// "<percent>-DIFF <first stem>---<second stem>.png".
wxString DiffImageName(double percent, const wxString& firstPageImage,
                       const wxString& secondPageImage);

// The project folder of `name` in `baseDir`: baseDir, separator, name, ".cmp".
wxString ProjectFolderPath(const wxString& baseDir, const wxString& name);

// The message shown when a file of a run cannot be written.
wxString CannotSaveMessage(const wxString& path);
// The same, followed by the system's reason for `error` (an errno; 0 adds
// nothing), so that a full disk is named as such.
wxString CannotSaveMessage(const wxString& path, int error);

// Makes, each only when missing and in this order, `baseDir`, `projectDir`,
// its "1", "1/temp", "2" and "2/temp" folders. Failures are silent: the later
// steps fail on a missing folder.
void MakeProjectFolders(const wxString& baseDir, const wxString& projectDir);
// The same with the projects folder of the settings.
void MakeProjectFolders(const wxString& projectDir);

// True when `folder` is absolute and names a real folder (not a link)
// that, with the links of its parents resolved, lies directly inside
// `baseDir` (resolved the same way). The test that guards every removal and
// move of a folder whose path came from a file.
bool IsFolderDirectlyInside(const wxString& baseDir, const wxString& folder);

// True when `path` names a regular file (links followed). Special files such
// as FIFOs would block a reader forever, so nothing else is opened.
bool IsRegularFile(const wxString& path);

// Whether the project folder holds the marker of an unfinished run.
bool IsProjectIncomplete(const wxString& projectDir);
// Removes the marker: the project's last file is written. False when it
// could not be removed.
[[nodiscard]] bool MarkProjectComplete(const wxString& projectDir);
// The message for a project whose run was interrupted.
wxString IncompleteProjectMessage(const wxString& projectDir);

// Makes `name` fit for a project: "!", ",", the path separator and
// control characters become "_"; an empty name becomes "Untitled".
void CleanProjectName(wxString& name);

// Makes `name` usable and unique in place: "!", "," , the path separator and
// control characters (U+0000 to U+001F and U+007F, which would split a line
// of the project list) become "_", an empty name becomes "Untitled", and a name whose folder is
// already registered in `projects`, or already exists in `baseDir`, gets
// "-1", "-2", ... appended.
void MakeUniqueProjectName(wxString& name, const wxString& baseDir,
                           const std::map<wxString, wxString>& projects);
// The same with the projects folder of the settings and ProjectMap.
void MakeUniqueProjectName(wxString& name);

// Asks the user for a project name, showing `current` as the default.
// Returns the answer, empty when the user cancelled.
using ProjectNamePrompt = std::function<wxString(const wxString& current)>;

struct CreatedProject {
    wxString name;            // the settled name
    wxString folder;          // its project folder
    bool registered = false;  // the folder was added to "projects.txt"
    wxString problem;         // why it was not, when it was not
};

// Settles the name from `nameField` (made unique and written back; a name
// holding "Untitled" is confirmed through `askName`), sets
// currentProjectName and currentProjectDir, makes the folders and appends
// the folder to the project list of AppSettings.baseDir. The project folder
// is made by a creation that fails when it exists, trying the next free
// name then, so two runs never share one folder; it holds the
// incomplete-run marker before it is listed.
CreatedProject CreateProject(wxString& nameField, const ProjectNamePrompt& askName);
