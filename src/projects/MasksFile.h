// "masks.txt": the masks of a project, one a line:
//
//   PAGE X0 Y0 X1 Y1
//
// PAGE is the page pair's number over the whole project (from 1) or "*" for
// every page; X0 Y0 is the top-left and X1 Y1 the bottom-right corner, in
// PDF points of the displayed page from its top-left corner, numbers with a
// decimal point where needed. Blank lines and lines starting with "#" are
// ignored. A file with any other line is not used at all: its first bad
// line is reported with its number. The same format serves the files given
// to `sidora-cli --masks`.
#pragma once

#include <vector>

#include <wx/string.h>

#include "engine/PageMasks.h"

inline constexpr const char* kMasksFileName = "masks.txt";

// The masks of a file, or why it cannot be used.
struct MasksRead {
    bool ok = false;
    std::vector<PageMask> masks;
    wxString error;                   // for the user: the file, the line's number and what is wrong
    wxString source;                  // the file the masks came from
    std::vector<size_t> lineNumbers;  // the line of each mask, from 1
};

// Why masks cannot be used on a project of `pages` page pairs: the first
// mask of a page beyond them, as "SOURCE", line N: ...; empty when all fit.
// `lineNumbers` and `source` may be empty (the mask's place is then told by
// its page alone).
wxString MasksBeyondPages(const std::vector<PageMask>& masks,
                          const std::vector<size_t>& lineNumbers, const wxString& source,
                          int pages);

// Reads the lines of a masks file; `source` names it in the error.
MasksRead ParseMasks(const std::vector<wxString>& lines, const wxString& source);
// Reads a masks file. A file that is missing, not a regular file,
// unreasonably large or not text is an error like a bad line.
MasksRead ReadMasksFile(const wxString& path);
// The masks of the project: none (and ok) when it has no "masks.txt".
MasksRead ReadProjectMasks(const wxString& projectDir);

// The line of one mask, its numbers as short as they read back exactly.
wxString FormatMaskLine(const PageMask& mask);
// The file's text for `masks`: a comment line saying what the numbers are,
// then one line a mask, its numbers as short as they read back exactly.
std::vector<wxString> FormatMasks(const std::vector<PageMask>& masks);
// Replaces the project's "masks.txt" by `masks` (through a temporary file);
// no masks remove it. False when it could not be written or removed.
[[nodiscard]] bool WriteProjectMasks(const wxString& projectDir,
                                     const std::vector<PageMask>& masks);
