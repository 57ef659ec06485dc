/*
 * Builds the document lists of a project and finds the files that go into them. The folder
 * searches share WalkFolder, which runs a MyDirTraverser over a tree and sorts what it found;
 * their batches are plain path lists, and AddDocuments is what checks, counts and merges paths
 * into a side. A side's files, its page total and the shared page count map belong together, so
 * AddDocuments and RemoveDocuments change all three. Cancelling travels as the false result of a
 * pulse, passed up through flags and return values.
 */
#include "projects/FileLists.h"

#include <algorithm>
#include <climits>

#include <sys/stat.h>

#include <wx/filefn.h>
#include <wx/log.h>

#include "projects/ProjectFiles.h"
#include "settings/Progress.h"
#include "widgets/NaturalCompare.h"

namespace {

// Without a reporter there is nobody to cancel, so the answer is to go on.
bool Pulse(ProgressReporter* progress)
{
    return progress ? progress->Pulse(wxEmptyString) : true;
}

bool Contains(const std::vector<wxString>& list, const wxString& path)
{
    return std::find(list.begin(), list.end(), path) != list.end();
}

}  // namespace

wxString LineBreakInPathMessage(const wxString& path)
{
    wxString shown = path;
    // Each break becomes a visible backslash and letter, which keeps the message on one line.
    shown.Replace("\r", "\\r");
    shown.Replace("\n", "\\n");
    return "The file name holds a line break, which a project cannot record: " + shown;
}

wxString DocumentPathProblem(const wxString& path)
{
    if (path.find_first_of("\r\n") != wxString::npos)
        return LineBreakInPathMessage(path);
    struct stat st {};
    // stat follows links, so a link to a regular file is accepted. A path that stat cannot reach
    // gives no problem here and is left to the page counter to fail on.
    if (::stat(path.fn_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "Not a regular file: " + path;
    return {};
}

bool AddDocuments(FileListState& side, const FileListState& other, PageCountMap& pageCounts,
                  const std::vector<wxString>& paths, const DocumentPageCounter& countPages,
                  const UnreadableDocumentReporter& reportUnreadable, ProgressReporter* progress)
{
    // New paths and counts are gathered apart from `side` and `pageCounts`, so a Cancel, even at
    // the pulse after the last path, leaves both untouched.
    std::vector<wxString> newPaths;
    PageCountMap newCounts;
    long long added = 0;
    bool proceed = true;
    for (const wxString& path : paths) {
        if (!proceed)
            break;
        const wxString problem = DocumentPathProblem(path);
        // A path with a problem is never handed to the counter. Its count of 0 sends it to the
        // reporter, as does a missing counter.
        const int count = problem.empty() && countPages ? countPages(path) : 0;
        if (count >= 1) {
            // A path listed on either side, or earlier in this batch, is
            // skipped quietly.
            if (!Contains(side.files, path) && !Contains(other.files, path) &&
                !Contains(newPaths, path)) {
                newPaths.push_back(path);
                added += count;
                newCounts[path] = count;
            }
        } else if (reportUnreadable) {
            reportUnreadable(path, problem);
        }
        if (progress)
            proceed = progress->Pulse(wxEmptyString);
    }
    if (!proceed)
        return false;
    side.files.insert(side.files.end(), newPaths.begin(), newPaths.end());
    // Added in 64 bits and held to INT_MAX, since the sum of many large documents could overflow
    // an int.
    side.pageTotal = static_cast<int>(std::min<long long>(side.pageTotal + added, INT_MAX));
    for (const auto& entry : newCounts)
        pageCounts[entry.first] = entry.second;
    NaturalSort(side.files);
    return true;
}

void RemoveDocuments(FileListState& side, PageCountMap& pageCounts,
                     const std::vector<int>& selectedRows)
{
    // Rows are turned into paths before anything is removed, since removal shifts positions. Rows
    // outside the list, such as -1 for no selection, are ignored.
    std::vector<wxString> selected;
    for (int row : selectedRows)
        if (row >= 0 && static_cast<size_t>(row) < side.files.size())
            selected.push_back(side.files[static_cast<size_t>(row)]);
    std::vector<wxString> kept;
    for (const wxString& path : side.files)
        if (!Contains(selected, path))
            kept.push_back(path);
    for (const wxString& path : selected) {
        const auto it = pageCounts.find(path);
        if (it != pageCounts.end()) {
            side.pageTotal -= it->second;
            // Erasing the count makes a path that was selected in two rows leave the total only
            // once.
            pageCounts.erase(it);
        }
    }
    side.files = std::move(kept);
}

int SelectedPageSum(const PageCountMap& pageCounts, const std::vector<wxString>& paths)
{
    long long sum = 0;
    for (const wxString& path : paths) {
        const auto it = pageCounts.find(path);
        // A path given twice is counted twice; the sum is held to INT_MAX like the side's total.
        if (it != pageCounts.end())
            sum += it->second;
    }
    return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

wxString PageTotalText(int total)
{
    // Only 1 takes the singular, so 0 gives "0 pages total".
    return wxString::Format("%d", total) + (total == 1 ? " page total" : " pages total");
}

wxString PageSelectionText(int sum)
{
    if (sum == 0)
        return wxString();
    return wxString::Format("%d", sum) + (sum == 1 ? " page selected" : " pages selected");
}

bool HasPdfExtension(const wxString& path)
{
    // The folder part is cut off first, so a dot in a folder name does not count: "/a.pdf/readme"
    // has no extension, while "/a.b/c.PDF" has "PDF" and matches.
    const size_t slash = path.find_last_of(wxFILE_SEP_PATH);
    const wxString name = slash == wxString::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    const wxString ext = dot == wxString::npos ? wxString() : name.substr(dot + 1);
    return ext.IsSameAs("pdf", false);
}

MyDirTraverser::MyDirTraverser(std::vector<wxString>& foundFiles, const wxString& wanted,
                               ProgressReporter* progressReporter)
    : found(foundFiles), extension(wanted), progress(progressReporter)
{
}

wxDirTraverseResult MyDirTraverser::OnFile(const wxString& filename)
{
    const size_t slash = filename.find_last_of(wxFILE_SEP_PATH);
    const wxString name = slash == wxString::npos ? filename : filename.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    const wxString ext = dot == wxString::npos ? wxString() : name.substr(dot + 1);
    if (ext.IsSameAs(extension, false))
        found.push_back(filename);
    // Pulsed after the file is stored, so the file at which a Cancel arrives is still in the list.
    proceed = Pulse(progress);
    return proceed ? wxDIR_CONTINUE : wxDIR_STOP;
}

bool MyDirTraverser::MarkVisited(const wxString& dirname)
{
    // Device and inode identify a folder whatever path or link leads to it. A folder that stat
    // cannot read counts as new, so the walk may still try it.
    struct stat st {};
    if (::stat(dirname.fn_str(), &st) != 0)
        return true;
    const auto id = std::make_pair(static_cast<unsigned long long>(st.st_dev),
                                   static_cast<unsigned long long>(st.st_ino));
    return visited.insert(id).second;
}

wxDirTraverseResult MyDirTraverser::OnDir(const wxString& dirname)
{
    proceed = Pulse(progress);
    if (!proceed)
        return wxDIR_STOP;
    // wxDIR_IGNORE leaves out just this folder's contents and the walk goes on; wxDIR_STOP ends it
    // altogether.
    return MarkVisited(dirname) ? wxDIR_CONTINUE : wxDIR_IGNORE;
}

namespace {

// Walks `folder` with a traverser; the walk order of the file system is
// replaced by natural order.
std::vector<wxString> WalkFolder(const wxString& folder, const wxString& extension,
                                 ProgressReporter* progress, bool* completed)
{
    std::vector<wxString> found;
    MyDirTraverser traverser(found, extension, progress);
    wxDir dir;
    {
        wxLogNull quiet;  // unreadable folders are skipped without a message
        if (wxDirExists(folder) && dir.Open(folder)) {
            // The traversal reports only folders below the start, so the start is recorded by
            // hand; otherwise a link back to it would have it walked a second time.
            traverser.MarkVisited(folder);
            dir.Traverse(traverser, wxEmptyString, wxDIR_DEFAULT);
        }
    }
    // A folder that is missing or cannot be opened gives an empty list and still counts as
    // completed, because no pulse was refused.
    if (completed)
        *completed = traverser.Continued();
    NaturalSort(found);
    return found;
}

}  // namespace

std::vector<wxString> FindPdfFiles(const wxString& folder)
{
    return WalkFolder(folder, "pdf", nullptr, nullptr);
}

std::vector<wxString> CollectFolderBatch(const wxString& folder, ProgressReporter* progress)
{
    // The walk itself pulses, so the window shows and Cancel acts while a
    // large tree is still being read, not only once it has been read.
    bool completed = true;
    std::vector<wxString> batch = WalkFolder(folder, "pdf", progress, &completed);
    if (!completed)
        return batch;  // the cancelled batch: adding it adds nothing
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!Pulse(progress)) {
            // With 10 paths and a Cancel at index 2, the first 3 remain.
            batch.resize(i + 1);
            break;
        }
    }
    return batch;
}

std::vector<wxString> CollectDroppedBatch(const std::vector<wxString>& dropped,
                                          ProgressReporter* progress)
{
    std::vector<wxString> batch;
    bool proceed = true;
    for (const wxString& path : dropped) {
        if (!proceed || !(proceed = Pulse(progress)))
            break;
        if (wxDirExists(path)) {
            bool completed = true;
            for (const wxString& found : WalkFolder(path, "pdf", progress, &completed)) {
                // When the walk itself was cancelled, `completed` is false at the first path and
                // nothing from this folder joins the batch; paths from earlier drops stay.
                proceed = completed && Pulse(progress);
                if (!proceed)
                    break;
                batch.push_back(found);
            }
            // `completed` is tested again because a cancelled walk that found no file never enters
            // the loop above.
            if (!proceed || !completed) {
                proceed = false;
                break;
            }
        }
        if (HasPdfExtension(path))
            batch.push_back(path);
    }
    return batch;
}

QuickAddResult QuickAddCollect(const wxString& folder, const wxString& firstFilter,
                               const wxString& secondFilter, ProgressReporter* progress)
{
    QuickAddResult result;
    wxString trimmed = folder;
    // One trailing separator is dropped, so "/a/b/" gives the name "b" as "/a/b" does.
    if (!trimmed.empty() && trimmed.Last() == wxFILE_SEP_PATH)
        trimmed.RemoveLast();
    const size_t slash = trimmed.find_last_of(wxFILE_SEP_PATH);
    result.name = slash == wxString::npos ? trimmed : trimmed.substr(slash + 1);

    bool completed = true;
    const std::vector<wxString> found = WalkFolder(folder, "pdf", progress, &completed);
    for (const wxString& path : found) {
        if (!Pulse(progress)) {
            result.cancelled = true;
            result.first.clear();
            result.second.clear();
            return result;
        }
        const size_t sep = path.find_last_of(wxFILE_SEP_PATH);
        const wxString parent = sep == wxString::npos ? wxString() : path.substr(0, sep);
        // Only the folder part is searched, so a filter word in the file name has no effect. The
        // first filter wins: with "old" and "new", "/x/old/new/a.pdf" goes to the first batch. An
        // empty filter selects nothing, though every text contains it.
        if (!firstFilter.empty() && parent.Contains(firstFilter))
            result.first.push_back(path);
        else if (!secondFilter.empty() && parent.Contains(secondFilter))
            result.second.push_back(path);
    }
    if (!completed && !Pulse(progress)) {
        result.cancelled = true;
        result.first.clear();
        result.second.clear();
    }
    return result;
}

std::vector<wxString> ListPageImagesIn(const wxString& folder, const wxString& extension)
{
    wxArrayString found;
    // A missing folder gives an empty list instead of being searched.
    if (wxDirExists(folder))
        wxDir::GetAllFiles(folder, &found, "*" + extension,
                           wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    std::vector<wxString> files(found.begin(), found.end());
    NaturalSort(files);
    return files;
}

void ListPageImages(const wxString& projectDir, const wxString& extension,
                    std::vector<wxString>& firstPageImages, std::vector<wxString>& secondPageImages)
{
    // Both output lists are replaced, not added to.
    firstPageImages = ListPageImagesIn(JoinPath(projectDir, kFirstSetFolder), extension);
    secondPageImages = ListPageImagesIn(JoinPath(projectDir, kSecondSetFolder), extension);
}
