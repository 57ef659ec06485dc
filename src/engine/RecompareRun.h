// The recompare run: every page of an existing project is compared again
// from its PNG page images with another threshold or "Reduce errors"
// setting, and the new difference images and "project.txt" replace the old
// ones. Core code: progress and Cancel come through a ProgressReporter,
// messages for the user through the services' callbacks.
#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>

#include "engine/ComparisonRun.h"

class ProgressReporter;

inline constexpr const char* kRecomparingTitle = "Comparing...";
inline constexpr const char* kRecompareFolder = "tmp";

struct RecompareJob {
    wxString projectDir;
    int threshold = 45;
    bool reduceErrors = true;
    // The minimum region size to record (pixels at 72 dpi; see
    // ComparisonSettings::minRegionPixels). Unset: the project keeps the
    // one it records.
    std::optional<int> minRegionPixels;
    // New masks for the project, which replace its "masks.txt" when the
    // run is done (none: the file is removed). Unset: the project's own
    // masks are used, and a "masks.txt" that cannot be used stops the run
    // before anything changes.
    std::optional<std::vector<PageMask>> masks;
    // Where the new masks came from, for the message that refuses a mask of
    // a page the project does not have (see MasksRead).
    wxString masksSource;
    std::vector<size_t> maskLines;
};

// The whole run. The project is opened through its owner (`Project`) in
// the projects folder of the settings and refused when it may not be
// written; it is locked against a delete (`ProjectLock`) while the run
// lasts. New masks with a page beyond the project are refused with their
// line. New difference images are made in the project's "tmp"
// folder and listed in "projectTMP.txt" (written only at the end, and
// never left behind by a refused run); `progress` shows
// "Page n of m" before each page and is currentProgress while the run
// lasts. A page whose worker fails or cannot be started keeps its earlier
// group and difference image. On Cancel, or when a new difference image
// cannot be saved, nothing in the project changes (images already made
// stay in "tmp"). Otherwise the new images are moved into the project
// folder first, then "project.txt" is replaced, and only then the old
// difference images no longer listed are deleted, so that the project
// opens whatever moment the run is interrupted. New masks are written just
// before "project.txt" is replaced (when they cannot be, the old list
// stays). Returns true when the project was replaced. Like the comparison run, it stops before a
// page when the project's disk is almost full ("Disk is almost full! Cancelling."), leaving the
// project as it was. A page pair whose differing pixels the project
// records ("differences.bin", for its very page files) is painted from
// its first page and the record instead of being compared again; with
// `pagesFromDifferences`, the number of such pairs is told there.
bool RecompareProject(const RecompareJob& job, ProgressReporter& progress,
                      const ComparisonServices& services = {}, int* pagesFromDifferences = nullptr);
