// What a project made with "Align inserted and deleted pages" holds besides
// the usual files: a marker that says the pages were aligned, blank page
// images standing in for the pages that one set lacks, the warnings of the
// pages found in one set only, and the pages paired with their old version
// found elsewhere in the first set ("Page moved from N to M"). A blank side
// is recorded in "PdfPaths.txt" with an empty PDF path: it has no document.
//
// "aligned.txt" holds the marker line and then one line per moved page,
// "moved FIRST SECOND": the file names, without folder and extension, of
// the pair's page images ("0__Page_4 0__Page_8"). The names do not change
// when a recompare renames the difference images, so the warning is told
// again from them.
#pragma once

#include <vector>

#include <wx/string.h>

// Present in a project folder whose pages were aligned; one line saying so.
inline constexpr const char* kAlignedMarkerName = "aligned.txt";
inline constexpr const char* kAlignedMarkerLine = "Align inserted and deleted pages";

inline constexpr const char* kOnlyInFirstWarning = "Page only in the first documents";
inline constexpr const char* kOnlyInSecondWarning = "Page only in the second documents";

// "Blank_<number><extension>": the blank page images of one set, counted
// from 1. The name holds no "_Page_": a blank page has no page number.
wxString BlankPageImageName(int number, const wxString& extension);

// A page pair of a moved page: the stems of its two page images.
struct MovedPage {
    wxString firstStem;
    wxString secondStem;
    bool operator==(const MovedPage&) const = default;
};

// "Page moved from N to M": N is the page's number in its document of the
// first set, M its number in its document of the second set.
wxString MovedPageWarning(long from, long to);

// The page number written after "_Page_" in an image's file name; 0 when
// there is none.
long PageNumberOfImage(const wxString& imagePath);

// Writes the marker, and a line for each moved page, into the project
// folder. False when it cannot be written.
[[nodiscard]] bool MarkProjectAligned(const wxString& projectDir,
                                      const std::vector<MovedPage>& moved = {});
// The moved pages "aligned.txt" records; lines that do not read are left
// out. None when the file is missing.
std::vector<MovedPage> ReadMovedPages(const wxString& projectDir);
// Whether the project folder holds the marker (a regular file).
bool IsProjectAligned(const wxString& projectDir);
