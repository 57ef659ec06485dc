// The two document lists of a new project: adding documents with their page
// counts, removing them, the folder searches that feed them, and the page
// image lists a comparison pairs up. No windows: the edit dialog shows the
// results and asks the questions.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <wx/dir.h>
#include <wx/string.h>

class ProgressReporter;

// One side of a project: its documents in list order and their page total.
struct FileListState {
    std::vector<wxString> files;
    int pageTotal = 0;
};

// Document path to page count, shared by both sides.
using PageCountMap = std::map<wxString, int>;

// Why a document cannot join a list before it is even read, or empty: a
// path with a line break (the project files hold one path per line) or a
// file that is not a regular file (a FIFO would block the reader for good).
wxString DocumentPathProblem(const wxString& path);
// "The file name ... holds a line break" message naming `path`.
wxString LineBreakInPathMessage(const wxString& path);

// The page count of one document as the bridge gives it (0 or less: cannot
// be read).
using DocumentPageCounter = std::function<int(const wxString& path)>;
// Tells the user that a document cannot be read: `reason` is a problem of
// DocumentPathProblem, or empty for a document the bridge could not count.
using UnreadableDocumentReporter =
    std::function<void(const wxString& path, const wxString& reason)>;

// Adds a batch of documents to `side`. Each path without a
// DocumentPathProblem is counted; a readable one
// that neither side (nor the batch before it) lists yet joins the batch, an
// unreadable one is reported and skipped. `progress` (may be null) is
// pulsed after each path; once it reports Cancel the batch adds nothing.
// On success the side is kept in natural order. Returns false when
// cancelled.
bool AddDocuments(FileListState& side, const FileListState& other, PageCountMap& pageCounts,
                  const std::vector<wxString>& paths, const DocumentPageCounter& countPages,
                  const UnreadableDocumentReporter& reportUnreadable, ProgressReporter* progress);

// Removes the rows `selectedRows` (positions in side.files) and every other
// row with the same path; their counts leave the total and `pageCounts`.
void RemoveDocuments(FileListState& side, PageCountMap& pageCounts,
                     const std::vector<int>& selectedRows);

// The sum of the page counts of `paths` (paths without a count add nothing).
int SelectedPageSum(const PageCountMap& pageCounts, const std::vector<wxString>& paths);

// "1 page total", "12 pages total".
wxString PageTotalText(int total);
// "1 page selected", "3 pages selected"; empty for 0.
wxString PageSelectionText(int sum);

// The threshold typed into the value box: read as the C library's atoi reads
// (leading blanks, a sign, digits; 0 without digits), then held to 0..100.
int ThresholdFromText(const wxString& text);

// What the value box does with a text the user has just typed or pasted.
// The box always ends up showing the value it stands for as "%d", but only
// a text that differs is rewritten, and the insertion point stays where the
// user types (held to the new length), so the next key lands where expected:
// - an empty box shows "0", selected, so that the next digit replaces it;
// - a lone sign (after any blanks) stays as typed while the user is still
//   typing (`typing`), so that "-5" can be entered, and counts as 0 meanwhile;
//   once the box loses the focus it shows "0" as well.
struct ThresholdBoxEdit {
    int value = 0;
    bool rewrite = false;      // put `text` into the box
    wxString text;             // "%d" of value
    long insertionPoint = 0;   // where the cursor goes after the rewrite
    bool selectAll = false;    // select the rewritten text instead
};
ThresholdBoxEdit EditThresholdBox(const wxString& typed, long insertionPoint, bool typing);

// Whether the last component of `path` has the extension "pdf" in any case.
bool HasPdfExtension(const wxString& path);

// Walks a folder tree collecting the files with one extension (any letter
// case), hidden ones included, pulsing `progress` at every file and folder.
// Stops when a pulse reports Cancel. A folder reached twice through links is
// walked once, so a link loop ends.
class MyDirTraverser : public wxDirTraverser {
public:
    MyDirTraverser(std::vector<wxString>& found, const wxString& extension,
                   ProgressReporter* progress);

    wxDirTraverseResult OnFile(const wxString& filename) override;
    wxDirTraverseResult OnDir(const wxString& dirname) override;

    bool Continued() const { return proceed; }
    // Records a folder as walked; false when it was walked already.
    bool MarkVisited(const wxString& dirname);

private:
    std::vector<wxString>& found;
    wxString extension;
    bool proceed = true;
    ProgressReporter* progress;
    std::set<std::pair<unsigned long long, unsigned long long>> visited;
};

// Every "*.pdf" (any case) in `folder` and below, hidden ones included, in
// natural order; no progress.
std::vector<wxString> FindPdfFiles(const wxString& folder);

// The batch of "Add folder...": the PDFs below `folder`, each pulsed; after a
// Cancel the path that saw it is the last one.
std::vector<wxString> CollectFolderBatch(const wxString& folder, ProgressReporter* progress);

// The batch of a drop: folders contribute the PDFs below them, PDF files
// themselves; everything pulsed, stopping at a Cancel.
std::vector<wxString> CollectDroppedBatch(const std::vector<wxString>& dropped,
                                          ProgressReporter* progress);

struct QuickAddResult {
    bool cancelled = false;
    wxString name;  // the chosen folder's last component (not yet unique)
    std::vector<wxString> first;
    std::vector<wxString> second;
};

// "Quick add": the PDFs below `folder` whose folder path contains
// `firstFilter` go to the first batch, else those containing `secondFilter`
// to the second; others are ignored.
QuickAddResult QuickAddCollect(const wxString& folder, const wxString& firstFilter,
                               const wxString& secondFilter, ProgressReporter* progress);

// Every page image (name ending in `extension`) in `folder` and its
// subfolders, hidden ones included, as full paths in natural order: a
// folder listing has no order of its own, and the natural order puts the
// bridge's page files in page order.
std::vector<wxString> ListPageImagesIn(const wxString& folder, const wxString& extension);

// The page images ("*" + extension) in the "1" and "2" folders of
// `projectDir` and below, each list in natural order.
void ListPageImages(const wxString& projectDir, const wxString& extension,
                    std::vector<wxString>& firstPageImages,
                    std::vector<wxString>& secondPageImages);
