// The viewer's page list without a window: reading a project's result files,
// the order of the pages, the texts of the list's columns and labels, and
// the navigation state. The viewer dialog moves these into its controls.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "projects/ReviewMarks.h"

// One compared page: one group of three lines of "project.txt".
struct PageResult {
    wxString diffPath;    // difference image; its name begins with the percentage
    wxString firstPath;   // first document's page image (PNG)
    wxString secondPath;  // second document's page image (PNG)
    // The page pair's number over the whole project: the position of its
    // group in "project.txt", from 1 (masks and review marks name pages so).
    int pairNumber = 0;
};

// Enabled states of "Previous" and "Next".
struct NavigationState {
    bool previousEnabled = false;
    bool nextEnabled = false;
    bool operator==(const NavigationState&) const = default;
};

// What the viewer shows for one page besides its images.
struct PageInfo {
    wxString firstPdf;  // empty when "PdfPaths.txt" does not list the image
    wxString secondPdf;
    wxString leftLabel;  // full PDF path and page, or empty
    wxString rightLabel;
    long firstPage = 0;
    long secondPage = 0;
    bool openEnabled = false;  // "Open in Acrobat..."
};

// Which set alone holds a page of an aligned project; the other side is a
// blank page, listed in "PdfPaths.txt" with an empty PDF path.
enum class OnlyIn { Both, First, Second };

class PageList {
public:
    // Reads "warnings.txt", "PdfPaths.txt" and "project.txt" of the folder,
    // sorts the pages and makes the first one current. Sets
    // currentProjectDir. False, with no pages, when "project.txt" yields no
    // page or names a file that does not exist.
    [[nodiscard]] bool Load(const wxString& folder);

    // The page number written after "_Page_" in the file name; 0 when there
    // is none.
    static long PageNumberOf(const wxString& imagePath);
    // The first five characters of the difference image's file name: its
    // percentage.
    static wxString PercentText(const wxString& diffPath);
    // The PDF's file name, with " -page " and the page number unless that
    // is 0; empty when the image's PDF is unknown.
    wxString PageColumnText(const wxString& imagePath) const;
    // The warning recorded for the difference image, or empty. A page found
    // in one set only has its warning even when a recompare renamed its
    // difference image.
    wxString WarningText(const wxString& diffPath) const;
    // Which set alone holds `page`: the other side's image is listed with
    // an empty PDF path and its own is listed with a PDF.
    OnlyIn OnlyInOf(const PageResult& page) const;
    // The page number, in its document of the first set, of a page that
    // was paired with its old version found elsewhere (its "Page moved from
    // N to M" warning: this is N); 0 for any other page.
    long MovedFrom(const PageResult& page) const;
    // Whether the project's pages were aligned ("aligned.txt").
    bool Aligned() const { return aligned; }
    // The minimum region size the project records ("comparison.txt"), in
    // pixels at 72 dpi; 0: every region counts.
    int MinRegionPixels() const { return minRegionPixels; }
    // PDFs, labels and the state of "Open in Acrobat..." for page `index`.
    PageInfo InfoOf(size_t index) const;

    // Enabled states from `current`; brings a current index past the last
    // page back onto it. With no pages both are disabled.
    NavigationState UpdateNavigation();

    enum class Step { Moved, EndReached, None };
    // One page on; EndReached (current unchanged) on the last page.
    Step GoNext();
    // One page back; None on the first page.
    Step GoPrevious();

    // Review marks. Whether page `index` is marked as reviewed.
    bool IsReviewed(size_t index) const;
    // The text of the list's "Reviewed" column: "yes" or empty.
    wxString ReviewedText(size_t index) const;
    // Whether page `index` has a change that counts: a changed region of at
    // least the project's minimum size (MinRegionPixels, scaled with the
    // page's resolution: HasCountingRegion), any region when the
    // minimum is 0. Without a minimum it is asked only of pages whose
    // difference image is named "00.00" (a share below 0.005 percent still
    // has red pixels); a page named above it has some. With a minimum it is
    // asked of every page: one named above "00.00" may hold only regions
    // below the minimum.
    using RedPixelQuery = std::function<bool(size_t index)>;
    // Whether page `index` needs a review: it has a change that counts and
    // is not marked. Without a query a page counts as changed by its name
    // alone (above "00.00").
    bool NeedsReview(size_t index, const RedPixelQuery& hasRedPixel) const;
    // The pages that need a review.
    size_t UnreviewedCount(const RedPixelQuery& hasRedPixel) const;
    // The first page after the current one, in list order, that needs a
    // review; nothing when none follows.
    std::optional<size_t> NextUnreviewed(const RedPixelQuery& hasRedPixel) const;
    // Marks page `index` as reviewed with the regions it shows now, or
    // clears its mark, in the project's marks file at once. False, and the
    // page's mark as it was, when the file cannot be written.
    [[nodiscard]] bool SetReviewed(size_t index, bool reviewed,
                                   const std::vector<ChangedRegion>& regions);

    // The percentage of a difference image's name as a number; 0 when the
    // name does not begin with one.
    static double PercentOf(const wxString& diffPath);

    const wxString& ProjectDir() const { return projectDir; }
    const std::vector<PageResult>& Pages() const { return pages; }
    // The index of the page of page pair `pair`; none when no page has it.
    std::optional<size_t> IndexOfPair(int pair) const;
    size_t Count() const { return pages.size(); }
    unsigned Current() const { return current; }
    void SetCurrent(unsigned index) { current = index; }
    bool HasPdfPaths() const { return hasPdfPaths; }
    const std::map<wxString, wxString>& PdfOfImage() const { return pdfOfImage; }
    const std::map<wxString, wxString>& WarningOfDiff() const { return warningOfDiff; }

private:
    wxString projectDir;
    std::vector<PageResult> pages;
    unsigned current = 0;
    std::map<wxString, wxString> pdfOfImage;
    std::map<wxString, wxString> warningOfDiff;
    bool hasPdfPaths = false;
    bool aligned = false;
    int minRegionPixels = 0;
    // The stems of the page images of moved pages ("aligned.txt").
    std::set<std::pair<wxString, wxString>> movedPages;
    ReviewMarks marks;
};

// Sorts pages in descending order of their difference image paths, by
// character code; equal paths keep their order.
void SortPagesDescending(std::vector<PageResult>& pages);

struct ShownImages;
// Loads the three images of `page` (any format the codecs know) into
// `images`, in the order difference, second, first. An image that cannot be
// decoded stays empty and is not reported.
void LoadPageImages(const PageResult& page, ShownImages& images);
