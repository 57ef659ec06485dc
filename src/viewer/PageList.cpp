#include "viewer/PageList.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "engine/PageImageFiles.h"
#include "projects/AlignedPages.h"
#include "projects/Project.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"

namespace {

// Reads a text file of two-line groups into `map`: the second line of a
// group under its first line; a later group replaces an earlier one. An
// unpaired last line is ignored. False when the file is missing or
// unreadable.
bool ReadPairs(const wxString& path, std::map<wxString, wxString>& map, bool keyIsFirst)
{
    TextFile file;
    if (file.Load(path) != TextFile::Status::Ok)
        return false;
    const auto& lines = file.Lines();
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (keyIsFirst)
            map[lines[i]] = lines[i + 1];
        else
            map[lines[i + 1]] = lines[i];
    }
    return true;
}

}  // namespace

void SortPagesDescending(std::vector<PageResult>& pages)
{
    // wxString's comparison is by character code, and a prefix sorts before
    // the longer string.
    std::stable_sort(pages.begin(), pages.end(), [](const PageResult& a, const PageResult& b) {
        return a.diffPath.compare(b.diffPath) > 0;
    });
}

bool PageList::Load(const wxString& folder)
{
    currentProjectDir = folder;
    projectDir = folder;
    pdfOfImage.clear();
    warningOfDiff.clear();

    const wxString sep = wxFileName::GetPathSeparator();
    ReadPairs(projectDir + sep + "warnings.txt", warningOfDiff, true);
    hasPdfPaths = ReadPairs(projectDir + sep + "PdfPaths.txt", pdfOfImage, false);

    aligned = IsProjectAligned(projectDir);
    movedPages.clear();
    if (aligned) {
        for (const MovedPage& moved : ReadMovedPages(projectDir))
            movedPages.insert({moved.firstStem, moved.secondStem});
    }
    minRegionPixels = std::max(
        0, Project::OpenByLine(AppSettings.baseDir, projectDir).Settings().minRegionPixels);
    current = 0;
    pages.clear();
    marks.clear();
    // A project whose run was interrupted may list only its first pages:
    // it is damaged, not a smaller result.
    if (IsProjectIncomplete(projectDir))
        return false;

    std::vector<PagePair> pairs;
    if (ReadPagePairs(projectDir, pairs) == TextFile::Status::Ok) {
        for (const PagePair& pair : pairs) {
            PageResult page{pair.diffPath, pair.firstPath, pair.secondPath, pair.pair};
            // Regular files only: a FIFO in an image's place would block the
            // viewer for good.
            if (!IsRegularFile(page.diffPath) || !IsRegularFile(page.firstPath) ||
                !IsRegularFile(page.secondPath)) {
                pages.clear();
                return false;
            }
            pages.push_back(std::move(page));
        }
    }
    // A recompare renames the difference images but keeps "warnings.txt":
    // the pages of one set only and the moved pages keep their warning all
    // the same.
    for (const PageResult& page : pages) {
        if (warningOfDiff.find(page.diffPath) != warningOfDiff.end())
            continue;
        const OnlyIn side = OnlyInOf(page);
        if (side != OnlyIn::Both)
            warningOfDiff[page.diffPath] =
                side == OnlyIn::First ? kOnlyInFirstWarning : kOnlyInSecondWarning;
        else if (const long from = MovedFrom(page); from != 0)
            warningOfDiff[page.diffPath] = MovedPageWarning(from, PageNumberOf(page.secondPath));
    }
    SortPagesDescending(pages);
    marks = ReadReviewMarks(projectDir);
    return !pages.empty();
}

long PageList::PageNumberOf(const wxString& imagePath)
{
    return PageNumberOfImage(imagePath);
}

wxString PageList::PercentText(const wxString& diffPath)
{
    return wxFileName(diffPath).GetFullName().Left(5);
}

wxString PageList::PageColumnText(const wxString& imagePath) const
{
    const long page = PageNumberOf(imagePath);
    const auto it = pdfOfImage.find(imagePath);
    // A blank page (empty PDF path) has no document to name.
    if (it == pdfOfImage.end() || it->second.empty())
        return {};
    wxString text = wxFileName(it->second).GetFullName();
    if (page != 0)
        text << " -page " << page;
    return text;
}

long PageList::MovedFrom(const PageResult& page) const
{
    if (movedPages.empty() ||
        movedPages.count({FileStem(page.firstPath), FileStem(page.secondPath)}) == 0)
        return 0;
    return PageNumberOf(page.firstPath);
}

wxString PageList::WarningText(const wxString& diffPath) const
{
    const auto it = warningOfDiff.find(diffPath);
    return it == warningOfDiff.end() ? wxString() : it->second;
}

PageInfo PageList::InfoOf(size_t index) const
{
    PageInfo info;
    if (index >= pages.size())
        return info;
    const PageResult& page = pages[index];
    info.firstPage = PageNumberOf(page.firstPath);
    info.secondPage = PageNumberOf(page.secondPath);

    // A blank side (empty PDF path) gets no label.
    if (const auto it = pdfOfImage.find(page.firstPath);
        it != pdfOfImage.end() && !it->second.empty()) {
        info.firstPdf = it->second;
        info.leftLabel << info.firstPdf << " -page " << info.firstPage;
    }
    // The second page decides the button, as only it stays set; a page of
    // the first set alone opens its own side.
    if (const auto it = pdfOfImage.find(page.secondPath); it != pdfOfImage.end()) {
        if (!it->second.empty()) {
            info.secondPdf = it->second;
            info.rightLabel << info.secondPdf << " -page " << info.secondPage;
        }
        info.openEnabled = !it->second.empty() || !info.firstPdf.empty();
    }
    return info;
}

OnlyIn PageList::OnlyInOf(const PageResult& page) const
{
    auto side = [this](const wxString& image) {
        const auto it = pdfOfImage.find(image);
        return it == pdfOfImage.end() ? 0 : it->second.empty() ? -1 : 1;
    };
    const int first = side(page.firstPath), second = side(page.secondPath);
    if (first == 1 && second == -1)
        return OnlyIn::First;
    if (first == -1 && second == 1)
        return OnlyIn::Second;
    return OnlyIn::Both;
}

NavigationState PageList::UpdateNavigation()
{
    NavigationState state;
    const size_t count = pages.size();
    if (count == 0) {
        current = 0;
        return state;
    }
    if (current == 0) {
        state = {false, true};
    } else if (current == count - 1) {
        state = {true, false};
    } else if (current > count - 1) {
        current = static_cast<unsigned>(count - 1);
        state = {true, false};
    } else {
        state = {true, true};
    }
    if (count == 1)
        state = {false, false};
    return state;
}

PageList::Step PageList::GoNext()
{
    if (pages.empty())
        return Step::None;
    if (current >= pages.size() - 1)
        return Step::EndReached;
    ++current;
    return Step::Moved;
}

PageList::Step PageList::GoPrevious()
{
    if (pages.empty() || current == 0)
        return Step::None;
    --current;
    return Step::Moved;
}

bool PageList::IsReviewed(size_t index) const
{
    return index < pages.size() && marks.count(pages[index].pairNumber) != 0;
}

wxString PageList::ReviewedText(size_t index) const
{
    return IsReviewed(index) ? "yes" : "";
}

double PageList::PercentOf(const wxString& diffPath)
{
    double percent = 0;
    return PercentText(diffPath).ToCDouble(&percent) ? percent : 0;
}

bool PageList::NeedsReview(size_t index, const RedPixelQuery& hasRedPixel) const
{
    if (index >= pages.size() || IsReviewed(index))
        return false;
    // With a minimum region size only the regions tell: a page named above
    // "00.00" may hold nothing but regions below it.
    if (minRegionPixels > 0 && hasRedPixel)
        return hasRedPixel(index);
    // A name above "00.00" has red pixels; "00.00" may still have a few
    // (less than 0.005 percent), which only the image itself tells.
    return PercentOf(pages[index].diffPath) > 0 || (hasRedPixel && hasRedPixel(index));
}

size_t PageList::UnreviewedCount(const RedPixelQuery& hasRedPixel) const
{
    size_t count = 0;
    for (size_t i = 0; i < pages.size(); ++i)
        count += NeedsReview(i, hasRedPixel) ? 1 : 0;
    return count;
}

std::optional<size_t> PageList::NextUnreviewed(const RedPixelQuery& hasRedPixel) const
{
    for (size_t i = size_t(current) + 1; i < pages.size(); ++i) {
        if (NeedsReview(i, hasRedPixel))
            return i;
    }
    return std::nullopt;
}

bool PageList::SetReviewed(size_t index, bool reviewed, const std::vector<ChangedRegion>& regions)
{
    if (index >= pages.size() || pages[index].pairNumber <= 0)
        return false;
    const int pair = pages[index].pairNumber;
    std::optional<ReviewMark> mark;
    if (reviewed)
        mark = ReviewMarkOf(regions);
    // Marks are written only into a project that may be written.
    const Project owner = Project::OpenByLine(AppSettings.baseDir, projectDir);
    if (!owner.Writable() || !SetReviewMark(owner.Folder(), pair, mark))
        return false;
    if (mark)
        marks[pair] = *mark;
    else
        marks.erase(pair);
    return true;
}

void LoadPageImages(const PageResult& page, ShownImages& images)
{
    // A file that cannot be decoded leaves its image empty; the panes then
    // draw nothing, which is all the user needs to see.
    // The three are decoded side by side, in buffers kept for the next page.
    KeepPageBuffersWarm();
    auto load = [](const wxString& path) { return LoadPngImage(path); };
    std::future<RgbImage> diff = std::async(std::launch::async, load, page.diffPath);
    std::future<RgbImage> second = std::async(std::launch::async, load, page.secondPath);
    images.first = load(page.firstPath);
    images.second = second.get();
    images.diff = diff.get();
}

std::optional<size_t> PageList::IndexOfPair(int pair) const
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].pairNumber == pair)
            return i;
    return std::nullopt;
}
