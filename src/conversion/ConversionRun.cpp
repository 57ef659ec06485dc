#include "conversion/ConversionRun.h"

#include <wx/filefn.h>

#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "settings/ProgressScope.h"
#include "projects/FileLists.h"

namespace {

// Rename, or copy and delete when the rename fails (another file system).
void MoveReplacing(const wxString& from, const wxString& to)
{
    if (wxRenameFile(from, to, true))
        return;
    if (wxCopyFile(from, to, true))
        wxRemoveFile(from);
}

} // namespace

void ConvertSet(const ConversionJob& job, const std::vector<wxString>& files,
                const wxString& outputFolder, int& fileCounter, int total, TextFile& pdfPaths,
                ProgressReporter& progress)
{
    const wxString workFolder = outputFolder + kWorkFolder;
    for (size_t m = 0; m < files.size() && !runCancelled; ++m) {
        const wxString& full = files[m];
        wxString source = full;
        const bool useCopy = full.Contains("[") || full.Contains(",");
        if (useCopy) {
            source = JoinPath(job.projectDir, kTemporaryPdfName);
            wxCopyFile(full, source, true);
        }
        PagimoPtr bridge(job.makeBridge ? job.makeBridge() : IPagimo::CreateInstance());
        const wxString target = JoinPath(workFolder, kWorkFolder + job.pageImageExt);

        if (!progress.Update(fileCounter, wxString::Format("File %d of %d", fileCounter + 1, total))) {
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
        (void)bridge->ConvertToTiff(source, target);
        if (cancelledInside) {
            runCancelled = true;
            return;
        }

        const std::vector<wxString> pages = ListPageImagesIn(workFolder, job.pageImageExt);
        for (size_t i = 0; i < pages.size(); ++i) {
            const wxString dest = outputFolder + PageImageName(static_cast<int>(m),
                                                               static_cast<int>(i) + 1,
                                                               job.pageImageExt);
            MoveReplacing(pages[i], dest);
            pdfPaths.AddLine(full);
            pdfPaths.AddLine(ChangeExtension(dest, "png"));
        }
        if (useCopy)
            wxRemoveFile(source);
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
    ConvertSet(job, job.secondFiles, JoinPath(job.projectDir, kSecondSetFolder) + sep,
               fileCounter, total, pdfPaths, progress);

    // project.txt and warnings.txt are only rewritten unchanged (or created
    // empty); PdfPaths.txt has gained its lines.
    (void)warnings.Write();
    (void)project.Write();
    (void)pdfPaths.Write();
    return runCancelled;
}
