#include "engine/RecompareRun.h"
#include "engine/PageImageFiles.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "engine/ChangedRegions.h"
#include "engine/CompareImagesThread.h"
#include "engine/PageCompare.h"
#include "engine/RunSupport.h"
#include "files/SafeWrite.h"
#include "projects/DifferencesFile.h"
#include "projects/MasksFile.h"
#include "projects/Project.h"
#include "projects/ProjectFiles.h"
#include "projects/ReviewMarks.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"

namespace {

// Decodes a page image of a pair from its file's bytes, read before; an
// unreadable file gives an invalid image.
void DecodePage(const wxString& path, const std::vector<unsigned char>& fileBytes, RgbImage& image)
{
    if (fileBytes.empty() || !DecodePngInto(fileBytes, image))
        image.Destroy();
    SetResolutionFromPng(image, path);
}

bool IsLink(const wxString& path)
{
    struct stat st {};
    return ::lstat(path.fn_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The names of the entries directly in `folder` that are regular files
// themselves (links and folders left out), or with `allButFolders`, every
// entry that is not a real folder (links, FIFOs and the like included).
std::vector<wxString> RegularFilesIn(const wxString& folder, bool allButFolders = false)
{
    std::vector<wxString> names;
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return names;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         more; more = dir.GetNext(&name)) {
        struct stat st {};
        if (::lstat(JoinPath(folder, name).fn_str(), &st) == 0 &&
            (allButFolders ? !S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
            names.push_back(name);
    }
    return names;
}

// A fresh, real and empty "tmp" folder: a link in its place is removed
// (never followed), and files an interrupted recompare left in it, or
// links and FIFOs planted there, are discarded, so they never reach the
// project unlisted and nothing is written through them. False when no such
// folder can be had.
bool PrepareRecompareFolder(const wxString& tmpDir)
{
    struct stat st {};
    if (::lstat(tmpDir.fn_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        (void)::unlink(tmpDir.fn_str());
    if (::lstat(tmpDir.fn_str(), &st) != 0 && ::mkdir(tmpDir.fn_str(), 0777) != 0)
        return false;
    if (::lstat(tmpDir.fn_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    for (const wxString& name : RegularFilesIn(tmpDir, true))
        (void)::unlink(JoinPath(tmpDir, name).fn_str());
    return true;
}

// Moves every regular "*.png" file directly inside `folder` into `target`,
// replacing files of the same name. Links are never moved.
void MovePngs(const wxString& folder, const wxString& target)
{
    if (IsLink(folder))
        return;
    for (const wxString& file : RegularFilesIn(folder)) {
        if (!file.Lower().EndsWith(".png"))
            continue;
        const wxString from = JoinPath(folder, file);
        const wxString to = JoinPath(target, file);
        // rename replaces whatever is at `to` (a link included) and never
        // writes through it; "tmp" is on the project's own disk.
        (void)::rename(from.fn_str(), to.fn_str());
    }
}

// Whether an old difference image may be deleted: a regular file (not a
// link) directly in the project folder, with the links of its folder
// resolved. A path a damaged or planted "project.txt" names anywhere else
// is never deleted.
bool IsOwnDifferenceImage(const wxString& projectDir, const wxString& path)
{
    struct stat st {};
    if (::lstat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (!path.Lower().EndsWith(".png"))
        return false;
    const size_t slash = path.find_last_of(wxFILE_SEP_PATH);
    if (slash == wxString::npos || slash == 0)
        return false;
    char* folder = ::realpath(static_cast<const char*>(path.substr(0, slash).fn_str()), nullptr);
    char* project = ::realpath(static_cast<const char*>(projectDir.fn_str()), nullptr);
    const bool same = folder && project && std::strcmp(folder, project) == 0;
    std::free(folder);
    std::free(project);
    return same;
}

// Whether the old difference image of a page can be kept as it is: the two
// page images are the same file content, so the difference image has no
// red pixel and is the faded first page whatever the threshold and
// "Reduce errors"; the old one is the project's own file, named as such a
// page is named, and of the page's size.
bool CanKeepDifferenceImage(const wxString& projectDir, const wxString& oldDiff,
                            const wxString& first, const wxString& second)
{
    if (!IsOwnDifferenceImage(projectDir, oldDiff) ||
        oldDiff.AfterLast(wxFILE_SEP_PATH) != DiffImageName(0.0, first, second))
        return false;
    PngHeader diffSize, pageSize;
    return ReadPngHeader(oldDiff, diffSize) && ReadPngHeader(first, pageSize) &&
           diffSize == pageSize && SamePngBytes(first, second);
}

// "warnings.txt" names each page by its difference image, which the
// recompare may just have renamed: its lines follow the new names, so a
// page's "Files are not the same size!" outlives the recompare. The old and
// the new list hold one group of three lines per page, in the same order.
void FollowRenamedImagesInWarnings(const wxString& projectDir,
                                   const std::vector<wxString>& oldLines, const TextFile& newList)
{
    TextFile warnings;
    if (warnings.Load(JoinPath(projectDir, kWarningsFileName)) != TextFile::Status::Ok)
        return;
    std::map<wxString, wxString> renamed;  // old image's file name -> new line
    for (size_t k = 0; k + 2 < oldLines.size() && k + 2 < newList.LineCount(); k += 3)
        renamed[oldLines[k].AfterLast(wxFILE_SEP_PATH)] = newList.Line(k);
    std::vector<wxString> lines = warnings.Lines();
    bool changed = false;
    // Lines go in pairs: the image, then its warning.
    for (size_t k = 0; k + 1 < lines.size(); k += 2) {
        const auto it = renamed.find(lines[k].AfterLast(wxFILE_SEP_PATH));
        if (it != renamed.end() && it->second != lines[k]) {
            lines[k] = it->second;
            changed = true;
        }
    }
    if (!changed)
        return;
    warnings.Clear();
    for (const wxString& line : lines)
        warnings.AddLine(line);
    (void)warnings.Write();
}

}  // namespace

bool RecompareProject(const RecompareJob& given, ProgressReporter& progress,
                      const ComparisonServices& givenServices, int* pagesFromDifferences)
{
    int painted = 0;
    if (pagesFromDifferences)
        *pagesFromDifferences = 0;
    const ComparisonServices services = WithDefaults(givenServices);
    // The project is written only through its owner: a folder outside the
    // projects folder, a link, or a line spelled another way ("//", "/./",
    // "x/..") is refused or resolved to its one spelling before anything
    // is touched.
    const Project owner = Project::OpenByLine(AppSettings.baseDir, given.projectDir);
    if (!owner.Writable()) {
        services.showError(owner.Problem());
        return false;
    }
    // Delete and recompare exclude each other: neither sees the other's
    // half-done work.
    ProjectLock lock(owner);
    if (!lock.Held()) {
        services.showError(lock.Problem());
        return false;
    }
    struct stat folderState {};
    if (::lstat(owner.Folder().fn_str(), &folderState) != 0 || !S_ISDIR(folderState.st_mode) ||
        !IsRegularFile(owner.PathOf(kProjectFileName))) {
        services.showError("The project " + given.projectDir + " no longer exists.");
        return false;
    }
    RecompareJob job = given;
    job.projectDir = owner.Folder();
    const ComparisonSettings before = owner.Settings();

    std::vector<PageMask> masks;
    if (job.masks) {
        masks = *job.masks;
    } else {
        // Comparing without masks the user set would bring back the red
        // they hide: a masks file that cannot be used stops the run.
        MasksRead read = owner.Masks();
        if (!read.ok) {
            services.showError(read.error);
            return false;
        }
        masks = std::move(read.masks);
    }
    KeepPageBuffersWarm();
    const wxString tmpDir = JoinPath(job.projectDir, kRecompareFolder);
    // Leftovers of an interrupted recompare are discarded first: its list
    // (which may not even decode) and its images.
    const wxString tmpListPath = JoinPath(job.projectDir, kProjectTmpFileName);
    (void)::unlink(tmpListPath.fn_str());
    if (!PrepareRecompareFolder(tmpDir)) {
        services.showError(CannotSaveMessage(tmpDir));
        return false;
    }

    wxLogNull quietLoad;  // the run says what failed, once
    std::vector<PagePair> pairs;
    if (ReadPagePairs(job.projectDir, pairs) != TextFile::Status::Ok) {
        // Replacing a list that could not be read would lose the project.
        services.showError("Cannot read \"" + owner.PathOf(kProjectFileName) + "\"!");
        return false;
    }
    // Pair i + 1 is groups of three lines from 3 * i (an incomplete last
    // group is dropped).
    std::vector<wxString> oldLines;
    for (const PagePair& pair : pairs)
        oldLines.insert(oldLines.end(), {pair.diffPath, pair.firstPath, pair.secondPath});
    const size_t pages = pairs.size();
    // A mask for a page the project does not have is a mistake in the
    // masks, not something to ignore.
    if (job.masks) {
        if (const wxString beyond =
                MasksBeyondPages(masks, job.maskLines, job.masksSource, int(pages));
            !beyond.empty()) {
            services.showError(beyond);
            return false;
        }
    }

    // The new list is written only when the run is done: a refused or
    // cancelled recompare leaves no "projectTMP.txt" behind.
    TextFile newList;
    if (newList.Load(tmpListPath) != TextFile::Status::Missing) {
        services.showError(CannotSaveMessage(newList.Path()));
        return false;
    }

    bool cancelled = false;
    // The differing pixels of the pairs, recorded by the run that made them
    // (a threshold below 0 paints pixels that do not differ: such a
    // recompare compares every page), and the new file of them that
    // replaces the old one when pages had to be compared in full.
    const DifferencesFile oldDifferences(JoinPath(job.projectDir, kDifferencesFileName));
    const bool fromDifferences = job.threshold >= 0;
    DifferencesWriter newDifferences(JoinPath(job.projectDir, kDifferencesFileName));
    bool recordsAdded = false;
    {
        RunProgressScope open(progress, kRecomparingTitle, int(pages));
        // Both cores: while page i is compared, the two page images of page
        // i + 1 are read on two more threads, and the difference image of
        // page i - 1 is written on another. Every line and message comes in
        // the order one page after the other would give: a page's group is
        // added only once its difference image is written, before the next
        // page starts.
        // A page whose two images are the same keeps its difference image:
        // it is copied, not decoded, compared and encoded again.
        // Two sets of page buffers take turns: page i is compared in one
        // while page i + 1 is read into the other, so a page's images are
        // decoded into memory two pages old instead of fresh memory the
        // kernel has to zero and map for every page. Declared before the
        // reads that fill them, so that they outlive them.
        struct PageBuffers {
            RgbImage first, second;
            std::vector<unsigned char> firstBytes, secondBytes;
            // The hashes of the two files' bytes, and whether the second
            // was decoded: a page pair whose differing pixels are on record
            // needs only its first page.
            ContentHash firstHash, secondHash;
            bool secondDecoded = false;
            // A first page whose bytes a record names is decoded straight
            // into its faded copy, the difference image's base, instead.
            RgbImage faded;
            bool firstFaded = false;
        };
        std::array<PageBuffers, 2> buffers;
        struct PairLoad {
            std::future<void> first, second;
            bool keepDiff = false;
            PageBuffers* into = nullptr;
        };
        auto loadPair = [&oldLines, &job, &buffers, &oldDifferences, fromDifferences](size_t i) {
            if (CanKeepDifferenceImage(job.projectDir, oldLines[3 * i], oldLines[3 * i + 1],
                                       oldLines[3 * i + 2]))
                return PairLoad{{}, {}, true, nullptr};
            PageBuffers& into = buffers[i % 2];
            return PairLoad{
                StartTask([path = oldLines[3 * i + 1], &into, &oldDifferences, fromDifferences] {
                    (void)ReadPngFile(path, into.firstBytes);
                    into.firstHash = HashBytes(into.firstBytes.data(), into.firstBytes.size());
                    // A record names these very bytes: written by this
                    // program, so their checksums hold.
                    into.firstFaded = fromDifferences && !into.firstBytes.empty() &&
                                      oldDifferences.HasFirst(into.firstHash) &&
                                      DecodePngInto(into.firstBytes, into.faded, {true, false});
                    if (into.firstFaded) {
                        SetResolutionFromPng(into.faded, path);
                        return;
                    }
                    DecodePage(path, into.firstBytes, into.first);
                }),
                StartTask([path = oldLines[3 * i + 2], &into, &oldDifferences, fromDifferences] {
                    const bool read = ReadPngFile(path, into.secondBytes);
                    into.secondHash = HashBytes(into.secondBytes.data(), into.secondBytes.size());
                    into.secondDecoded = false;
                    if (read && fromDifferences && oldDifferences.HasSecond(into.secondHash))
                        return;  // decoded only if its record does not serve
                    DecodePage(path, into.secondBytes, into.second);
                    into.secondDecoded = true;
                }),
                false, &into};
        };
        // One difference image and one set of mark rows serve every page.
        RgbImage diffBuffer;
        MarkScratch marks;
        // A pair's differing pixels, read or found, and its record's bytes.
        PixelDifferences differences;
        std::vector<unsigned char> record;
        PairLoad next;
        if (pages > 0)
            next = loadPair(0);
        std::future<bool> pendingSave;
        wxString pendingPath;
        std::array<wxString, 3> pendingGroup;
        PageRegions pendingRegions;
        std::vector<PageRegions> newRegions;
        // Waits for the previous page's difference image and lists the page.
        // False when it could not be written: listing a missing image would
        // make the project unopenable.
        auto finishPendingPage = [&]() {
            if (!pendingSave.valid())
                return true;
            const bool saved = WaitKeepingAlive(pendingSave, progress);
            // The task and its hold on the page's difference image are gone:
            // the next page paints into the same memory.
            pendingSave = {};
            if (!saved) {
                services.showError(CannotSaveMessage(pendingPath));
                return false;
            }
            for (const wxString& line : pendingGroup)
                newList.AddLine(line);
            newRegions.push_back(pendingRegions);
            return true;
        };

        for (size_t i = 0; i < pages; ++i) {
            if (!finishPendingPage()) {
                cancelled = true;
                break;
            }
            if (!progress.Update(int(i), wxString::Format("Page %zu of %zu", i + 1, pages))) {
                cancelled = true;
                break;
            }
            // As the comparison run: no page starts on an almost full disk,
            // and the project stays as it was.
            const long long freeBytes = services.freeDiskSpace(job.projectDir);
            if (freeBytes >= 0 && freeBytes < kMinimumFreeBytes) {
                services.showError(kDiskFullMessage);
                cancelled = true;
                break;
            }
            const wxString& oldDiffPath = oldLines[3 * i];
            const wxString& firstPath = oldLines[3 * i + 1];
            const wxString& secondPath = oldLines[3 * i + 2];
            PairLoad current = std::move(next);
            if (i + 1 < pages)
                next = loadPair(i + 1);
            if (current.keepDiff) {
                const wxString name = oldDiffPath.AfterLast(wxFILE_SEP_PATH);
                pendingPath = JoinPath(tmpDir, name);
                pendingGroup = {JoinPath(job.projectDir, name), firstPath, secondPath};
                // No red pixel, so no region, whatever the settings.
                PngHeader size;
                (void)ReadPngHeader(oldDiffPath, size);
                pendingRegions = PageRegions{};
                pendingRegions.diffName = name;
                pendingRegions.width = int(size.width);
                pendingRegions.height = int(size.height);
                pendingRegions.threshold = job.threshold;
                pendingRegions.reduceErrors = job.reduceErrors ? 1 : 0;
                pendingRegions.resolution = PngFileResolution(firstPath);
                pendingSave = StartTask([from = oldDiffPath, to = pendingPath] {
                    return CopyFileSafely(std::string(from.fn_str()), std::string(to.fn_str())) ==
                           0;
                });
                continue;
            }
            WaitKeepingAlive(current.first, progress);
            WaitKeepingAlive(current.second, progress);
            PageBuffers& loaded = *current.into;
            RgbImage& first = loaded.first;
            RgbImage& second = loaded.second;
            PagePairResult pair;
            // A pair whose differing pixels are on record for these very
            // page files is painted from its first page (decoded faded,
            // as every first page a record names is) and the record: the
            // pixels and results of comparing it again.
            RgbImage* paintedDiff = &diffBuffer;
            if (loaded.firstFaded &&
                oldDifferences.Read(loaded.firstHash, loaded.secondHash, loaded.faded.GetWidth(),
                                    loaded.faded.GetHeight(), differences, &record)) {
                pair = PaintRedPagePairFromDifferences(loaded.faded, differences, job.threshold,
                                                       job.reduceErrors,
                                                       MasksOfPage(masks, int(i) + 1));
                paintedDiff = &loaded.faded;
                (void)newDifferences.AddRaw(record);
                ++painted;
            } else {
                if (loaded.firstFaded)
                    DecodePage(firstPath, loaded.firstBytes, first);
                if (!loaded.secondDecoded)
                    DecodePage(secondPath, loaded.secondBytes, second);
                pair = ComparePagePair(diffBuffer, first, second, job.threshold, job.reduceErrors,
                                       services, progress, MasksOfPage(masks, int(i) + 1), marks,
                                       &differences);
                if (pair.started && pair.error.empty() && differences.complete) {
                    (void)newDifferences.Add(loaded.firstHash, loaded.secondHash, differences);
                    recordsAdded = true;
                }
            }
            if (!pair.started)
                services.logError(kThreadFailedMessage);
            else if (!pair.error.empty())
                services.showError(pair.error);
            if (!pair.started || !pair.error.empty()) {
                // The page keeps its earlier result.
                newList.AddLine(oldDiffPath);
                newList.AddLine(firstPath);
                newList.AddLine(secondPath);
                continue;
            }

            const wxString name = DiffImageName(pair.percent, firstPath, secondPath);
            pendingPath = JoinPath(tmpDir, name);
            pendingGroup = {JoinPath(job.projectDir, name), firstPath, secondPath};
            pendingRegions = pair.regions;
            pendingRegions.diffName = name;
            pendingSave = StartTask(
                [diff = *paintedDiff, path = pendingPath] { return SavePng(diff, path); });
        }
        if (!cancelled && !finishPendingPage())
            cancelled = true;
        // After a Cancel the images already started are let finish (they stay
        // in "tmp", unlisted) and the reads under way are waited for.
        if (pendingSave.valid())
            (void)WaitKeepingAlive(pendingSave, progress);
        if (next.first.valid())
            WaitKeepingAlive(next.first, progress);
        if (next.second.valid())
            WaitKeepingAlive(next.second, progress);
        if (cancelled)
            return false;

        // Completion, in an order that leaves a project that opens at any
        // moment: the new images go in beside the old ones, then the new
        // list replaces the old, then the old images nobody lists go.
        wxLogNull quiet;
        MovePngs(tmpDir, job.projectDir);
        // New masks go in just before the list made with them.
        if (job.masks && !WriteProjectMasks(job.projectDir, masks)) {
            services.showError(CannotSaveMessage(JoinPath(job.projectDir, kMasksFileName)));
            return false;
        }
        if (!newList.Write()) {
            services.showError(CannotSaveMessage(newList.Path(), newList.LastWriteError()));
            (void)::unlink(tmpListPath.fn_str());
            return false;
        }
        if (::rename(tmpListPath.fn_str(), JoinPath(job.projectDir, kProjectFileName).fn_str()) !=
            0) {
            services.showError(CannotSaveMessage(JoinPath(job.projectDir, kProjectFileName)));
            (void)::unlink(tmpListPath.fn_str());
            return false;
        }
        FollowRenamedImagesInWarnings(job.projectDir, oldLines, newList);
        if (pagesFromDifferences)
            *pagesFromDifferences = painted;
        // The records of the pages as they are now; the old file stays when
        // it already held all of them (a record holds for its page files
        // for good).
        if (recordsAdded)
            (void)newDifferences.Commit();
        // The record of the settings the list was made with; the regions
        // cache below keeps copies.
        ComparisonSettings after = before;
        after.threshold = job.threshold;
        after.reduceErrors = job.reduceErrors ? 1 : 0;
        if (job.minRegionPixels)
            after.minRegionPixels = std::max(0, *job.minRegionPixels);
        for (const PageRegions& page : newRegions) {
            if (page.resolution > 0) {
                after.resolution = page.resolution;
                break;
            }
        }
        if (const int err = owner.WriteSettings(after); err != 0)
            services.showError(CannotSaveMessage(owner.PathOf(kComparisonSettingsFileName), err));
        (void)WriteRegionsFile(job.projectDir, std::move(newRegions));
        KeepReviewMarksOfUnchangedPages(job.projectDir);
        // Old images are compared by file name: both are directly in the
        // project folder (IsOwnDifferenceImage resolves it), however the
        // old list spelled the folder.
        std::set<wxString> listed;
        for (size_t k = 0; k + 2 < newList.LineCount(); k += 3)
            listed.insert(newList.Line(k).AfterLast(wxFILE_SEP_PATH));
        for (size_t i = 0; i < pages; ++i) {
            const wxString& old = oldLines[3 * i];
            if (!listed.count(old.AfterLast(wxFILE_SEP_PATH)) &&
                IsOwnDifferenceImage(job.projectDir, old))
                (void)::unlink(old.fn_str());
        }
    }
    return true;
}
