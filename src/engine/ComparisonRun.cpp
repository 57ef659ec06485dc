#include "engine/ComparisonRun.h"

#include <cerrno>
#include "engine/PageImageFiles.h"
#include "engine/RunSupport.h"

#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "projects/DifferencesFile.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/RemoveFolder.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "settings/Services.h"

namespace {

// One page's images, owned by whichever thread works on them.
struct PageImages {
    RgbImage first, second, diff;
};

// The two page images of one pair, read side by side.
struct PairLoad {
    std::future<RgbImage> first, second;
    bool valid() const { return first.valid(); }
};

// The pixels in which a pair's pages differ, and the hashes of the two
// page PNGs they belong to (each written by the task that saves the PNG).
struct PairRecord {
    ContentHash firstHash, secondHash;
    PixelDifferences differences;
};

struct PageGroup {
    wxString diffPath, firstPng, secondPng;
    PageRegions regions;
    std::shared_ptr<PairRecord> record;
};

// A worker that runs one task to its end.
class TaskThread final : public WaitableThread {
public:
    explicit TaskThread(std::function<void()> run) : task(std::move(run)) {}

protected:
    ExitCode Entry() override
    {
        task();
        MarkFinished();
        return nullptr;
    }

private:
    std::function<void()> task;
};

// Removes a project whose page lists cannot be compared: its folder (only a
// ".cmp" folder) and its line in the project list.
void DropProject(const ComparisonJob& job)
{
    const wxString baseDir = job.baseDir.empty() ? AppSettings.baseDir : job.baseDir;
    if (wxFileName(job.projectDir).GetExt().IsSameAs("cmp", false) &&
        IsFolderDirectlyInside(baseDir, job.projectDir))
        (void)RemDirRF(job.projectDir);
    (void)RewriteProjectList(baseDir, job.projects ? *job.projects : ProjectMap, job.projectDir);
}

}  // namespace

// Appends lines to a project text file (created when missing). 0, or the
// errno of the failure (EIO when the file could not be read).
int AppendLines(const wxString& path, std::initializer_list<wxString> lines)
{
    wxLogNull quiet;  // the run says what failed, once, through its services
    TextFile file;
    if (file.LoadOrCreate(path) != TextFile::Status::Ok)
        return EIO;
    for (const wxString& line : lines)
        file.AddLine(line);
    return file.Write() ? 0 : file.LastWriteError();
}

// The message for a file of the run that could not be saved: a full disk
// is named as such (the system's reason, or the free space left).
wxString SaveFailedMessage(const wxString& path, int error, const ComparisonServices& services,
                           const wxString& projectDir)
{
    if (error == 0 && services.freeDiskSpace) {
        const long long freeBytes = services.freeDiskSpace(projectDir);
        if (freeBytes >= 0 && freeBytes < kMinimumFreeBytes)
            error = ENOSPC;
    }
    return CannotSaveMessage(path, error);
}

ComparisonServices WithDefaults(const ComparisonServices& given)
{
    ComparisonServices s = given;
    if (!s.freeDiskSpace)
        s.freeDiskSpace = [](const wxString& folder) {
            return AppServices().freeDiskSpace(folder);
        };
    if (!s.logError)
        s.logError = [](const wxString& message) { wxLogError("%s", message); };
    if (!s.showError)
        s.showError = s.logError;
    if (!s.runWorker)
        s.runWorker = RunWorker;
    return s;
}

PagePairResult ComparePagePair(RgbImage& diff, RgbImage& first, RgbImage& second, int threshold,
                               bool reduceErrors, const ComparisonServices& given,
                               ProgressReporter& progress, const std::vector<PageMask>& masks)
{
    const ComparisonServices services = WithDefaults(given);
    const int resolution = ImageResolution(first);  // before padding drops it
    diff = MakeBlackImage(ImageWidth(first), ImageHeight(first));
    CompareImagesThread worker(&diff, &first, &second, threshold, reduceErrors,
                               services.allocateMarks);
    if (!services.runWorker(worker, &progress).started)
        return {};
    CompareResult compared;
    compared.diffCount = worker.GetDiffCount();
    compared.warningText = worker.GetWarningText();
    compared.errorText = worker.GetErrorText();
    return FinishPagePair(compared, diff, first, resolution, threshold, reduceErrors, masks);
}

PagePairResult ComparePagePair(RgbImage& diff, RgbImage& first, RgbImage& second, int threshold,
                               bool reduceErrors, const ComparisonServices& given,
                               ProgressReporter& progress, const std::vector<PageMask>& masks,
                               MarkScratch& scratch, PixelDifferences* record)
{
    const ComparisonServices services = WithDefaults(given);
    if (record)
        *record = {};
    if (services.allocateMarks)
        return ComparePagePair(diff, first, second, threshold, reduceErrors, given, progress,
                               masks);
    PagePairResult result;
    TaskThread worker([&] {
        try {
            result = ComparePagePairInMemory(diff, first, second, false, threshold, reduceErrors,
                                             masks, scratch, record);
        } catch (const std::bad_alloc& e) {
            result = {};
            result.started = true;
            result.error = wxString::FromUTF8(e.what());
        }
    });
    if (!services.runWorker(worker, &progress).started)
        return {};
    return result;
}

PagePairResult ComparePagePairInMemory(RgbImage& diff, RgbImage& first, RgbImage& second,
                                       bool provedSame, int threshold, bool reduceErrors,
                                       const std::vector<PageMask>& masks, MarkScratch& scratch,
                                       PixelDifferences* record)
{
    const int resolution = ImageResolution(first);  // before padding drops it
    CompareResult compared;
    // Two identical pages give no red pixel and the faded first page for
    // any threshold of 0 or more, and with "Reduce errors" for any at all
    // (equal rows have equal runs); below 0 without it every pixel that is
    // not near-white counts, so such a pair is compared like any other.
    if (provedSame && ImageWidth(first) == ImageWidth(second) &&
        ImageHeight(first) == ImageHeight(second) && (threshold >= 0 || reduceErrors)) {
        if (!PaintUnchanged(diff, first))
            compared.errorText = std::bad_alloc().what();
        if (record) {
            // The two pages are the same: no pixel differs.
            record->pixels.clear();
            record->width = ImageWidth(first);
            record->height = ImageHeight(first);
            record->complete = compared.errorText.empty();
        }
    } else {
        compared = CompareImages(diff, first, second, threshold, reduceErrors, scratch, record);
    }
    return FinishPagePair(compared, diff, first, resolution, threshold, reduceErrors, masks);
}

PagePairResult PaintRedPagePairFromDifferences(RgbImage& faded, const PixelDifferences& differences,
                                               int threshold, bool reduceErrors,
                                               const std::vector<PageMask>& masks)
{
    const int resolution = ImageResolution(faded);
    // The grey each red pixel covers, for the masks: the listed pixels are
    // in increasing offset.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> greys;
    const std::size_t pixels = std::size_t(ImageWidth(faded)) * std::size_t(ImageHeight(faded));
    if (!masks.empty())
        for (const DifferingPixel& pixel : differences.pixels)
            if (pixel.offset < pixels && IsRedPixel(pixel, threshold, reduceErrors))
                greys.emplace_back(pixel.offset, faded.GetData()[std::size_t(pixel.offset) * 3]);
    CompareResult compared = PaintRedFromDifferences(faded, differences, threshold, reduceErrors);
    if (compared.errorText.empty() && !masks.empty())
        compared.diffCount -= ApplyMasks(
            faded,
            [&greys](std::size_t offset) {
                const auto it = std::lower_bound(greys.begin(), greys.end(),
                                                 std::pair{std::uint32_t(offset), std::uint8_t(0)});
                return it != greys.end() && it->first == offset ? it->second : std::uint8_t(255);
            },
            masks, resolution);
    // The masks are done: the first page's own pixels are not needed.
    return FinishPagePair(compared, faded, faded, resolution, threshold, reduceErrors, {});
}

PagePairResult FinishPagePair(const CompareResult& compared, RgbImage& diff, const RgbImage& first,
                              int resolution, int threshold, bool reduceErrors,
                              const std::vector<PageMask>& masks)
{
    PagePairResult result;
    result.started = true;
    result.diffCount = compared.diffCount;
    if (compared.errorText.empty())
        result.diffCount -= ApplyMasks(diff, first, masks, resolution);
    // The difference image records the resolution of its pages, so that a
    // script can place its pixels on the page.
    if (resolution > 0) {
        diff.resolution = {resolution, resolution, ResolutionUnit::Inches};
    }
    result.percent = DiffPercent(result.diffCount, (long long)ImageWidth(diff) * ImageHeight(diff));
    result.warning = compared.warningText;
    result.error = compared.errorText;
    if (result.error.empty()) {
        // Masks only take red away: rows without red before have none now;
        // no red pixel counted, none to look for.
        std::vector<std::uint8_t> none;
        const std::vector<std::uint8_t>* redRows = &compared.redRows;
        if (result.diffCount == 0) {
            none.assign(std::size_t(ImageHeight(diff)), 0);
            redRows = &none;
        }
        result.regions = FindPageRegions(diff, resolution, threshold, reduceErrors, redRows);
    }
    return result;
}

bool ComparePages(const ComparisonJob& job, ProgressReporter& progress,
                  const ComparisonServices& given)
{
    const ComparisonServices services = WithDefaults(given);
    const wxString projectFile = JoinPath(job.projectDir, kProjectFileName);
    const wxString warningsFile = JoinPath(job.projectDir, kWarningsFileName);
    {
        TextFile project;
        (void)project.LoadOrCreate(projectFile);
    }

    const size_t n = job.firstPageImages.size();
    if (n != job.secondPageImages.size() || n == 0) {
        services.showError(kConversionFailedMessage);
        runCancelled = true;
        DropProject(job);
        return runCancelled;
    }

    RunProgressScope open(progress, kComparingTitle, int(n));
    // Two cores: while page i is compared and its PNGs are written, the
    // two images of the next pair are read on two more threads. Every file, line and message
    // comes in the same order as one page after the other would give: a
    // page's group is added only once its PNGs are written, before the
    // next page starts.
    auto loadPair = [&job](size_t i) {
        return PairLoad{
            StartTask([path = job.firstPageImages[i]] { return LoadTiffImage(path); }),
            StartTask([path = job.secondPageImages[i]] { return LoadTiffImage(path); })};
    };
    PairLoad nextPair = loadPair(0);
    // One task per PNG of the previous page, each giving the path it could
    // not write, or nothing.
    std::vector<std::future<wxString>> pendingSaves;
    PageGroup pendingGroup;
    // The differing pixels of each pair, in pair order, for the recompare.
    DifferencesWriter differences(JoinPath(job.projectDir, kDifferencesFileName));
    MarkScratch marks;
    // Waits for the previous page's PNGs and lists the page. False, with the
    // run cancelled, when a file could not be written.
    auto finishPendingPage = [&]() {
        if (pendingSaves.empty())
            return true;
        wxString failed;
        for (std::future<wxString>& save : pendingSaves) {
            const wxString result = WaitKeepingAlive(save, progress);
            if (failed.empty())
                failed = result;
        }
        pendingSaves.clear();
        if (!failed.empty()) {
            services.showError(SaveFailedMessage(failed, 0, services, job.projectDir));
            runCancelled = true;
            return false;
        }
        if (const int err = AppendLines(projectFile, {pendingGroup.diffPath, pendingGroup.firstPng,
                                                      pendingGroup.secondPng});
            err != 0) {
            services.showError(SaveFailedMessage(projectFile, err, services, job.projectDir));
            runCancelled = true;
            return false;
        }
        (void)AppendPageRegions(job.projectDir, pendingGroup.diffPath, pendingGroup.regions);
        (void)differences.Add(pendingGroup.record->firstHash, pendingGroup.record->secondHash,
                              pendingGroup.record->differences);
        return true;
    };

    for (size_t i = 0; i < n && !runCancelled; ++i) {
        if (!finishPendingPage())
            break;
        if (!progress.Update(int(i), wxString::Format("File %zu of %zu", i + 1, n)))
            runCancelled = true;
        const long long freeBytes = services.freeDiskSpace(job.projectDir);
        if (freeBytes >= 0 && freeBytes < kMinimumFreeBytes) {
            services.showError(kDiskFullMessage);
            runCancelled = true;
        }
        if (runCancelled)
            break;

        const wxString& firstPath = job.firstPageImages[i];
        const wxString& secondPath = job.secondPageImages[i];
        auto page = std::make_unique<PageImages>();
        page->first = WaitKeepingAlive(nextPair.first, progress);
        page->second = WaitKeepingAlive(nextPair.second, progress);
        if (i + 1 < n)
            nextPair = loadPair(i + 1);
        auto record = std::make_shared<PairRecord>();
        const PagePairResult pair = ComparePagePair(
            page->diff, page->first, page->second, job.threshold, job.reduceErrors, services,
            progress, MasksOfPage(job.masks, int(i) + 1), marks, &record->differences);
        if (!pair.started) {
            // Without a worker there is no result: the page would be listed
            // with a black difference image.
            services.logError(kThreadFailedMessage);
            runCancelled = true;
            break;
        }
        const wxString& errorText = pair.error;
        const wxString& warningText = pair.warning;
        const wxString diffPath =
            JoinPath(job.projectDir, DiffImageName(pair.percent, firstPath, secondPath));

        if (i < job.pageWarnings.size() && !job.pageWarnings[i].empty())
            (void)AppendLines(warningsFile, {diffPath, job.pageWarnings[i]});
        if (!warningText.empty())
            (void)AppendLines(warningsFile, {diffPath, warningText});
        if (!errorText.empty()) {
            runCancelled = true;
            services.showError(errorText);
            break;
        }

        // A page is listed only when all its files are in place; a project
        // listing a missing file could not be opened at all.
        pendingGroup = {diffPath, ChangeExtension(firstPath, "png"),
                        ChangeExtension(secondPath, "png"), pair.regions, record};
        // The PNGs are written side by side; a page that is the same on
        // both sides is encoded once for both copies.
        const std::shared_ptr<PageImages> images(std::move(page));
        pendingSaves.push_back(StartTask([images, path = pendingGroup.diffPath]() {
            return SavePngCopies(images->diff, {path});
        }));
        if (SavesAsSamePng(images->first, images->second)) {
            pendingSaves.push_back(StartTask(
                [images, record, first = pendingGroup.firstPng, second = pendingGroup.secondPng]() {
                    const wxString failed =
                        SavePngCopies(images->first, {first, second}, &record->firstHash);
                    record->secondHash = record->firstHash;
                    return failed;
                }));
        } else {
            pendingSaves.push_back(StartTask([images, record, to = pendingGroup.firstPng]() {
                return SavePngCopies(images->first, {to}, &record->firstHash);
            }));
            pendingSaves.push_back(StartTask([images, record, to = pendingGroup.secondPng]() {
                return SavePngCopies(images->second, {to}, &record->secondHash);
            }));
        }
    }
    if (!runCancelled && finishPendingPage()) {
        // A cache: a project without it is recompared in full.
        (void)differences.Commit();
        if (!MarkProjectComplete(job.projectDir)) {
            // The project would stay marked as interrupted for good.
            services.showError(CannotSaveMessage(JoinPath(job.projectDir, kIncompleteMarkerName)));
            runCancelled = true;
        }
    }
    // Cancelled while the last page's files were being written: they are
    // let finish (the project is deleted anyway), but not listed.
    for (std::future<wxString>& save : pendingSaves)
        (void)WaitKeepingAlive(save, progress);
    if (nextPair.valid()) {
        (void)WaitKeepingAlive(nextPair.first, progress);
        (void)WaitKeepingAlive(nextPair.second, progress);
    }
    return runCancelled;
}
