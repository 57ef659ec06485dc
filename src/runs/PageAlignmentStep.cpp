/*
 * Brings two lists of page images to the same length, so that entry k of one belongs beside entry
 * k of the other. Each image is read once on worker threads and reduced to a fingerprint, and the
 * pairing is worked out from the fingerprints alone. Blank pages are written as gaps are met, the
 * two record files after the last pair, and the caller's job is replaced only when all of that
 * succeeded. Cancel and failures both travel through the shared runCancelled, so a true result
 * means the run must end.
 */
#include "runs/PageAlignmentStep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "conversion/PageRaster.h"
#include "engine/ComparisonRun.h"
#include "engine/PageAlignment.h"
#include "engine/PageImageFiles.h"
#include "projects/AlignedPages.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "settings/ProgressScope.h"
#include "settings/Services.h"

namespace {

struct PageRead {
    PageFingerprint print;
    int dpi = 0;  // the resolution the page image is tagged with; 0 when none
};

// Reads every page image on a few threads and takes its fingerprint, while
// this thread shows the progress. Empty when cancelled.
std::vector<PageRead> ReadPages(const std::vector<wxString>& paths, ProgressReporter& progress)
{
    const size_t total = paths.size();
    // Sized before any thread starts: each worker fills only the slots whose index it drew from
    // `next`, so the vector needs no lock.
    std::vector<PageRead> pages(total);
    std::atomic<size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    auto work = [&]() {
        while (!stop) {
            const size_t k = next++;
            if (k >= total)
                break;
            const RgbImage image = LoadTiffImage(paths[k]);
            // Taken for an image that failed to load too, so that slot k keeps standing for path
            // k.
            pages[k].print = FingerprintOf(image);
            if (image.IsOk() && image.resolution.x != 0)
                pages[k].dpi = image.resolution.x;
            // Counted only after the slot is filled, because the waiting loop ends on this number.
            ++done;
        }
    };
    // Asked before any thread exists, so returning here leaves nothing to join.
    if (!progress.Update(0, wxString::Format("Page 1 of %zu", total)))
        return {};
    KeepPageBuffersWarm();
    const unsigned threads = std::clamp(UsableCpuCount(), 1u, 4u);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads; this one reads the rest below
        }
    }
    bool cancelled = false;
    size_t shown = 0;
    while (!workers.empty() && done < total && !cancelled) {
        // With 10 pages, 3 done shows "Page 4 of 10"; at 10 done the cap keeps it from saying 11.
        // Without a newly finished page, the display is only kept alive.
        if (const size_t now = done; now != shown) {
            shown = now;
            cancelled = !progress.Update(
                int(now), wxString::Format("Page %zu of %zu", std::min(now + 1, total), total));
        } else {
            cancelled = !progress.KeepAlive();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A worker finishes the page in hand before it sees this. The joins must come before
    // returning, as the threads use this function's locals by reference.
    stop = cancelled;
    for (std::thread& worker : workers)
        worker.join();
    if (workers.empty())
        work();
    // The caller takes an empty result as Cancel; it never passes an empty list, so the two cannot
    // be confused.
    if (cancelled)
        pages.clear();
    return pages;
}

// A white page image of `print`'s size at `path`.
bool WriteBlankPage(const wxString& path, const PageRead& partner, wxString& error)
{
    // At least one pixel each way, for a partner whose fingerprint has no size.
    const int width = std::max(partner.print.width, 1);
    const int height = std::max(partner.print.height, 1);
    const std::vector<unsigned char> whiteRow(size_t(width) * 3, 255);
    // Every row is the same row: a stride of 0.
    const RgbRows rows{whiteRow.data(), width, height, 0};
    return WriteRgbTiff(path, rows, partner.dpi > 0 ? partner.dpi : 72, error);
}

}  // namespace

bool AlignProjectPages(ComparisonJob& job, const wxString& imageExt, ProgressReporter& progress,
                       const std::function<void(const wxString& message)>& showError)
{
    if (job.firstPageImages.empty() || job.secondPageImages.empty())
        return runCancelled;

    // One list for both sets: page j of the second set is entry firstCount + j, so with 3 first
    // pages, second page 1 is entry 4.
    std::vector<wxString> all = job.firstPageImages;
    all.insert(all.end(), job.secondPageImages.begin(), job.secondPageImages.end());
    std::vector<PageRead> pages;
    {
        RunProgressScope open(progress, kAligningTitle, int(all.size()));
        pages = ReadPages(all, progress);
    }
    if (pages.empty()) {
        runCancelled = true;
        return runCancelled;
    }
    const size_t firstCount = job.firstPageImages.size();
    std::vector<PageFingerprint> firstPrints, secondPrints;
    for (size_t k = 0; k < pages.size(); ++k)
        (k < firstCount ? firstPrints : secondPrints).push_back(pages[k].print);

    // A copy keeps the job's other settings, and an early return leaves the caller's lists as they
    // were.
    ComparisonJob aligned = job;
    aligned.firstPageImages.clear();
    aligned.secondPageImages.clear();
    aligned.pageWarnings.clear();
    TextFile pdfPaths;
    const wxString pdfPathsFile = JoinPath(job.projectDir, kPdfPathsFileName);
    if (pdfPaths.LoadOrCreate(pdfPathsFile) != TextFile::Status::Ok) {
        showError(CannotSaveMessage(pdfPathsFile));
        runCancelled = true;
        return runCancelled;
    }
    int blanks[2] = {0, 0};
    // The blank page standing in `folder` for `partner`; empty when it
    // could not be written (the run is then cancelled).
    auto blankFor = [&](int side, const PageRead& partner) -> wxString {
        const wxString folder =
            JoinPath(job.projectDir, side == 0 ? kFirstSetFolder : kSecondSetFolder);
        const wxString path = JoinPath(folder, BlankPageImageName(++blanks[side], imageExt));
        wxString error;
        if (!WriteBlankPage(path, partner, error)) {
            showError(error);
            runCancelled = true;
            return {};
        }
        // Two lines per image, the PDF and then the PNG name, in that order; the empty first line
        // marks a page without a PDF.
        pdfPaths.AddLine(wxString());
        pdfPaths.AddLine(ChangeExtension(path, "png"));
        return path;
    };
    std::vector<MovedPage> moved;
    // A negative index means no page on that side: steps (0,0), (1,-1), (2,1) put a blank second
    // in the second list.
    for (const AlignedPair& step :
         PairMovedPages(firstPrints, secondPrints, AlignPages(firstPrints, secondPrints))) {
        wxString first, second, warning;
        if (step.first >= 0 && step.second >= 0) {
            first = job.firstPageImages[size_t(step.first)];
            second = job.secondPageImages[size_t(step.second)];
            if (step.moved) {
                warning = MovedPageWarning(PageNumberOfImage(first), PageNumberOfImage(second));
                moved.push_back({FileStem(first), FileStem(second)});
            }
        } else if (step.first >= 0) {
            first = job.firstPageImages[size_t(step.first)];
            second = blankFor(1, pages[size_t(step.first)]);
            warning = kOnlyInFirstWarning;
        } else {
            first = blankFor(0, pages[firstCount + size_t(step.second)]);
            second = job.secondPageImages[size_t(step.second)];
            warning = kOnlyInSecondWarning;
        }
        // blankFor reports failure only through this flag and an empty path, which must not enter
        // the lists.
        if (runCancelled)
            return runCancelled;
        aligned.firstPageImages.push_back(first);
        aligned.secondPageImages.push_back(second);
        aligned.pageWarnings.push_back(warning);
    }
    if (!pdfPaths.Write()) {
        showError(CannotSaveMessage(pdfPathsFile));
        runCancelled = true;
        return runCancelled;
    }
    if (!MarkProjectAligned(job.projectDir, moved)) {
        showError(CannotSaveMessage(JoinPath(job.projectDir, kAlignedMarkerName)));
        runCancelled = true;
        return runCancelled;
    }
    job = std::move(aligned);
    return runCancelled;
}
