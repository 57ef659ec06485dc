#include "conversion/ConversionRun.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "settings/ProgressScope.h"
#include "settings/Services.h"
#include "projects/FileLists.h"

namespace {

// Rename, or copy and delete when the rename fails (another file system).
// False when the file did not reach its place.
bool MoveReplacing(const wxString& from, const wxString& to)
{
    if (wxRenameFile(from, to, true))
        return true;
    if (!wxCopyFile(from, to, true))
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
                ProgressReporter& progress)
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
        wxString source = full;
        const bool useCopy = full.Contains("[") || full.Contains(",");
        if (useCopy) {
            source = JoinPath(job.projectDir, kTemporaryPdfName);
            if (!IsRegularFile(full) || !wxCopyFile(full, source, true)) {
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
        const bool converted = bridge->ConvertToTiff(source, target);
        if (useCopy)
            wxRemoveFile(source);
        if (cancelledInside) {
            runCancelled = true;
            return;
        }
        if (!converted) {
            FailRun(job, ConversionFailedMessage(full, bridge->LastError()));
            return;
        }

        const std::vector<wxString> pages = ListPageImagesIn(workFolder, job.pageImageExt);
        if (pages.empty()) {
            FailRun(job, ConversionFailedMessage(full, "No page images were made"));
            return;
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            const wxString dest =
                outputFolder +
                PageImageName(static_cast<int>(m), static_cast<int>(i) + 1, job.pageImageExt);
            if (!MoveReplacing(pages[i], dest)) {
                FailRun(job, CannotSaveMessage(dest));
                return;
            }
            pdfPaths.AddLine(full);
            pdfPaths.AddLine(ChangeExtension(dest, "png"));
        }
    }
}

bool ConvertProject(const ConversionJob& job, ProgressReporter& progress)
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
    ConvertSet(job, job.firstFiles, JoinPath(job.projectDir, kFirstSetFolder) + sep, fileCounter,
               total, pdfPaths, progress);
    ConvertSet(job, job.secondFiles, JoinPath(job.projectDir, kSecondSetFolder) + sep, fileCounter,
               total, pdfPaths, progress);

    // project.txt and warnings.txt are only rewritten unchanged (or created
    // empty); PdfPaths.txt has gained its lines. A list that cannot be
    // written would lose the documents of the pages.
    for (TextFile* file : {&warnings, &project, &pdfPaths}) {
        if (!file->Write() && !runCancelled)
            FailRun(job, CannotSaveMessage(file->Path()));
    }
    return runCancelled;
}
