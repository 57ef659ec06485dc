// The conversion and comparison of a new project in one pass: each page
// pair is rendered, written and compared from memory by one of two
// threads, so the page images are never read back, both cores work from
// the first pair to the last, and a pair the same-page proof accepted is
// not compared at all. The project's files are those the step-by-step run
// (ConvertProject, then ComparePages) writes, byte for byte.
#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>

#include "conversion/ConversionRun.h"
#include "engine/ComparisonRun.h"

class ProgressReporter;

// The pages of both document lists, as the pass will render them.
struct PairPlan {
    std::vector<wxString> firstPageImages;  // the page TIFFs, in pair order
    std::vector<wxString> secondPageImages;
    struct Page {
        size_t document = 0;  // index in its list
        int page = 0;         // from 0
        int pageCount = 0;    // of its document
    };
    std::vector<Page> firstPages, secondPages;
};

// The plan for `conversion` at `dpi`, or nothing when the pass does not
// take these documents and the run goes step by step instead (which also
// says what is wrong): a document that cannot be opened or has a page too
// large, a path that needs a copy or holds a line break, page counts of
// the two lists that differ.
std::optional<PairPlan> PlanRenderAndCompare(const ConversionJob& conversion, int dpi);

// The whole pass over `plan`: writes "PdfPaths.txt", "project.txt" and
// "warnings.txt" as the conversion does, proves pages the same when
// `conversion.reuseSamePages`, then renders and compares every pair on
// ConversionThreads(conversion.renderingThreads) threads while this thread
// lists each pair in order (one group of three lines in "project.txt", its
// regions in "regions.txt"), keeps `progress` alive and watches Cancel and
// the free disk space, and finally marks the project complete. Sets
// runCancelled, and returns it, when the user cancels or anything fails
// (shown once through the services). `totals` receives the pages copied.
bool RenderAndComparePages(const PairPlan& plan, const ConversionJob& conversion,
                           const ComparisonJob& comparison, ProgressReporter& progress,
                           const ComparisonServices& services, ConversionTotals* totals = nullptr);
