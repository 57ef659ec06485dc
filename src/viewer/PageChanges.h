// The changed regions of a project's pages, in the order of its page list,
// and the walk from one change to the next across pages. Regions come from
// the project's regions file; a page it has no valid line for gets them
// found again in its difference image when they are first needed, and the
// file keeps them for next time.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/RgbImage.h"
#include <wx/string.h>

#include "projects/PageWords.h"
#include "projects/RegionsFile.h"
#include "viewer/PageList.h"

class PageChanges {
public:
    // Takes the pages (in list order) and the valid lines of the project's
    // regions file that still match their difference images.
    void Load(const wxString& projectDir, const std::vector<PageResult>& pages);

    size_t Count() const { return pages.size(); }
    // Whether page `index`'s regions are at hand without reading its image.
    bool IsKnown(size_t index) const;
    // Page `index`'s regions, largest first. When they are not known, or
    // `diff` (the page's difference image, when the caller has it decoded)
    // has another size than they were found in, they are found in `diff` or
    // in the image file and appended to the regions file.
    const PageRegions& RegionsOf(size_t index, const RgbImage* diff = nullptr);

    // The regions of page `index` found in `diff` (read from the page's
    // difference image when null), as RegionsOf would find them; touches
    // nothing, so it may run on any thread.
    PageRegions Find(size_t index, const RgbImage* diff) const;
    // Takes regions found with Find for page `index`.
    void Store(size_t index, PageRegions regions);
    // Writes the whole regions file from every page's known regions; only
    // into a project that may be written (false otherwise).
    bool SaveFile() const;

    // Finds the regions of every page not known yet, `threads` pages at a
    // time (0: one per core), calling `step` after each page on the calling
    // thread, then writes the whole regions file once when anything was
    // found. `step` returning false stops early (nothing is written).
    // Returns false when stopped.
    bool FindAll(int threads, const std::function<bool(size_t done)>& step = {});

    // A position in the walk: a page and one of its regions.
    struct Position {
        size_t page = 0;
        size_t region = 0;
        bool operator==(const Position&) const = default;
    };
    // The change after region `region` of page `page` (`region` -1: before
    // the page's first): the next region of that page, largest first, or
    // else the largest of the next page with changes. Finds the regions of
    // pages on the way when needed. Nothing at the end.
    std::optional<Position> Next(size_t page, int region);
    // The change before: the previous region of the page, or else the
    // smallest of the previous page with changes.
    std::optional<Position> Previous(size_t page, int region);
    // Whether Next or Previous could find a change, without reading any
    // image: pages whose regions are not known yet count as having some.
    bool MayHaveNext(size_t page, int region) const;
    bool MayHavePrevious(size_t page, int region) const;

    // The words of region `region` of page `index` (see WordsOfRegion):
    // from the text the project recorded of its changed pages ("words.txt").
    RegionWords WordsOf(size_t index, size_t region);
    // The line the viewer shows for that change: its number, its kind and
    // the words before and after, e.g. `Change 1 of 2: text: "19.99" ->
    // "21.99"`. Empty for a page without that region.
    wxString WordsLine(size_t index, int region);

private:
    wxString projectDir;
    PageWordsMap pageWords;
    // The resolved folder the regions cache is written to; empty when the
    // project may not be written (Project::Writable).
    wxString cacheDir;
    std::vector<PageResult> pages;
    std::vector<std::optional<PageRegions>> known;
};
