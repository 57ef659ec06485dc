// The step of a new project that aligns its two sets of page images before
// they are compared: pages found in one set only are paired with a blank
// page written into the other set's folder.
#pragma once

#include <functional>

#include <wx/string.h>

class ProgressReporter;
struct ComparisonJob;

inline constexpr const char* kAligningTitle = "Aligning pages...";

// Replaces the page image lists of `job` (as listed after the conversion)
// by the aligned pairs: reads every page image and aligns the two sets
// (AlignPages), and pairs the pages that moved elsewhere in the set with
// their old version (PairMovedPages: the warning "Page moved from N to M",
// recorded in "aligned.txt" too); a page with no counterpart is paired with a white page
// image of its own size and resolution, written as "Blank_<n>" into the
// other set's folder, recorded in "PdfPaths.txt" with an empty PDF path,
// and gets the warning "Page only in the first documents" or "Page only in
// the second documents" (job.pageWarnings). Marks the project as aligned.
// Lists of which one is empty are left alone (the comparison refuses them).
// `progress` shows "Page n of m" while the pages are read. Sets
// runCancelled, and returns it, on Cancel and when a file cannot be written
// (shown through `showError`).
bool AlignProjectPages(ComparisonJob& job, const wxString& imageExt, ProgressReporter& progress,
                       const std::function<void(const wxString& message)>& showError);
