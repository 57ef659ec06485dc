/*
 * Collects what is known of a compared project in one ProjectReport and renders it as JSON, JUnit
 * XML, HTML and tab-separated text. ReadProjectReport has to run first: it fills the pages,
 * settings, masks and words that the rendering functions only read. WriteReport prepares the
 * folder, draws thumbnails on several threads, copies the full images if asked and then writes the
 * JSON, JUnit and HTML files; the HTML comes after the pictures because it needs their names.
 * Thumbnails and image copies belong to pages by position, so these lists must keep the order of
 * `report.pages`.
 */
#include "report/ProjectReport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/log.h>

#include "engine/ChangedRegions.h"
#include "engine/PageImageFiles.h"
#include "files/SafeWrite.h"
#include "projects/MasksFile.h"
#include "projects/Project.h"
#include "projects/ProjectFiles.h"
#include "settings/AppState.h"
#include "report/JsonWriter.h"
#include "settings/Progress.h"
#include "settings/ProgressScope.h"
#include "viewer/PageChanges.h"
#include "widgets/NaturalCompare.h"
#include "settings/Services.h"

namespace {

// The changes a JUnit failure message names; its body names every one.
constexpr size_t kChangesInJunitMessage = 5;

// The outline colour of regions on thumbnails: a blue that stands out on
// the red marks and on the faded grey page alike.
constexpr unsigned char kOutline[3] = {0, 90, 255};

// Works byte by byte, which is sound for UTF-8: the bytes of a character outside ASCII are all
// 0x80 or more and match none of the cases. Both kinds of quotes are escaped, so the result also
// fits inside an attribute.
std::string Html(const wxString& text)
{
    std::string out;
    for (const char c : text.utf8_string()) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Text for an XML attribute: escaped, and the control characters XML 1.0
// cannot hold at all replaced.
std::string Xml(const wxString& text)
{
    // The HTML escapes are XML's too; attribute values also keep their
    // line breaks and tabs as references.
    std::string out;
    // Html has to run first. The other way round it would turn the ampersand of "&#10;" into
    // "&amp;" and the reference would show up as text.
    for (const char c : Html(text)) {
        switch (c) {
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        // Without the cast, bytes of 0x80 and more would be negative where char is signed, and
        // non-ASCII text would turn into question marks.
        default: out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

std::string Number(long long value)
{
    return std::to_string(value);
}

// `known` is worked out by the caller even for a negative value and is then ignored.
wxString SettingText(int value, const wxString& known)
{
    return value < 0 ? wxString("not recorded") : known;
}

// The distinct PDFs of one side, in the order of their page images'
// names (the document's position in its list comes first in them).
std::vector<wxString> DocumentsOf(const std::vector<ReportPage>& pages, bool first)
{
    std::vector<std::pair<wxString, wxString>> byImage;
    for (const ReportPage& p : pages) {
        const wxString& pdf = first ? p.info.firstPdf : p.info.secondPdf;
        // A page without a PDF recorded for this side adds nothing to the list.
        if (!pdf.empty())
            byImage.emplace_back(FileStem(first ? p.page.firstPath : p.page.secondPath), pdf);
    }
    // The pages do not come in document order, hence the sort by image name. It is stable, so
    // pages with equal names keep their order.
    std::stable_sort(byImage.begin(), byImage.end(), [](const auto& a, const auto& b) {
        return NaturalCompare(a.first, b.first) < 0;
    });
    std::vector<wxString> documents;
    for (const auto& [image, pdf] : byImage) {
        // Only the first occurrence counts: images from A, A, B and A give A, B.
        if (std::find(documents.begin(), documents.end(), pdf) == documents.end())
            documents.push_back(pdf);
    }
    return documents;
}

// Writes `bytes` to `path` through the safe writer: a link, FIFO or
// anything else at `path` is replaced, never followed or opened.
bool ReplaceFile(const wxString& path, const std::string& bytes)
{
    return WriteFileSafely(std::string(path.fn_str()), bytes) == 0;
}

// A folder that exists or could be made; false when something else is in
// its place. `followLink`: a link to a folder counts as the folder (the
// folder the user chose may well be one).
bool EnsureRealFolder(const wxString& path, bool followLink)
{
    struct stat st {};
    // With stat a link to a folder passes as a folder; with lstat the link itself is looked at,
    // and S_ISDIR turns it down.
    const int found = followLink ? ::stat(path.fn_str(), &st) : ::lstat(path.fn_str(), &st);
    if (found == 0)
        return S_ISDIR(st.st_mode);
    // stat also fails for a link whose target is missing, although the name is taken. Asking lstat
    // again tells that case from a free name.
    if (::lstat(path.fn_str(), &st) == 0)
        return false;  // a dangling link
    // Keeps wxWidgets from logging a failure of its own; the caller puts it into its message.
    // Missing parent folders are made as well.
    wxLogNull quiet;
    return wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

// Whether `path`, with every link resolved, lies inside `folder` (resolved
// the same way).
bool InsideFolder(const wxString& folder, const wxString& path)
{
    auto resolved = [](const wxString& p) {
        // realpath allocates its result when it gets no buffer, so it is freed here. A path that
        // cannot be resolved becomes an empty string, which makes the comparison below fail for
        // either argument.
        char* r = ::realpath(static_cast<const char*>(p.fn_str()), nullptr);
        std::string out = r ? r : "";
        std::free(r);
        return out;
    };
    const std::string base = resolved(folder), file = resolved(path);
    // The character after the common beginning must be a slash: "/p/a" is also the beginning of
    // "/p/ab/x.png", which does not lie inside it. The size test also rules out the folder itself.
    return !base.empty() && file.size() > base.size() + 1 &&
           file.compare(0, base.size(), base) == 0 && file[base.size()] == '/';
}

// Both corners belong to the outline. Parts outside the image are moved onto its edge, so a box
// starting at -1 is drawn along column 0. The image must have at least one pixel, since std::clamp
// needs a range that is not reversed.
void OutlineRect(RgbImage& image, int x0, int y0, int x1, int y1)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    x0 = std::clamp(x0, 0, w - 1);
    x1 = std::clamp(x1, 0, w - 1);
    y0 = std::clamp(y0, 0, h - 1);
    y1 = std::clamp(y1, 0, h - 1);
    unsigned char* data = image.GetData();
    auto put = [&](int x, int y) {
        unsigned char* p = data + (size_t(y) * size_t(w) + size_t(x)) * 3;
        p[0] = kOutline[0], p[1] = kOutline[1], p[2] = kOutline[2];
    };
    for (int x = x0; x <= x1; ++x)
        put(x, y0), put(x, y1);
    for (int y = y0; y <= y1; ++y)
        put(x0, y), put(x1, y);
}

// `image` shrunk to width x height (no larger than it) by averaging boxes:
// each picture pixel is the mean of the image pixels whose box of whole
// pixels falls on it. Integer sums only; invalid when memory is short.
RgbImage BoxDownscale(const RgbImage& image, int width, int height)
{
    RgbImage out;
    const int w = image.GetWidth(), h = image.GetHeight();
    // Enlarging is refused because a box could then be empty, and `count` below would be zero in
    // the division.
    if (width <= 0 || height <= 0 || width > w || height > h || !out.Create(width, height, false))
        return out;
    std::vector<int> xFrom(size_t(width) + 1);
    for (int x = 0; x <= width; ++x)
        xFrom[size_t(x)] = int((long long)x * w / width);
    // Each picture row: the image rows of its box summed column by column
    // (one add a byte, which the compiler vectorises), then the columns of
    // each box summed.
    const size_t rowBytes = size_t(w) * 3;
    std::vector<uint32_t> columns(rowBytes);
    const unsigned char* in = image.GetData();
    unsigned char* to = out.GetData();
    for (int y = 0; y < height; ++y) {
        // The same division as for the columns, so the row boxes also join without gaps and the
        // last one ends at `h`.
        const int y0 = int((long long)y * h / height), y1 = int((long long)(y + 1) * h / height);
        // The sums belong to one picture row and must start from zero for the next.
        std::fill(columns.begin(), columns.end(), 0);
        for (int sy = y0; sy < y1; ++sy) {
            const unsigned char* row = in + size_t(sy) * rowBytes;
            for (size_t i = 0; i < rowBytes; ++i)
                columns[i] += row[i];
        }
        for (int x = 0; x < width; ++x) {
            const int x0 = xFrom[size_t(x)], x1 = xFrom[size_t(x) + 1];
            uint32_t sum[3] = {0, 0, 0};
            for (int sx = x0; sx < x1; ++sx)
                for (int c = 0; c < 3; ++c)
                    sum[c] += columns[size_t(sx) * 3 + size_t(c)];
            const uint32_t count = uint32_t(y1 - y0) * uint32_t(x1 - x0);
            unsigned char* p = to + (size_t(y) * size_t(width) + size_t(x)) * 3;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

// The page's difference image scaled to kThumbnailWidth, each region
// outlined one pixel outside its box. Invalid when the image cannot be read.
RgbImage MakeThumbnail(const ReportPage& page)
{
    const RgbImage diff = LoadPngImage(page.page.diffPath);
    if (!diff.IsOk())
        return {};
    // An image narrower than a thumbnail keeps its own width, as BoxDownscale does not enlarge.
    const int width = std::min(kThumbnailWidth, diff.GetWidth());
    // The height follows the width in proportion. A very wide and flat image could round to 0
    // rows, so at least one is kept.
    const int height =
        std::max(1, int(std::lround(double(diff.GetHeight()) * width / diff.GetWidth())));
    RgbImage thumb = BoxDownscale(diff, width, height);
    if (!thumb.IsOk())
        return {};
    const double s = double(width) / diff.GetWidth();
    for (const ChangedRegion& r : page.regions.regions) {
        // Rounded outwards so that the outline does not cover the region. At a scale of 0.25 a
        // region at x = 10 with width 6 covers picture columns 2 and 3; floor(2.5) - 1 = 1 and
        // ceil(4.0) = 4 put the lines on either side of it.
        OutlineRect(thumb, int(std::floor(r.x * s)) - 1, int(std::floor(r.y * s)) - 1,
                    int(std::ceil((r.x + r.width) * s)), int(std::ceil((r.y + r.height) * s)));
    }
    return thumb;
}

}  // namespace

// Sums every region, including those below the minimum size, so a page can have red pixels and
// still not count as different.
long long ReportPage::RedPixels() const
{
    long long total = 0;
    for (const ChangedRegion& r : regions.regions)
        total += r.pixels;
    return total;
}

// The result can be 0 or less when neither the page nor the project has a known resolution. Code
// that divides by it has to check first, as `points` in ProjectJson does.
int ReportPage::Resolution(const ProjectReport& report) const
{
    return regions.resolution > 0 ? regions.resolution : report.resolution;
}

size_t ProjectReport::PagesWithDifferences() const
{
    return size_t(
        std::count_if(pages.begin(), pages.end(), [](const ReportPage& p) { return p.different; }));
}

// Counts regions and not pages: ReadProjectReport gives a page one entry in `words` for each of
// its regions, whatever their size.
size_t ProjectReport::ChangesOfKind(ChangeKind kind) const
{
    size_t count = 0;
    for (const ReportPage& p : pages)
        count += size_t(std::count_if(p.words.begin(), p.words.end(),
                                      [kind](const RegionWords& w) { return w.kind == kind; }));
    return count;
}

// Only exactly 1 takes the singular: "0 regions", "1 region", "2 regions".
std::string CountOf(long long count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

size_t ProjectReport::PagesWithWarnings() const
{
    return size_t(std::count_if(pages.begin(), pages.end(),
                                [](const ReportPage& p) { return !p.warning.empty(); }));
}

size_t ProjectReport::PagesLeftToReview() const
{
    return size_t(std::count_if(pages.begin(), pages.end(),
                                [](const ReportPage& p) { return p.needsReview; }));
}

// The steps depend on each other: the project's resolution is settled after all pages are read,
// each page's minimum size and verdict need that resolution, and the review state needs the
// verdict. When false is returned, `error` holds the message and `report` nothing beyond name and
// folder.
bool ReadProjectReport(const wxString& name, const wxString& folder, ProjectReport& report,
                       wxString& error)
{
    report = ProjectReport();
    report.name = name;
    report.folder = folder;
    if (IsProjectIncomplete(folder)) {
        error = IncompleteProjectMessage(folder);
        return false;
    }
    PageList list;
    if (!list.Load(folder)) {
        error = "Project is damaged! (" + folder + ")";
        return false;
    }
    report.aligned = list.Aligned();
    PageChanges changes;
    // Loaded from the same page list, so index `i` means the same page in `changes` and in `list`.
    changes.Load(folder, list.Pages());
    (void)changes.FindAll(0);

    // The distinct values found on the pages. One of them can stand for the whole project only if
    // no page disagrees.
    std::set<int> thresholds, reduces, resolutions;
    for (size_t i = 0; i < list.Count(); ++i) {
        ReportPage page;
        page.page = list.Pages()[i];
        page.info = list.InfoOf(i);
        page.percent = PageList::PercentText(page.page.diffPath);
        page.firstText = list.PageColumnText(page.page.firstPath);
        page.secondText = list.PageColumnText(page.page.secondPath);
        page.warning = list.WarningText(page.page.diffPath);
        page.regions = changes.RegionsOf(i);
        page.onlyIn = list.OnlyInOf(page.page);
        page.reviewed = list.IsReviewed(i);
        page.movedFrom = list.MovedFrom(page.page);
        thresholds.insert(page.regions.threshold);
        reduces.insert(page.regions.reduceErrors);
        resolutions.insert(page.regions.resolution);
        report.pages.push_back(std::move(page));
    }
    // The project's record of its settings ("comparison.txt"); only a
    // project made before that record existed falls back to the copies
    // its regions cache holds, and only where its pages agree.
    const Project owner = Project::OpenByLine(AppSettings.baseDir, folder);
    const ComparisonSettings recorded = owner.Settings();
    // -1 and 0 stand for values a page does not know and must not count as a disagreement. The
    // thresholds {-1, 30} leave 30 as the answer; {20, 30} leaves two, and the setting stays
    // unrecorded.
    thresholds.erase(-1);
    reduces.erase(-1);
    resolutions.erase(0);
    report.threshold = recorded.threshold;
    report.reduceErrors = recorded.reduceErrors;
    report.reusedPages = recorded.reusedPages;
    if (report.threshold < 0 && thresholds.size() == 1)
        report.threshold = *thresholds.begin();
    if (report.reduceErrors < 0 && reduces.size() == 1)
        report.reduceErrors = *reduces.begin();
    // The page images record the resolution they were rendered at.
    report.resolution = PngFileResolution(report.pages.front().page.firstPath);
    // The first image's own resolution comes before the project's record, and that before the
    // value its pages agree on. If none is known the result stays at 0 or below.
    if (report.resolution <= 0)
        report.resolution = recorded.resolution;
    if (report.resolution <= 0 && resolutions.size() == 1)
        report.resolution = *resolutions.begin();
    // Which regions count, at each page's own resolution, once the
    // project's is known.
    report.minRegionPixels = list.MinRegionPixels();
    // A second pass, because Resolution falls back on `report.resolution`, which was not settled
    // while the pages were being read.
    for (size_t i = 0; i < report.pages.size(); ++i) {
        ReportPage& page = report.pages[i];
        page.minimumPixels = MinimumRegionPixelsAt(report.minRegionPixels, page.Resolution(report));
        page.different = HasCountingRegion(page.regions.regions, report.minRegionPixels,
                                           page.Resolution(report));
        // The review state is decided with the verdict just stored in the page, so the two cannot
        // contradict each other within one report.
        page.needsReview = list.NeedsReview(i, [&page](size_t) { return page.different; });
    }
    MasksRead masks = owner.Masks();
    report.masks = std::move(masks.masks);
    // An error with the masks does not end the reading. It travels with the report, and ReportHtml
    // shows it where no mask is listed.
    report.masksError = masks.error;
    // The words of every region, from the text the project recorded of its
    // changed pages; a side it holds none of is not known.
    const PageWordsMap pageWords = owner.ChangedPageWords();
    // A null pointer means that no words are recorded for the image. The pointers lead into
    // `pageWords`, which is const and outlives the loop below.
    auto wordsOf = [&pageWords](int set, const wxString& image) -> const PageWords* {
        const auto it = pageWords.find(PageWordsKey(set, image));
        return it == pageWords.end() ? nullptr : &it->second;
    };
    for (ReportPage& page : report.pages) {
        const PageWords* first = wordsOf(1, page.page.firstPath);
        const PageWords* second = wordsOf(2, page.page.secondPath);
        const int dpi = page.Resolution(report);
        // Exactly one entry for each region, in the same order: ProjectJson and ChangesText look
        // up a region's words by the region's index.
        for (const ChangedRegion& r : page.regions.regions)
            page.words.push_back(WordsOfRegion(first, second, r, dpi));
    }
    report.firstDocuments = DocumentsOf(report.pages, true);
    report.secondDocuments = DocumentsOf(report.pages, false);
    return true;
}

// Values that are not known go out as null and not as the -1 or 0 used inside, so that a reader
// cannot take them for real settings.
std::string ProjectJson(const ProjectReport& report)
{
    auto side = [](const wxString& image, const wxString& pdf, long number) {
        return Json{{"image", Utf8(image)}, {"pdf", Utf8(pdf)}, {"page", number}};
    };
    // Indexed by the numeric value of `onlyIn`, so the order here has to match that enumeration,
    // and a further value would need an entry.
    const Json onlyIn[] = {nullptr, "first", "second"};
    Json pages = Json::array();
    for (const ReportPage& p : report.pages) {
        double percentValue = 0;
        Json percentNumber = nullptr;
        // ToCDouble expects a decimal point whatever the user's locale is. Text that is no number
        // leaves `percent_value` null, while `percent` still carries the text itself.
        if (p.percent.ToCDouble(&percentValue))
            percentNumber = percentValue;
        // Each region also in PDF points of the displayed page, from its
        // top-left corner, as masks are given.
        const int dpi = p.Resolution(report);
        auto points = [dpi](int pixels) {
            // A point is 1/72 inch, so 300 pixels at 150 dpi are 144 points. The factor of 1000
            // rounds to three decimals: one pixel at 110 dpi gives 0.655.
            return dpi > 0 ? Json(std::round(pixels * 72.0 / dpi * 1000.0) / 1000.0)
                           : Json(nullptr);
        };
        Json regions = Json::array();
        for (size_t k = 0; k < p.regions.regions.size(); ++k) {
            const ChangedRegion& r = p.regions.regions[k];
            // A report whose words were not filled in gets default ones here instead of an access
            // past the end.
            const RegionWords words = k < p.words.size() ? p.words[k] : RegionWords();
            // Keeps two cases apart: null for a side whose words are not known, and an empty
            // string for a side known to have none.
            auto text = [](const std::optional<wxString>& known) {
                return known ? Json(Utf8(*known)) : Json(nullptr);
            };
            regions.push_back(
                {{"x", r.x},
                 {"y", r.y},
                 {"width", r.width},
                 {"height", r.height},
                 {"pixels", r.pixels},
                 {"below_minimum", RegionBelowMinimum(r, p.minimumPixels)},
                 {"points",
                  {{"x0", points(r.x)},
                   {"y0", points(r.y)},
                   {"x1", points(r.x + r.width)},
                   {"y1", points(r.y + r.height)}}},
                 {"text", {{"first", text(words.first)}, {"second", text(words.second)}}},
                 {"kind", ChangeKindName(words.kind)}});
        }
        pages.push_back({{"pair", p.page.pairNumber},
                         {"resolution", dpi > 0 ? Json(dpi) : Json(nullptr)},
                         {"percent", Utf8(p.percent)},
                         {"percent_value", percentNumber},
                         {"different", p.different},
                         {"diff", Utf8(p.page.diffPath)},
                         {"first", side(p.page.firstPath, p.info.firstPdf, p.info.firstPage)},
                         {"second", side(p.page.secondPath, p.info.secondPdf, p.info.secondPage)},
                         {"warning", Utf8(p.warning)},
                         {"only_in", onlyIn[int(p.onlyIn)]},
                         {"moved_from", p.movedFrom != 0 ? Json(p.movedFrom) : Json(nullptr)},
                         {"reviewed", p.reviewed},
                         {"regions", std::move(regions)}});
    }
    Json masks = Json::array();
    for (const PageMask& m : report.masks)
        masks.push_back({{"page", m.page == kEveryPage ? Json("*") : Json(m.page)},
                         {"x0", m.x0},
                         {"y0", m.y0},
                         {"x1", m.x1},
                         {"y1", m.y1}});
    // nlohmann-json makes an object of such a list because each item is a pair that begins with a
    // string. One item of another shape would turn the whole list into an array.
    const Json project = {
        {"name", Utf8(report.name)},
        {"folder", Utf8(report.folder)},
        {"different", report.Different()},
        {"aligned", report.aligned},
        {"threshold", report.threshold >= 0 ? Json(report.threshold) : Json(nullptr)},
        {"reduce_errors",
         report.reduceErrors >= 0 ? Json(report.reduceErrors == 1) : Json(nullptr)},
        {"resolution", report.resolution > 0 ? Json(report.resolution) : Json(nullptr)},
        {"reused_pages", report.reusedPages >= 0 ? Json(report.reusedPages) : Json(nullptr)},
        {"min_region_pixels", report.minRegionPixels},
        {"pages_left_to_review", report.PagesLeftToReview()},
        {"masks", std::move(masks)},
        {"pages", std::move(pages)}};
    return JsonText(project, 2) + "\n";
}

// One line for each region, with the pair, its pages, the kind of change and the words before and
// after, separated by tabs. A sixth field appears only for regions below the minimum size. Pages
// without regions add nothing, so the text is empty when no page has any.
std::string ChangesText(const ProjectReport& report)
{
    // A tab or line break inside a name or a text would shift the columns or split the line, so
    // each becomes a blank.
    auto clean = [](const wxString& text) {
        std::string out = text.utf8_string();
        for (char& c : out) {
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        }
        return out;
    };
    std::string text;
    for (const ReportPage& p : report.pages) {
        if (p.regions.regions.empty())
            continue;
        const wxString name = StablePairName(p.page.pairNumber, p.info.firstPdf, p.info.firstPage,
                                             p.info.secondPdf, p.info.secondPage);
        // The name is split at its first colon into two columns; later colons, as in a file name,
        // stay in the second. Trim(false) removes the blanks at the left of that part.
        const std::string pair = clean(name.BeforeFirst(':'));
        const std::string pages = clean(name.AfterFirst(':').Trim(false));
        for (size_t k = 0; k < p.regions.regions.size(); ++k) {
            const RegionWords w = k < p.words.size() ? p.words[k] : RegionWords();
            // A question mark stands for words that are not known, an empty field for a side that
            // has none.
            text += pair + "\t" + pages + "\t" + ChangeKindName(w.kind) + "\t" +
                    (w.first ? clean(*w.first) : std::string("?")) + "\t" +
                    (w.second ? clean(*w.second) : std::string("?")) +
                    (RegionBelowMinimum(p.regions.regions[k], p.minimumPixels)
                         ? "\tbelow the minimum size"
                         : "") +
                    "\n";
        }
    }
    return text;
}

std::string ReportOutcomeJson(const ProjectReport& report, const wxString& dir,
                              const ReportOutcome& outcome)
{
    Json files = Json::array();
    for (const wxString& file : outcome.files)
        files.push_back(Utf8(file));
    Json changes = Json::object();
    // The four kinds are listed even when their count is 0, so a reader finds the same keys in
    // each outcome.
    for (const ChangeKind kind :
         {ChangeKind::Text, ChangeKind::SameText, ChangeKind::Graphics, ChangeKind::Unknown})
        changes[ChangeKindName(kind)] = report.ChangesOfKind(kind);
    const Json written = {
        {"folder", Utf8(dir)},          {"index", Utf8(JoinPath(dir, kReportIndexName))},
        {"files", std::move(files)},    {"copied_images", outcome.copiedImages},
        {"pages", report.pages.size()}, {"pages_with_changes", report.PagesWithDifferences()},
        {"changes", std::move(changes)}};
    return JsonText(written, 2) + "\n";
}

// Each page is one test case, and it fails when the page counts as different. A page whose regions
// are all below the minimum size therefore passes. Both totals come from the same count, so the
// two outer elements agree.
std::string JunitXml(const ProjectReport& report)
{
    const size_t failures = report.PagesWithDifferences();
    std::string suite = Xml(report.name);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<testsuites name=\"Sidora\" tests=\"" + Number((long long)report.pages.size()) +
            "\" failures=\"" + Number((long long)failures) + "\">\n";
    text += "  <testsuite name=\"" + suite + "\" tests=\"" +
            Number((long long)report.pages.size()) + "\" failures=\"" +
            Number((long long)failures) + "\" errors=\"0\" skipped=\"0\">\n";
    for (size_t i = 0; i < report.pages.size(); ++i) {
        const ReportPage& p = report.pages[i];
        // Names say which pages were compared; the pair number keeps them
        // unique and, unlike the rank, the same across recompares.
        const wxString caseName =
            p.info.firstPdf.empty() && p.info.secondPdf.empty()
                ? wxString::Format("pair %d: ", p.page.pairNumber) + FileStem(p.page.firstPath) +
                      " / " + FileStem(p.page.secondPath)
                : StablePairName(p.page.pairNumber, p.info.firstPdf, p.info.firstPage,
                                 p.info.secondPdf, p.info.secondPage);
        text +=
            "    <testcase classname=\"" + suite + "\" name=\"" + Xml(caseName) + "\" time=\"0\"";
        // A page that passes is an empty element and needs no closing tag; the rest of the loop
        // deals with failures only.
        if (!p.different) {
            text += "/>\n";
            continue;
        }
        // The message names the words of each change, so that a CI page
        // tells what changed without opening the images.
        wxString message =
            wxString::Format("%s %% of the page differs: ", p.percent) +
            wxString::FromUTF8(
                CountOf(p.RedPixels(), "red pixel", "red pixels") + " in " +
                CountOf((long long)p.regions.regions.size(), "changed region", "changed regions"));
        wxString body;
        // With 7 changes the message names those with k from 0 to 4, then at k = 5 adds "; and 2
        // more" and stays as it is for the last one. The body gets a numbered line for all 7.
        for (size_t k = 0; k < p.words.size(); ++k) {
            const wxString change = DescribeRegionWords(p.words[k]);
            // The one-line message names the first few; the body all.
            if (k < kChangesInJunitMessage)
                message += (k == 0 ? ": " : "; ") + change;
            else if (k == kChangesInJunitMessage)
                message += wxString::Format("; and %zu more", p.words.size() - k);
            body += wxString::Format("Change %zu: ", k + 1) + change + "\n";
        }
        // Xml writes the line breaks of the body as "&#10;", which a parser turns back into line
        // breaks in element text as well as in attributes.
        text += ">\n      <failure type=\"difference\" message=\"" + Xml(message) + "\">" +
                Xml(body + "Difference image: " + p.page.diffPath +
                    (p.warning.empty() ? wxString() : "\nWarning: " + p.warning)) +
                "</failure>\n    </testcase>\n";
    }
    text += "  </testsuite>\n</testsuites>\n";
    return text;
}

std::string FileUrl(const wxString& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path.utf8_string()) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += c;
        } else {
            url += '%';
            // The upper four bits give the first digit and the lower four the second: 0xC3 becomes
            // C3.
            url += hex[u >> 4];
            url += hex[u & 15];
        }
    }
    return url;
}

// `thumbnails` and `copies` are matched to pages by index and may be shorter than the page list or
// empty; `row` checks before it uses them. Texts from the project and its documents go through
// Html, while literals, numbers and kind names are joined as they are.
std::string ReportHtml(const ProjectReport& report, const std::vector<wxString>& thumbnails,
                       const std::vector<ReportImageLinks>& copies)
{
    const bool copied = !copies.empty();
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    h += "<title>Sidora report: " + Html(report.name) + "</title>\n";
    h += "<style>\n"
         "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
         "table { border-collapse: collapse; }\n"
         "th, td { border: 1px solid #bbb; padding: 0.3em 0.6em; text-align: left; "
         "vertical-align: top; }\n"
         "th { background: #eee; }\n"
         "tr.changed td.percent { color: #c00; font-weight: bold; }\n"
         "td.thumb img { display: block; border: 1px solid #999; }\n"
         "tr.unreviewed td.reviewed { color: #c00; }\n"
         ".warning { color: #a60; }\n"
         "ol.words { margin: 0; padding-left: 1.5em; }\n"
         "del { color: #c00; } ins { color: #070; text-decoration: none; }\n"
         "summary { cursor: pointer; font-weight: bold; margin: 0.5em 0; }\n"
         "</style>\n</head>\n<body>\n";
    h += "<h1>" + Html(report.name) + "</h1>\n";
    h += "<p>Project folder: <code>" + Html(report.folder) + "</code></p>\n";

    // What a reader needs first: how much was compared and what changed.
    const size_t changedPages = report.PagesWithDifferences();
    h += "<h2>Summary</h2>\n<table id=\"summary\">\n";
    h +=
        "<tr><th>Pages compared</th><td>" + Number((long long)report.pages.size()) + "</td></tr>\n";
    h += "<tr><th>Pages with changes</th><td>" + Number((long long)changedPages) + "</td></tr>\n";
    const std::pair<ChangeKind, const char*> kinds[] = {
        {ChangeKind::Text, "Changes of text"},
        {ChangeKind::SameText, "Changes of drawing, same text"},
        {ChangeKind::Graphics, "Changes of graphics"},
        {ChangeKind::Unknown, "Changes whose words are not recorded"}};
    // The first three kinds are shown even at zero. The last one gets a row only when such changes
    // exist.
    for (const auto& [kind, label] : kinds) {
        const size_t count = report.ChangesOfKind(kind);
        if (kind != ChangeKind::Unknown || count > 0)
            h += std::string("<tr><th>") + label + "</th><td>" + Number((long long)count) +
                 "</td></tr>\n";
    }
    h += "</table>\n";
    if (!copied)
        h += "<p id=\"image-links\">The links to the full images point into the project folder "
             "<code>" +
             Html(report.folder) +
             "</code>: they work on this computer while the project is kept. A report written "
             "with <code>--copy-images</code> holds its own copies.</p>\n";

    h += "<h2>Documents</h2>\n<table id=\"documents\">\n<tr><th>First</th><th>Second</th></tr>\n";
    // The longer side sets the number of rows, and the shorter one gets empty cells: 3 first and 1
    // second document make 3 rows, two of them without a second entry.
    const size_t rows = std::max(report.firstDocuments.size(), report.secondDocuments.size());
    for (size_t i = 0; i < rows; ++i) {
        h += "<tr><td>" + (i < report.firstDocuments.size() ? Html(report.firstDocuments[i]) : "") +
             "</td><td>" +
             (i < report.secondDocuments.size() ? Html(report.secondDocuments[i]) : "") +
             "</td></tr>\n";
    }
    h += "</table>\n";

    h += "<h2>Settings</h2>\n<table id=\"settings\">\n";
    h += "<tr><th>Threshold</th><td>" +
         Html(SettingText(report.threshold, wxString::Format("%d", report.threshold))) +
         "</td></tr>\n";
    // A value of -1 also selects "on" here, but SettingText then drops it and answers "not
    // recorded".
    h += "<tr><th>Reduce errors</th><td>" +
         Html(SettingText(report.reduceErrors, report.reduceErrors ? "on" : "off")) +
         "</td></tr>\n";
    h += "<tr><th>Resolution</th><td>" +
         Html(report.resolution > 0 ? wxString::Format("%d dpi", report.resolution)
                                    : wxString("not recorded")) +
         "</td></tr>\n";
    if (report.minRegionPixels > 0)
        h += "<tr><th>Minimum region size</th><td id=\"min-region\">" +
             Number(report.minRegionPixels) + " pixels at 72 dpi</td></tr>\n";
    // The masks, one a line as the masks file has them (page, then the
    // corners in points of the displayed page).
    std::string masks = report.masksError.empty() ? "none" : Html(report.masksError);
    // The first mask replaces the starting text, so "none" or the error message is seen only when
    // no mask is listed.
    for (size_t i = 0; i < report.masks.size(); ++i)
        masks = (i == 0 ? "" : masks + "<br>") + Html(FormatMaskLine(report.masks[i]));
    h += "<tr><th>Masks</th><td id=\"masks\">" + masks + "</td></tr>\n</table>\n";

    h += "<h2>Totals</h2>\n<table id=\"totals\">\n";
    h += "<tr><th>Pages</th><td>" + Number((long long)report.pages.size()) + "</td></tr>\n";
    h += "<tr><th>Pages with differences</th><td>" + Number((long long)changedPages) +
         "</td></tr>\n";
    h += "<tr><th>Pages with size warnings</th><td>" +
         Number((long long)report.PagesWithWarnings()) + "</td></tr>\n";
    h += "<tr><th>Pages left to review</th><td id=\"left-to-review\">" +
         Number((long long)report.PagesLeftToReview()) + "</td></tr>\n</table>\n";

    // Shared by the tables of changed and of identical pages, whose rows both come from `row`; a
    // new column has to be added in both places.
    const std::string header =
        std::string("<tr><th>#</th><th>Errors %</th><th>File1</th>"
                    "<th>File2</th><th>Warnings</th><th>Reviewed</th><th>Changes</th>"
                    "<th>Words</th><th>Difference image</th><th>") +
        (copied ? "Full images" : "Full images (in the project folder)") + "</th></tr>\n";
    // Builds one table row. The row's id counts positions in the report from 1, like the thumbnail
    // file names, while the first column shows the pair number; the two usually differ because the
    // pages are not in pair order.
    auto row = [&](size_t i) {
        const ReportPage& p = report.pages[i];
        const bool changed = p.different;
        std::string classes = changed ? "changed" : "";
        // Independent of the first class: a row can carry both, and the blank is needed only then.
        if (p.needsReview)
            classes += classes.empty() ? "unreviewed" : " unreviewed";
        std::string r = "<tr id=\"page-" + Number((long long)i + 1) + "\"" +
                        (classes.empty() ? "" : " class=\"" + classes + "\"") + ">";
        // "#" is the page pair's number, the one masks and marks use.
        r += "<td class=\"pair\">" + Number((long long)p.page.pairNumber) + "</td>";
        r += "<td class=\"percent\">" + Html(p.percent) + "</td>";
        r +=
            "<td>" + Html(p.firstText.empty() ? FileStem(p.page.firstPath) : p.firstText) + "</td>";
        r += "<td>" + Html(p.secondText.empty() ? FileStem(p.page.secondPath) : p.secondText) +
             "</td>";
        r += "<td class=\"warning\">" + Html(p.warning) + "</td>";
        // Three states: "yes" for a reviewed page, "no" for one that still needs a review, and an
        // empty cell for one that needs none.
        r += std::string("<td class=\"reviewed\">") +
             (p.reviewed      ? "yes"
              : p.needsReview ? "no"
                              : "") +
             "</td>";
        const auto below = std::count_if(p.regions.regions.begin(), p.regions.regions.end(),
                                         [&p](const ChangedRegion& region) {
                                             return RegionBelowMinimum(region, p.minimumPixels);
                                         });
        r += "<td>" +
             (!p.regions.regions.empty()
                  ? CountOf((long long)p.regions.regions.size(), "region", "regions") + ", " +
                        CountOf(p.RedPixels(), "red pixel", "red pixels") +
                        (below > 0 ? ", " + Number(below) + " below the minimum size" : "")
                  : std::string("none")) +
             "</td>";
        // Each region's words before and after, in the order of the regions.
        r += "<td class=\"words\">";
        if (!p.words.empty()) {
            r += "<ol class=\"words\">";
            for (const RegionWords& w : p.words) {
                r += std::string("<li>") + ChangeKindName(w.kind);
                // Only a change of text has two sides to show. For the same text one side is
                // enough, and the other kinds get by with their name. value_or lets a missing side
                // appear as empty.
                if (w.kind == ChangeKind::Text)
                    r += ": <del>" + Html(w.first.value_or("")) + "</del> &rarr; <ins>" +
                         Html(w.second.value_or("")) + "</ins>";
                else if (w.kind == ChangeKind::SameText)
                    r += ": " + Html(w.first.value_or(""));
                r += "</li>";
            }
            r += "</ol>";
        }
        r += "</td>";
        // These links into the project folder are the starting point; below, each is replaced on
        // its own if a copy of that image exists. FileUrl returns plain ASCII, so FromUTF8 loses
        // nothing.
        ReportImageLinks links{wxString::FromUTF8(FileUrl(p.page.diffPath)),
                               wxString::FromUTF8(FileUrl(p.page.firstPath)),
                               wxString::FromUTF8(FileUrl(p.page.secondPath))};
        if (i < copies.size()) {
            // The pairs hold pointers, so the assignment reaches `links` itself and not a copy. An
            // empty name means that this image was not copied.
            for (const auto& [copy, link] : {std::pair(&copies[i].diff, &links.diff),
                                             std::pair(&copies[i].first, &links.first),
                                             std::pair(&copies[i].second, &links.second)}) {
                if (!copy->empty())
                    *link = *copy;
            }
        }
        r += "<td class=\"thumb\">";
        // Without a thumbnail the cell stays empty; the next cell still links to the difference
        // image.
        if (i < thumbnails.size() && !thumbnails[i].empty())
            r += "<a href=\"" + Html(links.diff) + "\"><img src=\"" + Html(thumbnails[i]) +
                 "\" alt=\"Difference image of page " + Number((long long)i + 1) + "\"></a>";
        r += "</td>";
        r += "<td><a href=\"" + Html(links.diff) + "\">difference</a><br><a href=\"" +
             Html(links.first) + "\">first</a><br><a href=\"" + Html(links.second) +
             "\">second</a></td>";
        r += "</tr>\n";
        return r;
    };

    // The changed pages, most different first as in the viewer; then the
    // identical ones folded away, in the order of their pairs.
    std::vector<size_t> same;
    h += "<h2>Changed pages</h2>\n<table id=\"pages\">\n" + header;
    for (size_t i = 0; i < report.pages.size(); ++i) {
        // Goes by whether there are regions and not by `different`: a page with nothing but
        // regions below the minimum size stays in the first table, without the "changed" class.
        if (report.pages[i].regions.regions.empty())
            same.push_back(i);
        else
            h += row(i);
    }
    h += "</table>\n";
    std::stable_sort(same.begin(), same.end(), [&report](size_t a, size_t b) {
        return report.pages[a].page.pairNumber < report.pages[b].page.pairNumber;
    });
    h += "<h2>Identical pages</h2>\n";
    if (same.empty()) {
        h += "<p>None.</p>\n";
    } else {
        h += "<details id=\"identical\">\n<summary>" +
             CountOf((long long)same.size(), "identical page", "identical pages") +
             ", in page order</summary>\n<table id=\"identical-pages\">\n" + header;
        for (const size_t i : same)
            h += row(i);
        h += "</table>\n</details>\n";
    }
    h += "</body>\n</html>\n";
    return h;
}

// `written` becomes true only at the very end. A failure leaves `message`, a cancellation sets
// `cancelled`, and in both cases files written so far stay in the folder. The entries in `files`
// are relative to `dir`.
ReportOutcome WriteReport(const ProjectReport& report, const wxString& dir,
                          ProgressReporter& progress, const ReportOptions& options)
{
    ReportOutcome outcome;
    // The chosen folder itself may be a link, but the subfolders may not: a link in their place
    // would lead the pictures out of the report folder.
    if (!EnsureRealFolder(dir, true)) {
        outcome.message = "Cannot write the report into \"" + dir + "\": it is not a folder.";
        return outcome;
    }
    const wxString thumbDir = JoinPath(dir, kReportThumbnailFolder);
    if (!EnsureRealFolder(thumbDir, false)) {
        outcome.message = "Cannot make the folder \"" + thumbDir + "\".";
        return outcome;
    }

    const size_t n = report.pages.size();
    // Sized before the workers start. Each of them writes only the element of the page it has
    // taken and the vector does not grow, so no lock is needed.
    std::vector<wxString> thumbnails(n);
    // The difference images pass through buffers of several megabytes.
    KeepPageBuffersWarm();
    {
        RunProgressScope open(progress, kReportTitle, int(n));
        // `next` hands out the pages, and `done` counts the finished ones for the progress
        // display. They differ by the pages still being drawn.
        std::atomic<size_t> next{0}, done{0};
        std::atomic<bool> stop{false};
        auto work = [&]() {
            // The atomic increment gives each index to exactly one worker. `stop` is checked
            // before a page is taken, so after a cancellation each worker finishes the page it has
            // and takes no other.
            for (size_t i; !stop && (i = next++) < n;) {
                const RgbImage thumb = MakeThumbnail(report.pages[i]);
                const wxString name = wxString::Format("page-%zu.png", i + 1);
                const wxString path = JoinPath(thumbDir, name);
                // SavePng writes through the safe writer: whatever is in
                // the thumbnail's place (a link, a FIFO) is replaced.
                if (thumb.IsOk() && SavePng(thumb, path))
                    thumbnails[i] = wxString(kReportThumbnailFolder) + "/" + name;
                // Counted even when no thumbnail came out, so that the progress still reaches the
                // end.
                ++done;
            }
        };
        const unsigned threads = UsableCpuCount();
        std::vector<std::future<void>> workers;
        // No more workers than pages. std::launch::async is required: a deferred task would not
        // start by itself, wait_for would return at once, and no thumbnail would be drawn.
        for (unsigned t = 0; t < threads && t < n; ++t)
            workers.push_back(std::async(std::launch::async, work));
        for (std::future<void>& w : workers) {
            // Progress is reported from this thread alone, about every 30 milliseconds. After a
            // cancellation the loop keeps waiting without reporting, since the workers use local
            // variables of this function and must end before it returns.
            while (w.wait_for(std::chrono::milliseconds(30)) == std::future_status::timeout) {
                const size_t d = done;
                if (!stop && !progress.Update(int(d), wxString::Format("Page %zu of %zu",
                                                                       std::min(d + 1, n), n)))
                    stop = true;
            }
        }
        // Checked only after all workers have ended. Thumbnails already saved stay on disk but are
        // not listed in the outcome.
        if (stop) {
            outcome.cancelled = true;
            return outcome;
        }
    }

    // Collected after the threads are done, so the list follows the order of the pages and not the
    // order in which they were finished.
    for (const wxString& thumb : thumbnails) {
        if (!thumb.empty())
            outcome.files.push_back(thumb);
    }

    // The full images, copied so that the folder works on its own (each
    // through the safe writer; a page whose image cannot be copied keeps
    // its link into the project folder).
    std::vector<ReportImageLinks> copies;
    if (options.copyImages) {
        const wxString imagesDir = JoinPath(dir, kReportImagesFolder);
        if (!EnsureRealFolder(imagesDir, false)) {
            outcome.message = "Cannot make the folder \"" + imagesDir + "\".";
            return outcome;
        }
        for (const ReportPage& p : report.pages) {
            // The three names start empty, which tells ReportHtml to keep the link into the
            // project folder for that image.
            ReportImageLinks links;
            const std::pair<const wxString*, wxString*> sides[] = {
                {&p.page.diffPath, &links.diff},
                {&p.page.firstPath, &links.first},
                {&p.page.secondPath, &links.second}};
            const char* names[] = {"diff", "first", "second"};
            for (int k = 0; k < 3; ++k) {
                // The pair number and the side together make the name unique: pair 7 gives
                // "pair-7-diff.png", "pair-7-first.png" and "pair-7-second.png".
                const wxString name =
                    wxString::Format("pair-%d-%s.png", p.page.pairNumber, names[k]);
                const wxString relative = wxString(kReportImagesFolder) + "/" + name;
                // Only the project's own PNG images are copied: a damaged or
                // planted "project.txt" naming a file elsewhere must not
                // carry it into a folder that is handed on. Such a page
                // keeps its link.
                PngHeader header;
                // InsideFolder compares resolved paths, so a link in the project folder that leads
                // elsewhere is passed over too. Only this one image is skipped; the other sides of
                // the page are still tried.
                if (!InsideFolder(report.folder, *sides[k].first) ||
                    !ReadPngHeader(*sides[k].first, header))
                    continue;
                // A nonzero result is the error that goes into the message, and the report ends
                // there without its index.
                if (const int err = CopyFileSafely(std::string(sides[k].first->fn_str()),
                                                   std::string(JoinPath(imagesDir, name).fn_str()));
                    err != 0) {
                    outcome.message = CannotSaveMessage(JoinPath(imagesDir, name), err);
                    return outcome;
                }
                *sides[k].second = relative;
                // Listed only after the copy has succeeded, so `files` names nothing that was not
                // written.
                outcome.files.push_back(relative);
                ++outcome.copiedImages;
            }
            // Added for each page, even when none of its images was copied. Leaving a page out
            // would give the pages after it the wrong links.
            copies.push_back(links);
            // Asked once for each page, so copying many large images can still be cancelled
            // between two pages.
            if (!progress.KeepAlive()) {
                outcome.cancelled = true;
                return outcome;
            }
        }
    }

    // The three texts are complete before the first file is written. The index is written last, so
    // a failure with one of the others leaves no new index that refers to an unfinished report.
    const std::pair<const char*, std::string> files[] = {
        {kReportJsonName, ProjectJson(report)},
        {kReportJunitName, JunitXml(report)},
        {kReportIndexName, ReportHtml(report, thumbnails, copies)},
    };
    for (const auto& [name, bytes] : files) {
        const wxString path = JoinPath(dir, name);
        if (!ReplaceFile(path, bytes)) {
            outcome.message = CannotSaveMessage(path);
            return outcome;
        }
        outcome.files.push_back(name);
    }
    outcome.written = true;
    return outcome;
}
