#include "runs/RenderAndCompare.h"

#include <algorithm>
#include <malloc.h>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "conversion/PageRaster.h"
#include "engine/PageImageFiles.h"
#include "engine/RunSupport.h"
#include "files/SafeWrite.h"
#include "projects/DifferencesFile.h"
#include "projects/FileLists.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "settings/ProgressScope.h"
#include "settings/RendererSettings.h"
#include "settings/Services.h"

namespace {

// Everything one pair's thread hands to the listing thread.
struct PairDone {
    bool ready = false;
    bool copied = false;  // the second page image is a copy of the first's
    wxString failure;     // shown once; the run ends
    PagePairResult result;
    wxString diffPath;
    // The pixels in which the pages differ, for the recompare, and the
    // hashes of the two page PNGs they belong to.
    PixelDifferences differences;
    ContentHash firstHash, secondHash;
};

// What one thread holds: the pair's two pages (the rasteriser's bitmaps,
// taken without a copy) and the difference image and mark rows it keeps
// from pair to pair.
struct ThreadBuffers {
    RgbImage first, second, diff;
    MarkScratch marks;
};

// The documents one thread has open, one per list at a time (pairs only
// move on, so a document is not opened twice).
class OpenDocuments {
public:
    DocumentRenderer* Get(int set, const wxString& path)
    {
        Slot& slot = slots[set];
        // poppler keeps what it parsed of a document while it is open:
        // opened again every so many pages, a long document costs no more
        // memory than a short one.
        if (slot.renderer && ++slot.uses > kPagesPerOpening)
            slot.renderer.reset();
        if (!slot.renderer || slot.path != path) {
            slot.uses = 0;
            slot.renderer.reset();  // one document per list at a time
            slot.path = path;
            slot.renderer = std::make_unique<DocumentRenderer>(path);
        }
        return slot.renderer.get();
    }

private:
    static constexpr int kPagesPerOpening = 64;
    struct Slot {
        int uses = 0;
        wxString path;
        std::unique_ptr<DocumentRenderer> renderer;
    };
    Slot slots[2];
};

// What the pass shares between its threads.
struct Pass {
    Pass(const PairPlan& p, const ConversionJob& c, const ComparisonJob& j)
        : plan(p), conversion(c), comparison(j)
    {
    }
    const PairPlan& plan;
    const ConversionJob& conversion;
    const ComparisonJob& comparison;
    int dpi = 0;
    std::vector<char> proved;  // per pair: the proof accepted it
    std::atomic<size_t> nextPair{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<PairDone> done;  // guarded by `mutex`
    int running = 0;             // threads still working, guarded by `mutex`
};

// Renders page `page` of the plan's list `set` into `image` and writes its
// TIFF from the same pixels. An empty text, or the message of the failure.
wxString RenderAndWrite(Pass& pass, OpenDocuments& open, int set, size_t pair, RgbImage& image)
{
    const PairPlan::Page& page =
        set == 0 ? pass.plan.firstPages[pair] : pass.plan.secondPages[pair];
    const wxString pdf = set == 0 ? pass.conversion.firstFiles[page.document]
                                  : pass.conversion.secondFiles[page.document];
    const wxString tiff =
        set == 0 ? pass.plan.firstPageImages[pair] : pass.plan.secondPageImages[pair];
    wxString error;
    DocumentRenderer* document = open.Get(set, pdf);
    bool ok = document->IsOk();
    if (!ok)
        error = document->Error();
    else if (document->PageCount() != page.pageCount) {
        error = "The document changed while it was read";
        ok = false;
    }
    ok = ok && document->Render(page.page, pass.dpi, image, error) &&
         WriteRgbTiff(tiff, RowsOf(image), pass.dpi, error);
    return ok ? wxString() : ConversionFailedMessage(pdf, pdf + ": " + error);
}

// One pair from both PDFs to its files: the two page TIFFs, the difference
// image and the PNG copies of both pages.
void MakePair(Pass& pass, OpenDocuments& open, ThreadBuffers& buffers, size_t i, PairDone& out)
{
    const ComparisonJob& job = pass.comparison;
    // Copies of the shared names: converting a name for the file system may
    // fill a cache inside it.
    const wxString firstTiff = pass.plan.firstPageImages[i];
    const wxString secondTiff = pass.plan.secondPageImages[i];
    // The pages of the pair before are let go: at most the two pages, the
    // difference image and one page being drawn are in memory per thread.
    buffers.second = RgbImage();
    out.failure = RenderAndWrite(pass, open, 0, i, buffers.first);
    if (!out.failure.empty() || pass.stop)
        return;
    // A page proved to render as its partner gets a copy of the partner's
    // image; a copy that fails is rendered.
    out.copied = pass.proved[i] && CopyFileSafely(std::string(firstTiff.fn_str()),
                                                  std::string(secondTiff.fn_str())) == 0;
    if (!out.copied) {
        out.failure = RenderAndWrite(pass, open, 1, i, buffers.second);
        if (!out.failure.empty() || pass.stop)
            return;
    }
    RgbImage& second = out.copied ? buffers.first : buffers.second;
    out.result = ComparePagePairInMemory(
        buffers.diff, buffers.first, second, out.copied, job.threshold, job.reduceErrors,
        MasksOfPage(job.masks, int(i) + 1), buffers.marks, &out.differences);
    if (!out.result.error.empty())
        return;
    out.diffPath =
        JoinPath(job.projectDir, DiffImageName(out.result.percent, firstTiff, secondTiff));
    const wxString firstPng = ChangeExtension(firstTiff, "png");
    const wxString secondPng = ChangeExtension(secondTiff, "png");
    wxString failed = SavePngCopies(buffers.diff, {out.diffPath});
    // A page that is the same on both sides is encoded once for both copies.
    if (failed.empty() && SavesAsSamePng(buffers.first, second)) {
        failed = SavePngCopies(buffers.first, {firstPng, secondPng}, &out.firstHash);
        out.secondHash = out.firstHash;
    } else if (failed.empty()) {
        failed = SavePngCopies(buffers.first, {firstPng}, &out.firstHash);
        if (failed.empty())
            failed = SavePngCopies(second, {secondPng}, &out.secondHash);
    }
    if (!failed.empty())
        out.failure = CannotSaveMessage(failed);
}

// One of the pass's threads: takes the next pair until none is left or the
// pass stops, and hands each over as soon as its files are written.
void PairThread(Pass& pass)
{
    OpenDocuments open;
    ThreadBuffers buffers;
    for (;;) {
        const size_t i = pass.nextPair++;
        if (i >= pass.done.size() || pass.stop)
            break;
        PairDone out;
        try {
            MakePair(pass, open, buffers, i, out);
        } catch (const std::bad_alloc&) {
            out.failure = "Out of memory while rendering";
        } catch (const std::exception& e) {
            out.failure = "The renderer failed: " + wxString::FromUTF8(e.what());
        }
        const bool failed = !out.failure.empty() || !out.result.error.empty();
        {
            std::lock_guard lock(pass.mutex);
            out.ready = true;
            pass.done[i] = std::move(out);
        }
        pass.changed.notify_all();
        if (failed)
            break;  // the run ends at this pair
    }
    {
        std::lock_guard lock(pass.mutex);
        --pass.running;
    }
    pass.changed.notify_all();
}

// The stamp the run compares before and after: with a hash of the bytes
// when pages may be copied.
FileStamp StampNow(const ConversionJob& job, const wxString& path)
{
    return job.reuseSamePages ? StampWithContentOf(path) : StampOf(path);
}

// Marks the pairs whose second page provably renders as its first: the
// proof of the conversion, run over every pair before any is rendered.
std::vector<char> ProveSamePages(const PairPlan& plan, const ConversionJob& job,
                                 const std::vector<FileStamp>& firstStamps,
                                 const std::vector<FileStamp>& secondStamps)
{
    const size_t n = plan.firstPages.size();
    std::vector<char> proved(n, 0);
    SamePageFinder finder;
    for (size_t i = 0; i < n; ++i) {
        const PairPlan::Page& a = plan.firstPages[i];
        const PairPlan::Page& b = plan.secondPages[i];
        const RenderedPage partner{job.firstFiles[a.document], a.page, a.pageCount,
                                   firstStamps[a.document], plan.firstPageImages[i]};
        proved[i] = partner.stamp.valid && finder.Same(partner, job.secondFiles[b.document], b.page,
                                                       b.pageCount, secondStamps[b.document]);
        // What was read of documents whose pages are all behind is not
        // needed again.
        if (i + 1 < n && plan.secondPages[i + 1].document != b.document)
            finder.Forget(job.secondFiles[b.document]);
        if (i + 1 < n && plan.firstPages[i + 1].document != a.document)
            finder.Forget(job.firstFiles[a.document]);
    }
    return proved;
}

// Ends the pass as a failure: on a full disk the cause of any failure is
// the disk.
void Fail(const ComparisonServices& services, const ComparisonJob& job, const wxString& message)
{
    const long long freeBytes = services.freeDiskSpace(job.projectDir);
    services.showError(freeBytes >= 0 && freeBytes < kMinimumFreeBytes ? wxString(kDiskFullMessage)
                                                                       : message);
    runCancelled = true;
}

}  // namespace

std::optional<PairPlan> PlanRenderAndCompare(const ConversionJob& conversion, int dpi)
{
    PairPlan plan;
    const wxString sep = wxFILE_SEP_PATH;
    for (int set = 0; set < 2; ++set) {
        const std::vector<wxString>& files =
            set == 0 ? conversion.firstFiles : conversion.secondFiles;
        const wxString folder =
            JoinPath(conversion.projectDir, set == 0 ? kFirstSetFolder : kSecondSetFolder) + sep;
        for (size_t m = 0; m < files.size(); ++m) {
            const wxString& pdf = files[m];
            if (pdf.find_first_of("\r\n") != wxString::npos || pdf.Contains("[") ||
                pdf.Contains(","))
                return std::nullopt;
            int count = 0;
            try {
                const DocumentRenderer document(pdf);
                count = document.PageCount();
            } catch (const std::bad_alloc&) {
                return std::nullopt;
            }
            if (count <= 0 || !FindPageTooLarge(pdf, dpi).empty())
                return std::nullopt;
            for (int p = 0; p < count; ++p) {
                (set == 0 ? plan.firstPages : plan.secondPages).push_back({m, p, count});
                (set == 0 ? plan.firstPageImages : plan.secondPageImages)
                    .push_back(folder + PageImageName(int(m), p + 1, conversion.pageImageExt));
            }
        }
    }
    if (plan.firstPages.empty() || plan.firstPages.size() != plan.secondPages.size())
        return std::nullopt;
    return plan;
}

bool RenderAndComparePages(const PairPlan& plan, const ConversionJob& conversion,
                           const ComparisonJob& comparison, ProgressReporter& progress,
                           const ComparisonServices& given, ConversionTotals* totals)
{
    const ComparisonServices services = WithDefaults(given);
    runCancelled = false;
    wxLogNull quiet;  // the run says what failed, once, through its services
    KeepPageBuffersWarm();
    const size_t n = plan.firstPages.size();
    Pass pass(plan, conversion, comparison);
    pass.dpi = CurrentRendererSettings().resolution;
    pass.done.resize(n);

    // The stamps of every document before anything of it is read; copied
    // pages are only kept when their documents still have them at the end.
    std::vector<FileStamp> firstStamps, secondStamps;
    {
        RunProgressScope open(progress, kConvertingTitle,
                              int(conversion.firstFiles.size() + conversion.secondFiles.size()));
        int counter = 0;
        const int total = int(conversion.firstFiles.size() + conversion.secondFiles.size());
        for (int set = 0; set < 2; ++set) {
            for (const wxString& pdf : set == 0 ? conversion.firstFiles : conversion.secondFiles) {
                if (!progress.Update(counter,
                                     wxString::Format("File %d of %d", counter + 1, total))) {
                    runCancelled = true;
                    return runCancelled;
                }
                ++counter;
                (set == 0 ? firstStamps : secondStamps).push_back(StampNow(conversion, pdf));
            }
        }
        // The lists of the conversion: every page's document, the folders,
        // and "project.txt" and "warnings.txt" created empty.
        const wxString sep = wxFILE_SEP_PATH;
        for (const char* set : {kFirstSetFolder, kSecondSetFolder}) {
            const wxString folder = JoinPath(conversion.projectDir, set);
            if (!wxDirExists(folder) &&
                !wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
                Fail(services, comparison, "Cannot create the folder " + folder);
                return runCancelled;
            }
        }
        TextFile pdfPaths, project, warnings;
        (void)pdfPaths.LoadOrCreate(JoinPath(conversion.projectDir, kPdfPathsFileName));
        (void)project.LoadOrCreate(JoinPath(conversion.projectDir, kProjectFileName));
        (void)warnings.LoadOrCreate(JoinPath(conversion.projectDir, kWarningsFileName));
        for (size_t i = 0; i < n; ++i) {
            pdfPaths.AddLine(conversion.firstFiles[plan.firstPages[i].document]);
            pdfPaths.AddLine(ChangeExtension(plan.firstPageImages[i], "png"));
        }
        for (size_t i = 0; i < n; ++i) {
            pdfPaths.AddLine(conversion.secondFiles[plan.secondPages[i].document]);
            pdfPaths.AddLine(ChangeExtension(plan.secondPageImages[i], "png"));
        }
        for (TextFile* file : {&warnings, &project, &pdfPaths}) {
            if (!file->Write()) {
                Fail(services, comparison, CannotSaveMessage(file->Path()));
                return runCancelled;
            }
        }
        pass.proved = conversion.reuseSamePages
                          ? ProveSamePages(plan, conversion, firstStamps, secondStamps)
                          : std::vector<char>(n, 0);
        // What the proof read of whole documents is given back before the
        // pages are drawn, so that it does not add to their peak.
        (void)malloc_trim(0);
    }

    RunProgressScope open(progress, kComparingTitle, int(n));
    const int threads = std::min<int>(ConversionThreads(conversion.renderingThreads), int(n));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        try {
            {
                std::lock_guard lock(pass.mutex);
                ++pass.running;
            }
            workers.emplace_back(PairThread, std::ref(pass));
        } catch (const std::system_error&) {
            std::lock_guard lock(pass.mutex);
            --pass.running;
            break;
        }
    }
    if (workers.empty()) {
        services.logError(kThreadFailedMessage);
        runCancelled = true;
        return runCancelled;
    }

    // The pairs are listed in order, each once all its files are in place,
    // as one page after the other would list them.
    const wxString projectFile = JoinPath(comparison.projectDir, kProjectFileName);
    const wxString warningsFile = JoinPath(comparison.projectDir, kWarningsFileName);
    int copied = 0;
    // The differing pixels of each pair, in pair order, for the recompare.
    DifferencesWriter differences(JoinPath(comparison.projectDir, kDifferencesFileName));
    for (size_t i = 0; i < n && !runCancelled; ++i) {
        if (!progress.Update(int(i), wxString::Format("File %zu of %zu", i + 1, n)))
            runCancelled = true;
        const long long freeBytes = services.freeDiskSpace(comparison.projectDir);
        if (freeBytes >= 0 && freeBytes < kMinimumFreeBytes) {
            services.showError(kDiskFullMessage);
            runCancelled = true;
        }
        if (runCancelled)
            break;
        PairDone pair;
        {
            // The display is kept alive (and Cancel looked at) at least once
            // per pair, and every few milliseconds while the pair is made.
            std::unique_lock lock(pass.mutex);
            for (;;) {
                lock.unlock();
                const bool goOn = progress.KeepAlive();
                lock.lock();
                if (!goOn) {
                    runCancelled = true;
                    break;
                }
                if (pass.done[i].ready || pass.running == 0)
                    break;
                pass.changed.wait_for(lock, std::chrono::milliseconds(15));
            }
            if (pass.done[i].ready)
                pair = std::move(pass.done[i]);
        }
        if (runCancelled)
            break;
        if (!pair.ready) {
            // Every thread ended before this pair: none could go on.
            services.logError(kThreadFailedMessage);
            runCancelled = true;
            break;
        }
        if (!pair.failure.empty()) {
            Fail(services, comparison, pair.failure);
            break;
        }
        if (!pair.result.warning.empty())
            (void)AppendLines(warningsFile, {pair.diffPath, pair.result.warning});
        if (!pair.result.error.empty()) {
            services.showError(pair.result.error);
            runCancelled = true;
            break;
        }
        copied += pair.copied ? 1 : 0;
        if (const int err = AppendLines(
                projectFile, {pair.diffPath, ChangeExtension(plan.firstPageImages[i], "png"),
                              ChangeExtension(plan.secondPageImages[i], "png")});
            err != 0) {
            services.showError(
                SaveFailedMessage(projectFile, err, services, comparison.projectDir));
            runCancelled = true;
            break;
        }
        (void)AppendPageRegions(comparison.projectDir, pair.diffPath, pair.result.regions);
        (void)differences.Add(pair.firstHash, pair.secondHash, pair.differences);
    }
    pass.stop = true;
    // The pairs under way are let finish (a cancelled project is deleted
    // anyway); the display stays alive meanwhile.
    {
        std::unique_lock lock(pass.mutex);
        while (pass.running > 0) {
            lock.unlock();
            (void)progress.KeepAlive();
            lock.lock();
            pass.changed.wait_for(lock, std::chrono::milliseconds(15));
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    if (runCancelled)
        return runCancelled;

    // Copied pages show the version the proof read; the documents must
    // still be that version, or the sets would mix two of them.
    if (copied > 0) {
        std::set<size_t> firstUsed, secondUsed;
        for (size_t i = 0; i < n; ++i)
            if (pass.proved[i]) {
                firstUsed.insert(plan.firstPages[i].document);
                secondUsed.insert(plan.secondPages[i].document);
            }
        for (int set = 0; set < 2; ++set) {
            const auto& files = set == 0 ? conversion.firstFiles : conversion.secondFiles;
            const auto& stamps = set == 0 ? firstStamps : secondStamps;
            for (size_t m : set == 0 ? firstUsed : secondUsed) {
                if (!(StampNow(conversion, files[m]) == stamps[m])) {
                    Fail(services, comparison,
                         ConversionFailedMessage(files[m],
                                                 "The document changed while it was read"));
                    return runCancelled;
                }
            }
        }
    }
    if (totals)
        totals->reusedPages = copied;
    // A cache: a project without it is recompared in full.
    (void)differences.Commit();
    if (!MarkProjectComplete(comparison.projectDir)) {
        // The project would stay marked as interrupted for good.
        services.showError(
            CannotSaveMessage(JoinPath(comparison.projectDir, kIncompleteMarkerName)));
        runCancelled = true;
    }
    return runCancelled;
}
