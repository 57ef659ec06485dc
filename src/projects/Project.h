// One project folder and everything Sidora keeps in it, behind one owner.
//
// A project is opened by its name in the projects folder's list or by a
// list line (any folder path a caller holds). Opening resolves the folder
// once and decides whether it may be written: only a real folder (not a
// link) whose name ends in ".cmp" and which, with the links of its parents
// resolved, lies directly inside the projects folder. Reading may follow
// any line; writing never does. Every path into a writable project is
// built from its resolved folder (`Folder()`), so "PROJECTS/./In.cmp",
// "PROJECTS//In.cmp", "PROJECTS/x/../In.cmp" or a linked parent all name
// the same files, spelled one way.
//
// The project owns its page pairs (the groups of three lines of
// "project.txt", numbered from 1 in file order: the one pair number that
// masks, review marks, `show --json`, the report and the JUnit names use),
// the record of its comparison settings ("comparison.txt"), its masks, its
// review marks, the regions cache and the words of its changed pages.
#pragma once

#include <map>
#include <vector>

#include <wx/string.h>

#include "projects/MasksFile.h"
#include "projects/PageWords.h"
#include "projects/RegionsFile.h"
#include "projects/ReviewMarks.h"
#include "projects/TextFile.h"

inline constexpr const char* kComparisonSettingsFileName = "comparison.txt";

// How a project's difference images were made. Written by the new-project
// run and by every recompare; "regions.txt" only caches copies of it.
struct ComparisonSettings {
    int threshold = -1;     // 0 to 100; -1: not recorded
    int reduceErrors = -1;  // 1 or 0; -1: not recorded
    int resolution = 0;     // dots per inch of the page images; 0: not known
    int alignPages = -1;    // 1 or 0; -1: not recorded
    // Pages of the second set copied from the first by the same-page proof
    // instead of being rendered; -1: not recorded.
    int reusedPages = -1;
    // The minimum region size in pixels at 72 dpi: smaller regions do not
    // make a page different. 0 (also for a project that records none):
    // every region counts. Written only when above 0.
    int minRegionPixels = 0;
    // A digest of what a project made by sidora-cli was made from (each
    // document's version, the settings, the masks), so that `new --resume`
    // can tell the same comparison again; empty: not recorded.
    wxString inputs;

    bool Known() const { return threshold >= 0 && reduceErrors >= 0; }
    bool operator==(const ComparisonSettings&) const = default;
};

// The lines of "comparison.txt": "KEY=VALUE", one a line, keys "threshold",
// "reduceErrors", "resolution", "alignPages", "reusedPages", "minRegionPixels",
// "inputs"; unknown values
// are left out.
std::vector<wxString> FormatComparisonSettings(const ComparisonSettings& settings);
// Reads those lines; unknown keys and lines that do not read are ignored,
// values out of range are taken as not recorded.
ComparisonSettings ParseComparisonSettings(const std::vector<wxString>& lines);

// One compared page: a group of three lines of "project.txt".
struct PagePair {
    int pair = 0;  // from 1, in file order
    wxString diffPath;
    wxString firstPath;
    wxString secondPath;
};

// The page pairs of the "project.txt" in `folder`: each group of three
// lines, numbered from 1 in file order (an incomplete last group is
// dropped). The one reader of that numbering, used by the recompare run,
// the viewer's page list (and through it the marks, the report and
// `show`); masks name pages by it. Missing when the file
// is; Unreadable when it cannot be read or decoded.
TextFile::Status ReadPagePairs(const wxString& folder, std::vector<PagePair>& pairs);

// The name of a page pair in test reports and anything else that must stay
// the same across recompares: "pair N: FIRST-PDF page P / SECOND-PDF page Q"
// (the PDFs' file names; a side without a document, such as the blank page
// of an aligned project, reads "blank page").
wxString StablePairName(int pair, const wxString& firstPdf, long firstPage,
                        const wxString& secondPdf, long secondPage);

class Project {
public:
    // The project listed as `name` in the list of `baseDir`. Not Found()
    // when no line names it.
    static Project OpenByName(const wxString& baseDir, const wxString& name);
    // The project of a list line, or of any folder path the caller holds.
    static Project OpenByLine(const wxString& baseDir, const wxString& line);

    // The folder exists (links followed): it may be read.
    bool Found() const { return found; }
    // The folder may be written (see above).
    bool Writable() const { return writable; }
    // Why it cannot be found or written; empty when it can.
    const wxString& Problem() const { return problem; }

    const wxString& Name() const { return name; }
    // The line the project was opened with.
    const wxString& Line() const { return line; }
    // The folder to use: resolved when writable, the line otherwise.
    const wxString& Folder() const { return folder; }
    // Folder(), separator, `fileName`.
    wxString PathOf(const wxString& fileName) const;
    // The projects folder it was opened in.
    const wxString& BaseDir() const { return baseDir; }

    // The page pairs of "project.txt" (an incomplete last group is
    // dropped). False, with `error` set, when the file cannot be read.
    bool ReadPairs(std::vector<PagePair>& pairs, wxString& error) const;

    // The comparison settings: "comparison.txt", and for a project made
    // before that file existed, what its regions cache recorded.
    ComparisonSettings Settings() const;
    // Replaces "comparison.txt". 0, or the errno of the failure (EPERM for
    // a project that may not be written).
    [[nodiscard]] int WriteSettings(const ComparisonSettings& settings) const;

    MasksRead Masks() const { return ReadProjectMasks(folder); }
    ReviewMarks Marks() const { return ReadReviewMarks(folder); }
    std::map<wxString, PageRegions> RegionsCache() const { return ReadRegionsFile(folder); }

    // The words of the changed pages ("words.txt") by page image key.
    PageWordsMap ChangedPageWords() const { return ReadPageWordsFile(folder); }
    // The same as lines (ReadPageWordsLines), and their writer.
    std::map<wxString, std::string> ChangedPageWordLines() const
    {
        return ReadPageWordsLines(folder);
    }
    int WritePageWordLines(const std::map<wxString, std::string>& lines) const;
    // Replaces "words.txt". 0, or the errno of the failure (EPERM for a
    // project that may not be written).
    [[nodiscard]] int WritePageWords(const PageWordsMap& pages) const;
    // The PDF each page image was rendered from ("PdfPaths.txt"), by the
    // image's path as "project.txt" names it; a blank page of an aligned
    // project has an empty PDF path. Empty when the file cannot be read.
    std::map<wxString, wxString> PdfOfImages() const;

private:
    wxString baseDir;
    wxString name;
    wxString line;
    wxString folder;
    wxString problem;
    bool found = false;
    bool writable = false;
};

// Whether two paths name the same existing file or folder (links followed).
bool SameFileOrFolder(const wxString& a, const wxString& b);

// Holds the lock of one project while it lives: recompare and delete both
// take it, so that neither sees the other's half-done work. A POSIX record
// lock (which NFS carries between machines) on the projects folder's lock
// file ("projects.lock"), on a byte of its own per project name.
class ProjectLock {
public:
    explicit ProjectLock(const Project& project, int timeoutMs = 10000);
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    bool Held() const { return fd >= 0; }
    // Why the lock could not be had, for the user.
    const wxString& Problem() const { return problem; }

private:
    int fd = -1;
    wxString problem;
};
