// "regions.txt": the changed regions of every compared page, kept so that
// the viewer, `sidora-cli show --json` and the report need not find them
// again in every difference image.
//
// One line per page, in UTF-8, ending in CR LF:
//
//   NAME TAB WIDTH HEIGHT BYTES THRESHOLD REDUCE DPI COUNT [X Y W H PIXELS]...
//
// NAME is the difference image's file name in the project folder; WIDTH,
// HEIGHT and BYTES are its size in pixels and its file size in bytes when
// the line was written (a line whose image no longer has that file size is
// stale); THRESHOLD (0 to 100), REDUCE (1 or 0) and DPI tell how the image
// was made (-1, -1 and 0 when not known); then COUNT regions, largest
// first, each as five numbers. A later line for the same NAME replaces an
// earlier one. Any line that does not read exactly so is ignored, and its
// page's regions are found again: the file is a cache, never the only
// record of anything.
#pragma once

#include <map>
#include <vector>

#include <wx/string.h>

#include "engine/ChangedRegions.h"

inline constexpr const char* kRegionsFileName = "regions.txt";

// The regions of one page and what they were found in.
struct PageRegions {
    wxString diffName;                   // file name of the difference image, no folder
    int width = 0;                       // size of the difference image in pixels
    int height = 0;                      //
    long long fileBytes = -1;            // its file size when written; -1: not known yet
    int threshold = -1;                  // 0 to 100; -1: not known
    int reduceErrors = -1;               // 1 or 0; -1: not known
    int resolution = 0;                  // dots per inch; 0: not known
    std::vector<ChangedRegion> regions;  // largest first
};

// The regions of a difference image made with these settings: its size,
// the settings, and its red pixels grouped at `resolution`. Name and file
// size are set when the page is written.
// `redRows` as FindChangedRegions takes it (used when it has a flag for
// every row of `diff`).
PageRegions FindPageRegions(const RgbImage& diff, int resolution, int threshold, int reduceErrors,
                            const std::vector<std::uint8_t>* redRows = nullptr);

// The line for `page` (without its end).
wxString FormatRegionsLine(const PageRegions& page);
// Reads one line; false, leaving `page` unspecified, when it does not
// follow the format or describes regions that cannot be (outside the image,
// more pixels than their box holds, an unreasonable image size).
bool ParseRegionsLine(const wxString& line, PageRegions& page);

// Every valid line of the project's regions file by difference image name.
// Empty when the file is missing, not a regular file or unreasonably large.
std::map<wxString, PageRegions> ReadRegionsFile(const wxString& projectDir);

// The file size of `path` in bytes; -1 when it is not a regular file.
long long RegularFileSize(const wxString& path);

// Whether `page` still describes the difference image at `diffPath`: the
// same file name and the same file size.
bool RegionsMatchImage(const PageRegions& page, const wxString& diffPath);

// Appends the line of `page` for the difference image at `diffPath` (its
// name and file size are taken from there) to the project's regions file,
// creating it when missing. False when the image or the file cannot be had;
// the regions are then found again when needed.
[[nodiscard]] bool AppendPageRegions(const wxString& projectDir, const wxString& diffPath,
                                     PageRegions page);

// Replaces the project's regions file with one line per page, in order.
// Each page's file size is taken from its image in the project folder
// (pages whose image is missing are left out).
[[nodiscard]] bool WriteRegionsFile(const wxString& projectDir, std::vector<PageRegions> pages);
