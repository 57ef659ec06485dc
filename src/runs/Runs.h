// The run layer: making a new project (create, convert, list, compare,
// register, and discard again on failure or Cancel) and recomparing one.
// The edit dialog, the viewer, the command line, the benchmarks and the
// tests all call these; each front end only reads its inputs and presents
// the outcome.
#pragma once

#include <functional>
#include <vector>

#include <wx/string.h>

#include "conversion/Pagimo.h"
#include "engine/ComparisonRun.h"
#include "engine/RecompareRun.h"
#include "projects/ProjectFiles.h"

class ProgressReporter;

// How a run ended.
struct [[nodiscard]] RunOutcome {
    enum class Kind {
        Done,       // every step ran
        Cancelled,  // the user cancelled (or interrupted) it
        Failed,     // a step failed; `message` says why (already shown)
    };
    Kind kind = Kind::Done;
    wxString message;

    bool IsDone() const { return kind == Kind::Done; }
};

// What the runs need from their surroundings, passed in by the front end.
struct RunServices {
    // Shows a message of the run to the user (a message box, a line on
    // standard error). Empty: the toolkit's error log.
    std::function<void(const wxString& message)> showError;
    // Makes the conversion bridge. Empty: IPagimo::CreateInstance.
    PagimoFactory makeBridge;
    // Rendering threads per document; 0: chosen from the machine.
    int renderingThreads = 0;
    // The comparison's own services (free disk space, also for the
    // conversion; the worker runner; mark allocation); its showError is
    // taken from above.
    ComparisonServices comparison;
};

// The steps before a new project, shared by every front end: removes a
// stray "errors.txt" from the projects folder and checks the conversion
// resolution (CheckConversionResolution: kResolutionFine, kResolutionHigh
// or kResolutionError with `message` set). The front end asks or refuses.
int CheckBeforeNewProject(wxString& message);

struct NewProjectRequest {
    wxString name;              // as typed; the run settles it
    ProjectNamePrompt askName;  // confirms a name holding "Untitled"
    std::vector<wxString> firstFiles;
    std::vector<wxString> secondFiles;
    int threshold = 45;
    bool reduceErrors = true;
    // Align the two sets before comparing (AlignProjectPages): pages found
    // in one set only are compared with a blank page. Off: pages pair by
    // position.
    bool alignPages = false;
    // Copy the image of a second-set page that provably renders as its
    // first-set partner instead of rendering it (the "reusePages" setting).
    bool reusePages = true;
    // Regions with fewer red pixels than this, in pixels at 72 dpi scaled
    // with the resolution, do not make a page different; recorded in
    // "comparison.txt". 0: every region counts.
    int minRegionPixels = 0;
    // Masks kept in the project ("masks.txt") and applied to its pages.
    std::vector<PageMask> masks;
    // Where the masks came from and the line of each (see MasksRead): a
    // mask of a page beyond the project is refused with its line.
    wxString masksSource;
    std::vector<size_t> maskLines;
    // Recorded in "comparison.txt" as what the project was made from (see
    // ComparisonSettings::inputs); empty: not recorded.
    wxString inputs;
    wxString pageImageExt = ".tif";
    // Stop (and discard the project) when it cannot be added to the
    // project list; otherwise the run goes on with an unlisted project.
    bool requireListing = false;
};

// [[nodiscard]] is repeated: a derived type does not inherit it.
struct [[nodiscard]] NewProjectOutcome : RunOutcome {
    wxString name;                          // the settled name (empty when nothing was made)
    wxString folder;                        // its project folder
    std::vector<wxString> firstPageImages;  // the page images compared
    std::vector<wxString> secondPageImages;
    // Second-set pages whose image was copied from their partner's.
    int reusedPages = 0;
};

// Makes a new project in AppSettings.baseDir from `request`: settles the
// name and creates the folder (CreateProject: currentProjectName and
// currentProjectDir are set), converts both document lists, lists the page
// images and compares them, all shown through `progress`. On Cancel or
// failure the project's line and folder are removed again and runCancelled
// is set; on success the project is complete and listed.
NewProjectOutcome NewProjectRun(const NewProjectRequest& request, ProgressReporter& progress,
                                const RunServices& services);

// Recompares the project in `job.projectDir` (see RecompareProject).
// Done when the project was replaced; nothing in it changed otherwise.
RunOutcome RecompareRun(const RecompareJob& job, ProgressReporter& progress,
                        const RunServices& services);

// Removes a project that was not finished: its line in the project list of
// `baseDir`, and its folder when that is a ".cmp" folder directly inside
// `baseDir`.
void DiscardProject(const wxString& baseDir, const wxString& folder);
