// What is known of one compared project, gathered once for the three ways
// it leaves the program: `sidora-cli show` (text and JSON) and the report
// folder (index.html, report.json, junit.xml, thumbnails). Core code: no
// window; progress and Cancel come through a ProgressReporter.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "engine/PageMasks.h"
#include "projects/PageWords.h"
#include "projects/RegionsFile.h"
#include "viewer/PageList.h"

class ProgressReporter;

inline constexpr const char* kReportTitle = "Exporting report...";
inline constexpr const char* kReportIndexName = "index.html";
inline constexpr const char* kReportJsonName = "report.json";
inline constexpr const char* kReportJunitName = "junit.xml";
inline constexpr const char* kReportThumbnailFolder = "thumbnails";
// Width of a thumbnail in pixels; its height follows the page's shape.
inline constexpr int kThumbnailWidth = 200;

struct ReportPage {
    PageResult page;     // the three images
    PageInfo info;       // PDFs and page numbers
    wxString percent;    // as the list shows it ("00.66")
    wxString firstText;  // the list's "File1" text
    wxString secondText;
    wxString warning;
    PageRegions regions;  // largest first
    // The words of each region, in the order of `regions.regions`.
    std::vector<RegionWords> words;
    OnlyIn onlyIn = OnlyIn::Both;  // a page of one set only (aligned projects)
    bool reviewed = false;         // marked as reviewed in the viewer
    bool needsReview = false;      // a change that counts and not marked
    // The project's minimum region size at this page's resolution
    // (MinimumRegionPixelsAt); regions below it are listed but do not make
    // the page different. 0: every region counts.
    long long minimumPixels = 0;
    bool different = false;  // a region of at least minimumPixels
    // The page's number in its document of the first set when it was
    // paired with its old version found elsewhere ("Page moved from N to
    // M"); 0 otherwise.
    long movedFrom = 0;

    long long RedPixels() const;
    // The resolution of its difference image in dots per inch: its regions
    // line's, else the project's; 0 when not known.
    int Resolution(const struct ProjectReport& report) const;
};

struct ProjectReport {
    wxString name;
    wxString folder;
    bool aligned = false;                   // made with "Align inserted and deleted pages"
    std::vector<ReportPage> pages;          // in the viewer's order, most different first
    std::vector<wxString> firstDocuments;   // the PDFs of each list, in list order
    std::vector<wxString> secondDocuments;  //
    // How the difference images were made, as the project records it
    // ("comparison.txt"; older projects: their regions cache): -1
    // (threshold, reduceErrors) or 0 (resolution) when not known.
    int threshold = -1;
    int reduceErrors = -1;
    int resolution = 0;
    // Second-set pages copied from their first-set partner instead of
    // rendered, as the project records it; -1 when not recorded.
    int reusedPages = -1;
    // The minimum region size the project records, in pixels at 72 dpi.
    int minRegionPixels = 0;
    // The project's masks ("masks.txt"); none when it has none or its file
    // cannot be used, which `masksError` then says.
    std::vector<PageMask> masks;
    wxString masksError;

    // Pages with a region that counts (a red pixel, when there is no
    // minimum region size).
    size_t PagesWithDifferences() const;
    // The changed regions of every page of the kind.
    size_t ChangesOfKind(ChangeKind kind) const;
    size_t PagesWithWarnings() const;
    // Pages with a change that counts that are not marked as reviewed.
    size_t PagesLeftToReview() const;
    bool Different() const { return PagesWithDifferences() > 0; }
};

// Reads the project in `folder` as the viewer does, with every page's
// changed regions (found in its difference image where the regions file
// has no valid line; the file is then written again). `loadDiff` also
// receives each difference image read on the way (may be empty). False,
// with `error` set, when the project cannot be shown.
[[nodiscard]] bool ReadProjectReport(const wxString& name, const wxString& folder,
                                     ProjectReport& report, wxString& error);

// The object `sidora-cli show NAME --json` prints, ending in a line break.
std::string ProjectJson(const ProjectReport& report);
// `show --changes`: one line per changed region, the pages in the
// report's order and each page's regions largest first:
// "pair N TAB FIRST page P / SECOND page Q TAB KIND TAB BEFORE TAB AFTER",
// a side whose words are not known as "?", and a last field "below the
// minimum size" on a region too small to count. Tabs and line breaks inside
// words become spaces.
std::string ChangesText(const ProjectReport& report);
// One test case per page pair, failed when the page is different.
std::string JunitXml(const ProjectReport& report);
// Where the report's links to the full images of page i point: paths
// relative to the report folder when the images were copied into it,
// otherwise empty (the links then point into the project folder).
struct ReportImageLinks {
    wxString diff, first, second;
};
// The report page; `thumbnails[i]` is page i's thumbnail relative to the
// page, or empty when it could not be made; `copies[i]` page i's copied
// full images (none: links into the project folder).
std::string ReportHtml(const ProjectReport& report, const std::vector<wxString>& thumbnails,
                       const std::vector<ReportImageLinks>& copies = {});
// "1 region", "2 regions": `count` and the noun, singular or plural.
std::string CountOf(long long count, const char* singular, const char* plural);

// A file:// address of an absolute path, percent-encoded.
std::string FileUrl(const wxString& path);

inline constexpr const char* kReportImagesFolder = "images";

struct [[nodiscard]] ReportOutcome {
    bool written = false;
    bool cancelled = false;
    wxString message;  // why it was not written
    // The files written, relative to the report folder, in writing order.
    std::vector<wxString> files;
    size_t copiedImages = 0;  // full images copied (--copy-images)
};

// What `report --json` prints: the report folder, its index, the files
// written (relative to it), the images copied, and the counts of the
// summary.
std::string ReportOutcomeJson(const ProjectReport& report, const wxString& dir,
                              const ReportOutcome& outcome);

struct ReportOptions {
    // Copy every page's full images (difference, first, second) into the
    // report's "images" folder and link to the copies, so that the folder
    // works on its own.
    bool copyImages = false;
};

// Writes the report of `report` into `dir`: creates it when missing
// (refuses when it is something other than a folder), makes a thumbnail
// of every page's difference image with its regions outlined (several at a
// time) and writes index.html, report.json and junit.xml, each through a
// temporary file. Only those files and the thumbnail folder's own
// "page-N.png" files (and, when copying images, the "images" folder's own
// "pair-N-diff.png", "pair-N-first.png" and "pair-N-second.png" files) are
// ever replaced. Cancel in `progress` stops before anything but thumbnails
// and copies was written.
ReportOutcome WriteReport(const ProjectReport& report, const wxString& dir,
                          ProgressReporter& progress, const ReportOptions& options = {});
