// "words.txt": the words of the changed pages of a project, with their
// boxes, and what they make of each changed region: the words each
// document has inside it and the kind of the change.
//
// The file keeps the text of every page image that had changed regions
// when the project was compared, so that the words of any region of such a
// page can be found again after a recompare, without the PDFs.
//
// One line per page image, in UTF-8, ending in CR LF:
//
//   SET TAB IMAGE [TAB X0 Y0 X1 Y1 TAB WORD]...
//
// SET is "1" or "2" (the first or second documents), IMAGE the page
// image's file name in that set's folder; then each word in reading order:
// its box in PDF points of the displayed page (crop box, rotation), from
// the page's top-left corner, and its text (no tab, CR or LF). A page with
// no words has its line without any. A line that does not read exactly so
// is ignored: its page's words are then not known, never taken as none.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "engine/ChangedRegions.h"

inline constexpr const char* kPageWordsFileName = "words.txt";

// One word on a page, its box in points of the displayed page.
struct PageWord {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    wxString text;
    bool operator==(const PageWord&) const = default;
};

// The words of one page image, in reading order.
struct PageWords {
    int set = 1;     // 1: first documents, 2: second documents
    wxString image;  // the page image's file name, no folder
    std::vector<PageWord> words;
    bool operator==(const PageWords&) const = default;
};

// The key of a page image in the file: "SET/IMAGE" (IMAGE without folder).
wxString PageWordsKey(int set, const wxString& imagePath);
using PageWordsMap = std::map<wxString, PageWords>;

// The line for `page` (without its end). Tabs, CRs and LFs in words become
// spaces.
wxString FormatPageWordsLine(const PageWords& page);
// Reads one line; false, leaving `page` unspecified, when it does not
// follow the format (a box that is not finite, inverted or far outside any
// page, an empty word, too many words).
bool ParsePageWordsLine(const wxString& line, PageWords& page);

// Every valid line of the project's words file by key (a later line of the
// same key wins). Empty when the file is missing, not a regular file or
// unreasonably large.
PageWordsMap ReadPageWordsFile(const wxString& projectDir);
// The whole file's bytes for `pages`.
std::string FormatPageWordsFile(const PageWordsMap& pages);

// The same file held as lines: each page's line as FormatPageWordsLine
// writes it, in UTF-8, by key. A run that only carries lines over or adds
// new ones keeps the bytes of a line instead of its words (a tenth of the
// memory).
std::string FormatPageWordsUtf8(const PageWords& page);
// Every valid line of the project's words file, as its writer writes it.
std::map<wxString, std::string> ReadPageWordsLines(const wxString& projectDir);
// The file of `lines`, in key order: FormatPageWordsFile of their pages.
std::string JoinPageWordsLines(const std::map<wxString, std::string>& lines);

// What a changed region holds in words.
enum class ChangeKind {
    Unknown,   // the text of a side was not recorded (the PDFs were gone)
    Text,      // the words differ
    SameText,  // the same words, drawn differently (moved, recoloured, another font)
    Graphics,  // no words on either side
};
// "unknown", "text", "same text", "graphics".
const char* ChangeKindName(ChangeKind kind);

struct RegionWords {
    ChangeKind kind = ChangeKind::Unknown;
    // The words of each side inside the region, in reading order, joined by
    // spaces; none when that side's text is not known.
    std::optional<wxString> first;
    std::optional<wxString> second;
    bool operator==(const RegionWords&) const = default;
};

// The words of `page` whose box meets the rectangle (points, x0 < x1,
// y0 < y1), in reading order, joined by spaces.
wxString WordsInside(const PageWords& page, double x0, double y0, double x1, double y1);

// The words of `region` (pixels at `dpi`) on both sides; a side is null when
// its text is not known. A dpi of 0 or less counts as 72.
RegionWords WordsOfRegion(const PageWords* first, const PageWords* second,
                          const ChangedRegion& region, int dpi);

// For people: `text: "19.99" -> "21.99"`, `same text: "Total"`,
// `graphics`, `unknown: the words were not recorded`.
wxString DescribeRegionWords(const RegionWords& words);
