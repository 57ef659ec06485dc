/*
 * Keeps one optional region result per page, filled from the stored regions, by a search of a
 * single difference image on demand, or by a threaded pass over the missing pages. Load has to
 * come first, as it sizes this cache to the page list and settles whether results may go to disk.
 * The walk between changes and the word lookups go through RegionsOf, so they may decode images
 * and append to the file, while the MayHave queries look only at the cache. Worker threads run the
 * const search alone; the calling thread moves their results into the cache.
 */
#include "viewer/PageChanges.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <wx/filefn.h>
#include <wx/log.h>

#include "engine/ChangedRegions.h"
#include "engine/PageImageFiles.h"
#include "projects/Project.h"
#include "projects/ProjectFiles.h"
#include "settings/AppState.h"
#include "settings/Services.h"

namespace {

wxString FileNameOf(const wxString& path)
{
    const size_t slash = path.find_last_of(wxFILE_SEP_PATH);
    return slash == wxString::npos ? path : path.substr(slash + 1);
}

}  // namespace

void PageChanges::Load(const wxString& folder, const std::vector<PageResult>& pageList)
{
    projectDir = folder;
    // The cache is written only into a project that may be written: a
    // list line naming a folder elsewhere is read, never changed.
    const Project owner = Project::OpenByLine(AppSettings.baseDir, folder);
    cacheDir = owner.Writable() ? owner.Folder() : wxString();
    pageWords = owner.ChangedPageWords();
    pages = pageList;
    known.assign(pages.size(), std::nullopt);
    std::map<wxString, PageRegions> stored = ReadRegionsFile(projectDir);
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto it = stored.find(FileNameOf(pages[i].diffPath));
        // A matching name is not enough: a stored entry that does not fit the image leaves the
        // page unknown, to be searched when first needed.
        if (it != stored.end() && RegionsMatchImage(it->second, pages[i].diffPath))
            known[i] = it->second;
    }
}

bool PageChanges::IsKnown(size_t index) const
{
    return index < known.size() && known[index].has_value();
}

// The index is not checked here, so the caller must pass one below Count(). Only `pages` is read,
// not `known`, which lets several workers run this at once while the page list stays unchanged.
PageRegions PageChanges::Find(size_t index, const RgbImage* diff) const
{
    const PageResult& page = pages[index];
    RgbImage loaded;
    if (!diff) {
        loaded = LoadPngImage(page.diffPath);
        diff = &loaded;
    }
    // The page images record the resolution they were rendered at.
    PageRegions found = FindPageRegions(*diff, PngFileResolution(page.firstPath), -1, -1);
    found.diffName = FileNameOf(page.diffPath);
    return found;
}

// The reference points into `known`, so it holds only until Load, Store or a new search replaces
// that entry.
const PageRegions& PageChanges::RegionsOf(size_t index, const RgbImage* diff)
{
    static const PageRegions none;
    if (index >= pages.size())
        return none;
    std::optional<PageRegions>& slot = known[index];
    const bool sizeDiffers = slot && diff && diff->IsOk() &&
                             (diff->GetWidth() != slot->width || diff->GetHeight() != slot->height);
    if (!slot || sizeDiffers) {
        // An image that failed to decode is passed on as null, which makes Find read the file
        // instead. A result of width 0 fills the slot too, but is kept out of the file.
        slot = Find(index, diff && diff->IsOk() ? diff : nullptr);
        // Kept for next time; a project that cannot be written to only
        // costs the search again.
        if (slot->width > 0 && !cacheDir.empty()) {
            wxLogNull quiet;
            (void)AppendPageRegions(cacheDir, pages[index].diffPath, *slot);
        }
    }
    return *slot;
}

bool PageChanges::FindAll(int threads, const std::function<bool(size_t done)>& step)
{
    std::vector<size_t> missing;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!known[i])
            missing.push_back(i);
    }
    if (missing.empty())
        return true;
    if (threads <= 0)
        threads = int(UsableCpuCount());
    std::vector<PageRegions> found(missing.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<size_t> done{0};
    auto work = [&]() {
        // The shared counter hands each position in `missing` to one worker, which writes only
        // that element of `found`, so no lock is needed. A stop takes effect between pages: a
        // search under way is finished first.
        for (size_t k; !stop && (k = next++) < missing.size();) {
            found[k] = Find(missing[k], nullptr);
            ++done;
        }
    };
    // The calling thread only reports progress, so that a window stays
    // responsive while the images are read.
    std::vector<std::future<void>> workers;
    for (int t = 0; t < threads && size_t(t) < missing.size(); ++t)
        workers.push_back(std::async(std::launch::async, work));
    for (std::future<void>& w : workers) {
        // The 20 ms timeout sets the pace of the reports, so `step` may see the same count twice
        // or a count that grew by several pages.
        while (w.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout) {
            if (step && !stop && !step(done))
                stop = true;
        }
    }
    // The workers may finish between two timeouts, so the final count is reported here. A refusal
    // at this point still discards all the results.
    if (stop || (step && !step(done)))
        return false;
    // Both lists share positions: with pages 2 and 5 missing, `found[1]` goes to `known[5]`.
    for (size_t k = 0; k < missing.size(); ++k)
        known[missing[k]] = std::move(found[k]);
    (void)SaveFile();
    return true;
}

void PageChanges::Store(size_t index, PageRegions regions)
{
    // Only memory changes here; SaveFile is what writes the result to disk.
    if (index < known.size())
        known[index] = std::move(regions);
}

bool PageChanges::SaveFile() const
{
    if (cacheDir.empty())
        return false;
    std::vector<PageRegions> all;
    for (const std::optional<PageRegions>& page : known) {
        if (page && page->width > 0)
            all.push_back(*page);
    }
    return WriteRegionsFile(cacheDir, std::move(all));
}

std::optional<PageChanges::Position> PageChanges::Next(size_t page, int region)
{
    if (page >= pages.size())
        return std::nullopt;
    // On a page with three regions, -1 leads to region 0 and 1 to region 2, while 2 gives 3, which
    // is out of range, and the walk moves on to later pages.
    if (size_t(region + 1) < RegionsOf(page).regions.size())
        return Position{page, size_t(region + 1)};
    for (size_t p = page + 1; p < pages.size(); ++p) {
        if (!RegionsOf(p).regions.empty())
            return Position{p, 0};
    }
    return std::nullopt;
}

std::optional<PageChanges::Position> PageChanges::Previous(size_t page, int region)
{
    if (page >= pages.size())
        return std::nullopt;
    // Region 0 and -1 have nothing before them on this page and fall through to the earlier ones.
    // An index equal to the count is accepted and gives the last region.
    if (region > 0 && size_t(region) <= RegionsOf(page).regions.size())
        return Position{page, size_t(region - 1)};
    // The test comes before the decrement, so the loop visits `page - 1` down to 0 without the
    // unsigned index wrapping, and does nothing for page 0.
    for (size_t p = page; p-- > 0;) {
        const size_t count = RegionsOf(p).regions.size();
        if (count > 0)
            return Position{p, count - 1};
    }
    return std::nullopt;
}

bool PageChanges::MayHaveNext(size_t page, int region) const
{
    if (page >= pages.size())
        return false;
    // An unknown page answers true, so Next may still return nothing after this has said yes.
    if (!known[page] || size_t(region + 1) < known[page]->regions.size())
        return true;
    for (size_t p = page + 1; p < pages.size(); ++p) {
        if (!known[p] || !known[p]->regions.empty())
            return true;
    }
    return false;
}

bool PageChanges::MayHavePrevious(size_t page, int region) const
{
    if (page >= pages.size())
        return false;
    if (region > 0)
        return true;
    for (size_t p = page; p-- > 0;) {
        if (!known[p] || !known[p]->regions.empty())
            return true;
    }
    return false;
}

RegionWords PageChanges::WordsOf(size_t index, size_t region)
{
    if (index >= pages.size())
        return {};
    const PageRegions& page = RegionsOf(index);
    if (region >= page.regions.size())
        return {};
    // The lookup gives null for an image without recorded words and, unlike `operator[]`, adds no
    // entry to the map.
    auto wordsOf = [this](int set, const wxString& image) -> const PageWords* {
        const auto it = pageWords.find(PageWordsKey(set, image));
        return it == pageWords.end() ? nullptr : &it->second;
    };
    // The resolution stored with the regions comes first; the page image is asked only when none
    // was recorded.
    const int dpi =
        page.resolution > 0 ? page.resolution : PngFileResolution(pages[index].firstPath);
    return WordsOfRegion(wordsOf(1, pages[index].firstPath), wordsOf(2, pages[index].secondPath),
                         page.regions[region], dpi);
}

wxString PageChanges::WordsLine(size_t index, int region)
{
    // Region -1, the place before a page's first change, returns here, before RegionsOf could
    // start a search.
    if (index >= pages.size() || region < 0)
        return {};
    const size_t count = RegionsOf(index).regions.size();
    if (size_t(region) >= count)
        return {};
    return wxString::Format("Change %d of %zu: ", region + 1, count) +
           DescribeRegionWords(WordsOf(index, size_t(region)));
}
