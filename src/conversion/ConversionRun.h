// The conversion run of a new project: every PDF of both document lists
// becomes one page image per page in the project's "1" or "2" folder, and
// "PdfPaths.txt" records the document of every page image. Core code: the
// progress display and Cancel come through a ProgressReporter.
#pragma once

#include <functional>
#include <vector>

#include <wx/string.h>

#include "conversion/Pagimo.h"
#include "conversion/SamePages.h"

class ProgressReporter;
class TextFile;

struct ConversionJob {
    std::vector<wxString> firstFiles;  // full PDF paths, in list order
    std::vector<wxString> secondFiles;
    wxString projectDir;  // the new project's folder
    wxString pageImageExt = ".tif";
    PagimoFactory makeBridge;  // empty: IPagimo::CreateInstance
    int renderingThreads = 0;  // per document; 0: chosen from the machine
    // Free bytes on the disk holding a folder, -1 when unknown; tells a full
    // disk from other failures. Empty: AppServices().freeDiskSpace.
    std::function<long long(const wxString& folder)> freeDiskSpace;
    // Copy, rather than render again, every page of the second set that
    // provably renders as its partner of the first set (SamePageFinder).
    bool reuseSamePages = true;
    // Shows why the run failed (a document that could not be converted, a
    // full disk, a file that could not be written). Empty: the error log.
    std::function<void(const wxString& message)> showError;
};

// The message for a document that could not be converted: "Error reading
// file - " and its path, then the bridge's own reason on a line of its own.
wxString ConversionFailedMessage(const wxString& pdfPath, const wxString& reason);

// Progress titles and messages.
inline constexpr const char* kConvertingTitle = "Converting pdf to tiff";
inline constexpr const char* kTemporaryPdfName = "tmp.pdf";

// What a run did besides writing the page images.
struct ConversionTotals {
    // Pages of the second set whose image was copied from their partner of
    // the first set (proved to render the same) instead of being rendered.
    int reusedPages = 0;
};

// The whole run: opens (or creates) "PdfPaths.txt", "project.txt" and
// "warnings.txt", shows `progress` with "File n of m" before each PDF,
// converts the first list into "1" and the second into "2", and writes the
// three files back. `progress` is currentProgress while the run lasts.
// Sets runCancelled, and returns it: true when the user cancelled (between
// PDFs, or during a long PDF, whose pages are then dropped), and when a
// document could not be converted or a file of the run could not be
// written. A failure is shown once through job.showError: "Disk is almost
// full! Cancelling." when the disk is full, otherwise a message naming the
// file and the cause. Pages are never dropped silently: the run never goes
// on with fewer pages than the documents have.
// `totals` (optional) receives what the run did.
bool ConvertProject(const ConversionJob& job, ProgressReporter& progress,
                    ConversionTotals* totals = nullptr);

// The pages one ConvertSet call has written, and what it may copy from.
struct SetPages {
    std::vector<RenderedPage> rendered;  // every page written, in pair order
    // The first set's pages, paired by position with this set's, and the
    // finder that proves a pair the same; null: render every page.
    const std::vector<RenderedPage>* partners = nullptr;
    SamePageFinder* finder = nullptr;
    int reused = 0;  // pages copied from a partner's image
};

// Converts one list into `outputFolder` (ending in the path separator):
// for entry m, the pages become m__Page_1 and so on, and two lines each go
// to `pdfPaths`. Stops at once when runCancelled is set, or sets it when
// `progress` reports Cancel or a document fails (shown through
// job.showError). `fileCounter` counts the PDFs started in both
// lists together, `total` is their number. `pages` (optional) gains every
// page written, and gives the partners a page may be copied from.
void ConvertSet(const ConversionJob& job, const std::vector<wxString>& files,
                const wxString& outputFolder, int& fileCounter, int total, TextFile& pdfPaths,
                ProgressReporter& progress, SetPages* pages = nullptr);
