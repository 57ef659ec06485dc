// The comparison run of a new project: every page image pair of the two
// sets is compared by one worker at a time, and the project folder gets a
// difference image and PNG copies of both page images per page, one group
// of three lines per page in "project.txt" and the size warnings in
// "warnings.txt". Core code: progress and Cancel come through a
// ProgressReporter, messages for the user through a callback.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <wx/string.h>

#include "engine/CompareImagesThread.h"
#include "engine/PageCompare.h"
#include "engine/PageMasks.h"
#include "projects/RegionsFile.h"
#include "settings/Services.h"

class ProgressReporter;

inline constexpr const char* kComparingTitle = "Comparing images...";
inline constexpr const char* kConversionFailedMessage =
    "There was an error converting some pdf to tiff!";
inline constexpr const char* kThreadFailedMessage = "Cant create thread!";

struct ComparisonJob {
    std::vector<wxString> firstPageImages;   // full paths, in page order
    std::vector<wxString> secondPageImages;  // the same length, paired by position
    wxString projectDir;                     // the new project's folder
    int threshold = 45;
    bool reduceErrors = true;
    // A warning of the run for page pair i, recorded in "warnings.txt" like
    // the worker's; empty or missing: none.
    std::vector<wxString> pageWarnings;
    // Masks of the project (MasksOfPage picks each page's); red pixels
    // under them are not painted or counted.
    std::vector<PageMask> masks;
    // The projects folder and the project map, for dropping the project's
    // line when the page lists are unusable. Empty / null: AppSettings.baseDir
    // and ProjectMap.
    wxString baseDir;
    std::map<wxString, wxString>* projects = nullptr;
};

// What the run needs from its surroundings. Every member may be left empty
// for its real default.
struct ComparisonServices {
    // Free bytes on the disk holding the folder; -1 when unknown. Default:
    // AppServices().freeDiskSpace.
    std::function<long long(const wxString& folder)> freeDiskSpace;
    // Shows an error to the user (the dialogs use a message box captioned
    // "Error"). Default: the toolkit's error log.
    std::function<void(const wxString& message)> showError;
    // Reports an error through the toolkit's error log. Default: wxLogError.
    std::function<void(const wxString& message)> logError;
    // Runs one worker to its end. Default: RunWorker.
    std::function<WorkerRun(WaitableThread& worker, ProgressReporter* progress)> runWorker;
    // Provides the workers' mark arrays. Default: the heap.
    MarkAllocator allocateMarks;
};

// One page pair compared by one worker: what the comparison and recompare
// runs both need of a page.
struct PagePairResult {
    bool started = false;  // false: no worker could be started (nothing else is set)
    int diffCount = 0;     // red pixels
    double percent = 0;    // share of red pixels in the difference image
    wxString warning;      // the worker's warning ("Files are not the same size!")
    wxString error;        // the worker's error (out of memory)
    PageRegions regions;   // changed regions of the difference image (name and file size unset)
};

// Makes `diff` a black image of the first image's size and compares the
// pair into it on one worker, keeping `progress` alive meanwhile, then
// takes the red out of the page's `masks` (placed at the first image's
// resolution) and groups the red pixels left into changed regions. The
// percentage keeps the whole image as its denominator. The images belong
// to the worker until it returns.
PagePairResult ComparePagePair(RgbImage& diff, RgbImage& first, RgbImage& second, int threshold,
                               bool reduceErrors, const ComparisonServices& services,
                               ProgressReporter& progress, const std::vector<PageMask>& masks = {});

// The same with the mark rows of `scratch` and the memory of `diff` kept
// from pair to pair (a run that compares page after page passes the same
// ones): ComparePagePairInMemory on one worker. A caller that provides its
// own mark arrays (services.allocateMarks) gets ComparePagePair.
PagePairResult ComparePagePair(RgbImage& diff, RgbImage& first, RgbImage& second, int threshold,
                               bool reduceErrors, const ComparisonServices& services,
                               ProgressReporter& progress, const std::vector<PageMask>& masks,
                               MarkScratch& scratch, PixelDifferences* record = nullptr);

// The per-pair step on the calling thread, for pages already in memory (a
// new project compares each pair as soon as both pages are rendered):
// compares `first` with `second` into `diff` with the buffers of the caller
// (`diff` and `scratch` are reused from pair to pair), then finishes the
// pair as ComparePagePair does. With `provedSame` (the second page image is
// a copy of the first's) the result is known and painted without comparing
// where it cannot differ from a comparison's: no red pixel, the faded first
// page. The same results and pixels as ComparePagePair. With `record`, it
// also receives the pixels in which the two pages differ (CompareImages).
PagePairResult ComparePagePairInMemory(RgbImage& diff, RgbImage& first, RgbImage& second,
                                       bool provedSame, int threshold, bool reduceErrors,
                                       const std::vector<PageMask>& masks, MarkScratch& scratch,
                                       PixelDifferences* record = nullptr);

// The per-pair step of a recompare that has the pair's differing pixels
// on record (taken from these very page files), for a threshold of 0 or
// more: `faded` holds the faded first page (decoded so); the red is
// painted into it (PaintRedFromDifferences), taken out again under the
// page's `masks` with the grey it covered, and the pair finished as
// ComparePagePair finishes it, with the results and pixels of comparing
// the two pages again.
PagePairResult PaintRedPagePairFromDifferences(RgbImage& faded, const PixelDifferences& differences,
                                               int threshold, bool reduceErrors,
                                               const std::vector<PageMask>& masks);

// What every compared pair ends with, whoever compared it: the red under
// the page's `masks` is taken out (placed at `resolution`, the first
// page's), the difference image records the resolution, the percentage of
// red pixels over the whole image, and the red pixels left grouped into
// changed regions. `first` is the first page as compared (padded when the
// sizes differed).
PagePairResult FinishPagePair(const CompareResult& compared, RgbImage& diff, const RgbImage& first,
                              int resolution, int threshold, bool reduceErrors,
                              const std::vector<PageMask>& masks);

// The whole run over `job`. Opens `progress` (held in currentProgress while
// the run lasts) with "File n of m" before each page and closes it on every
// way out. Sets runCancelled, and returns it, when the page lists are
// uneven or empty (the project folder and its list line are then removed),
// when the user cancels, when the disk is almost full, when a worker fails
// or cannot be started, and when a page's images or its lines cannot be
// written; a page is listed in "project.txt" only once all its files are
// in place.
bool ComparePages(const ComparisonJob& job, ProgressReporter& progress,
                  const ComparisonServices& services = {});
