// What a project made with "Align inserted and deleted pages" holds besides
// the usual files: a marker that says the pages were aligned, blank page
// images standing in for the pages that one set lacks, and the warnings of
// the pages found in one set only. A blank side is recorded in
// "PdfPaths.txt" with an empty PDF path: it has no document.
#pragma once

#include <wx/string.h>

// Present in a project folder whose pages were aligned; one line saying so.
inline constexpr const char* kAlignedMarkerName = "aligned.txt";
inline constexpr const char* kAlignedMarkerLine = "Align inserted and deleted pages";

inline constexpr const char* kOnlyInFirstWarning = "Page only in the first documents";
inline constexpr const char* kOnlyInSecondWarning = "Page only in the second documents";

// "Blank_<number><extension>": the blank page images of one set, counted
// from 1. The name holds no "_Page_": a blank page has no page number.
wxString BlankPageImageName(int number, const wxString& extension);

// Writes the marker into the project folder. False when it cannot be written.
[[nodiscard]] bool MarkProjectAligned(const wxString& projectDir);
// Whether the project folder holds the marker (a regular file).
bool IsProjectAligned(const wxString& projectDir);
