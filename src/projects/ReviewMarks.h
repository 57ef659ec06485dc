// "reviewed.txt": the pages the user marked as reviewed, each with what the
// page looked like when it was marked, so that a recompare can tell whether
// the page still shows what was reviewed.
//
// One line per marked page, in UTF-8 (plain ASCII in fact), ending in CR LF:
//
//   PAIR RED COUNT [X Y W H PIXELS]...
//
// PAIR is the page's pair number over the whole project: the position of
// its group of three lines in "project.txt", from 1. RED is the page's
// number of red pixels, COUNT its changed regions, each as five numbers as
// in "regions.txt" (largest first); RED is the sum of the regions' PIXELS.
// Numbers are separated by single blanks. A line that does not read exactly
// so is ignored (its page counts as not marked); a later line for the same
// PAIR replaces an earlier one. A missing file means no page is marked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "engine/ChangedRegions.h"

inline constexpr const char* kReviewMarksFileName = "reviewed.txt";

// What a page looked like when it was marked.
struct ReviewMark {
    long long redPixels = 0;
    std::vector<ChangedRegion> regions;  // largest first
    bool operator==(const ReviewMark&) const = default;
};

// The mark of a page with these regions (the red count is their sum).
ReviewMark ReviewMarkOf(const std::vector<ChangedRegion>& regions);

// Marks by pair number (from 1).
using ReviewMarks = std::map<int, ReviewMark>;

// The line for the mark of pair `pair` (without its end).
std::string FormatReviewMarkLine(int pair, const ReviewMark& mark);
// Reads one line; false, leaving the outputs unspecified, when it does not
// follow the format or its numbers cannot be (a red count that is not the
// regions' sum, a region with more pixels than its box holds).
bool ParseReviewMarkLine(const std::string& line, int& pair, ReviewMark& mark);

// Every valid line of the project's marks file. Empty when the file is
// missing, not a regular file or unreasonably large; a damaged line (even
// one that is not UTF-8) costs only its own mark.
ReviewMarks ReadReviewMarks(const wxString& projectDir);

// Marks pair `pair` with `mark`, or clears its mark when `mark` is empty,
// in one read-modify-write of the marks file under a lock on the project
// folder: a viewer and a command-line recompare working on one project
// never lose each other's changes. The other marks stay as the file has
// them (damaged lines are dropped). False, file untouched, when the lock
// cannot be had or the file cannot be written.
[[nodiscard]] bool SetReviewMark(const wxString& projectDir, int pair,
                                 const std::optional<ReviewMark>& mark);

// After a recompare has written its new "project.txt" and "regions.txt":
// keeps the mark of every page whose red count and regions are still the
// ones it was marked with, and clears the others. A page the regions file
// has no valid line for (its comparison failed and it kept its earlier
// difference image) has its regions found in its difference image; a page
// whose image cannot be read loses its mark. When the file cannot be
// rewritten it is removed, so that no changed page stays marked. Nothing
// happens for a project without marks.
void KeepReviewMarksOfUnchangedPages(const wxString& projectDir);
