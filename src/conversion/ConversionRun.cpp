#include "conversion/ConversionRun.h"

#include <optional>
#include <algorithm>
#include <map>

#include <wx/filefn.h>
#include <wx/log.h>

#include "files/SafeWrite.h"
#include "projects/FileLists.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "settings/ProgressScope.h"
#include "settings/Services.h"

namespace {

// Rename, or copy and delete when the rename fails (another file system).
// False when the file did not reach its place.
bool MoveReplacing(const wxString& from, const wxString& to)
{
    if (wxRenameFile(from, to, true))
        return true;
    if (CopyFileSafely(std::string(from.fn_str()), std::string(to.fn_str())) != 0)
        return false;
    wxRemoveFile(from);
    return true;
}

// Ends the run as a failure: shown once, then the run counts as cancelled,
// so the project is dropped.
void FailRun(const ConversionJob& job, const wxString& message)
{
    runCancelled = true;
    // On a full disk the cause of any failure is the disk.
    const long long freeBytes = job.freeDiskSpace ? job.freeDiskSpace(job.projectDir)
                                                  : AppServices().freeDiskSpace(job.projectDir);
    const wxString shown =
        freeBytes >= 0 && freeBytes < kMinimumFreeBytes ? wxString(kDiskFullMessage) : message;
    if (job.showError)
        job.showError(shown);
    else
        wxLogError("%s", shown);
}

}  // namespace

wxString ConversionFailedMessage(const wxString& pdfPath, const wxString& reason)
{
    wxString message = "Error reading file - " + pdfPath;
    if (!reason.empty())
        message += "\n" + reason;
    return message;
}

void ConvertSet(const ConversionJob& job, const std::vector<wxString>& files,
                const wxString& outputFolder, int& fileCounter, int total, TextFile& pdfPaths,
                ProgressReporter& progress, SetPages* pages)
{
    const wxString workFolder = outputFolder + kWorkFolder;
    // The toolkit's own messages (a failed copy or rename) would pop up as
    // stray boxes; a failure is shown once, in the run's words.
    wxLogNull quiet;
    for (size_t m = 0; m < files.size() && !runCancelled; ++m) {
        const wxString& full = files[m];
        if (full.find_first_of("\r\n") != wxString::npos) {
            // One line per path in "PdfPaths.txt": a line break would shift
            // every later pair.
            FailRun(job, LineBreakInPathMessage(full));
            return;
        }
        // Pages of the second set that provably render as their partner of
        // the first set are copied from its image. The document's stamp
        // before (taken before any copy of it is made) and after the
        // conversion tells whether it was the version compared; with reuse
        // on it holds a hash of the bytes, which the proof checks against
        // the bytes it reads.
        const auto stampNow = [&job](const wxString& path) {
            return job.reuseSamePages ? StampWithContentOf(path) : StampOf(path);
        };
        const FileStamp stampBefore = stampNow(full);
        wxString source = full;
        const bool useCopy = full.Contains("[") || full.Contains(",");
        if (useCopy) {
            source = JoinPath(job.projectDir, kTemporaryPdfName);
            if (!IsRegularFile(full) ||
                CopyFileSafely(std::string(full.fn_str()), std::string(source.fn_str())) != 0) {
                FailRun(job, ConversionFailedMessage(full, "It cannot be copied to " + source));
                return;
            }
        }
        PagimoPtr bridge(job.makeBridge ? job.makeBridge() : IPagimo::CreateInstance());
        bridge->SetRenderingThreads(job.renderingThreads);
        const wxString target = JoinPath(workFolder, kWorkFolder + job.pageImageExt);

        if (!progress.Update(fileCounter,
                             wxString::Format("File %d of %d", fileCounter + 1, total))) {
            runCancelled = true;
            return;
        }
        ++fileCounter;

        // A long document keeps the progress display painted; Cancel during
        // it drops the document's pages and ends the run.
        bool cancelledInside = false;
        bridge->SetPageHook([&progress, &cancelledInside] {
            if (progress.KeepAlive())
                return true;
            cancelledInside = true;
            return false;
        });
        const size_t pairStart = pages ? pages->rendered.size() : 0;
        if (pages && pages->partners && pages->finder) {
            bridge->SetPageSource([&](int pageCount) {
                std::vector<wxString> copies(size_t(std::max(pageCount, 0)));
                for (size_t k = 0; k < copies.size(); ++k) {
                    const size_t pair = pairStart + k;
                    if (pair >= pages->partners->size())
                        break;
                    const RenderedPage& partner = (*pages->partners)[pair];
                    if (pages->finder->Same(partner, full, int(k), pageCount, stampBefore))
                        copies[k] = partner.image;
                }
                // The proof read the partners' documents as it went: each
                // must still be the version that was rendered.
                std::map<wxString, bool> unchanged;
                for (size_t k = 0; k < copies.size(); ++k) {
                    if (copies[k].empty())
                        continue;
                    const RenderedPage& partner = (*pages->partners)[pairStart + k];
                    auto [it, added] = unchanged.try_emplace(partner.pdf, false);
                    if (added)
                        it->second = stampNow(partner.pdf) == partner.stamp;
                    if (!it->second)
                        copies[k].clear();
                }
                return copies;
            });
        }
        const bool converted = bridge->ConvertToTiff(source, target);
        // The pages really copied (a copy that failed was rendered).
        const int copied = bridge->PagesCopied();
        if (useCopy)
            wxRemoveFile(source);
        const FileStamp stampAfter = stampNow(full);
        if (cancelledInside) {
            runCancelled = true;
            return;
        }
        if (!converted) {
            FailRun(job, ConversionFailedMessage(full, bridge->LastError()));
            return;
        }

        if (copied > 0 && !(stampAfter == stampBefore)) {
            // Copied pages show the version compared, rendered ones the
            // version read later: the set would mix two documents.
            FailRun(job, ConversionFailedMessage(full, "The document changed while it was read"));
            return;
        }

        const std::vector<wxString> images = ListPageImagesIn(workFolder, job.pageImageExt);
        if (images.empty()) {
            FailRun(job, ConversionFailedMessage(full, "No page images were made"));
            return;
        }
        if (pages)
            pages->reused += copied;
        if (pages && pages->finder) {
            // What the proof read of this document, and of first-set
            // documents whose pages all came before this one's last pair,
            // is not needed again: pairs only move on.
            pages->finder->Forget(full);
            if (pages->partners) {
                const size_t end =
                    std::min(pages->partners->size(), pages->rendered.size() + images.size());
                const wxString lastPartner = end > 0 ? (*pages->partners)[end - 1].pdf : wxString();
                for (size_t k = pairStart; k < end; ++k)
                    if ((*pages->partners)[k].pdf != lastPartner)
                        pages->finder->Forget((*pages->partners)[k].pdf);
            }
        }
        const int renderedCount = int(images.size());
        for (size_t i = 0; i < images.size(); ++i) {
            const wxString dest =
                outputFolder +
                PageImageName(static_cast<int>(m), static_cast<int>(i) + 1, job.pageImageExt);
            if (!MoveReplacing(images[i], dest)) {
                FailRun(job, CannotSaveMessage(dest));
                return;
            }
            pdfPaths.AddLine(full);
            pdfPaths.AddLine(ChangeExtension(dest, "png"));
            if (pages) {
                // A document rewritten during its conversion proves nothing.
                const FileStamp seen = stampAfter == stampBefore ? stampBefore : FileStamp{};
                pages->rendered.push_back({full, int(i), renderedCount, seen, dest});
            }
        }
    }
}

bool ConvertProject(const ConversionJob& job, ProgressReporter& progress, ConversionTotals* totals)
{
    TextFile pdfPaths, project, warnings;
    (void)pdfPaths.LoadOrCreate(JoinPath(job.projectDir, kPdfPathsFileName));
    (void)project.LoadOrCreate(JoinPath(job.projectDir, kProjectFileName));
    (void)warnings.LoadOrCreate(JoinPath(job.projectDir, kWarningsFileName));

    const int total = static_cast<int>(job.firstFiles.size() + job.secondFiles.size());
    RunProgressScope open(progress, kConvertingTitle, total);

    runCancelled = false;
    int fileCounter = 0;
    const wxString sep = wxFILE_SEP_PATH;
    // The proof takes poppler's process-wide message routing while it
    // lives: only when pages may be reused.
    std::optional<SamePageFinder> finder;
    if (job.reuseSamePages)
        finder.emplace();
    SetPages firstPages, secondPages;
    ConvertSet(job, job.firstFiles, JoinPath(job.projectDir, kFirstSetFolder) + sep, fileCounter,
               total, pdfPaths, progress, &firstPages);
    if (job.reuseSamePages) {
        secondPages.partners = &firstPages.rendered;
        secondPages.finder = &*finder;
    }
    ConvertSet(job, job.secondFiles, JoinPath(job.projectDir, kSecondSetFolder) + sep, fileCounter,
               total, pdfPaths, progress, &secondPages);

    // project.txt and warnings.txt are only rewritten unchanged (or created
    // empty); PdfPaths.txt has gained its lines. A list that cannot be
    // written would lose the documents of the pages.
    for (TextFile* file : {&warnings, &project, &pdfPaths}) {
        if (!file->Write() && !runCancelled)
            FailRun(job, CannotSaveMessage(file->Path()));
    }
    if (totals)
        totals->reusedPages = secondPages.reused;
    return runCancelled;
}
