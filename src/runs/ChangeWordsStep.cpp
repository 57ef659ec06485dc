#include "runs/ChangeWordsStep.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <wx/log.h>

#include "conversion/PageText.h"
#include "engine/ChangedRegions.h"
#include "engine/PageImageFiles.h"
#include "projects/Project.h"
#include "projects/ProjectFiles.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "settings/ProgressScope.h"

namespace {

// The page number written after "_Page_" in a page image's name; 0 when
// there is none.
int PageNumberOfImage(const wxString& imagePath)
{
    const wxString stem = FileStem(imagePath);
    const int at = stem.Find("_Page_");
    if (at == wxNOT_FOUND)
        return 0;
    const std::string rest = stem.Mid(size_t(at) + 6).utf8_string();
    char* end = nullptr;
    const long page = std::strtol(rest.c_str(), &end, 10);
    return page > 0 && page < 1000000 ? int(page) : 0;
}

// Whether the page's difference image has red pixels: from the regions
// cache when it still describes the image, else from the image itself.
bool HasChanges(const PagePair& pair, const std::map<wxString, PageRegions>& cache)
{
    const wxString diffName = pair.diffPath.AfterLast('/');
    if (const auto it = cache.find(diffName);
        it != cache.end() && RegionsMatchImage(it->second, pair.diffPath))
        return !it->second.regions.empty();
    const RgbImage diff = LoadPngImage(pair.diffPath);
    return diff.IsOk() && !FindChangedRegions(diff, ImageResolution(diff)).empty();
}

struct PageToRead {
    wxString key;
    int set = 1;
    wxString image;
    int page = 0;
};

}  // namespace

void RecordChangeWords(const wxString& projectFolder, ProgressReporter& progress)
{
    const Project project = Project::OpenByLine(AppSettings.baseDir, projectFolder);
    if (!project.Writable())
        return;
    std::vector<PagePair> pairs;
    wxString error;
    if (!project.ReadPairs(pairs, error))
        return;
    wxLogNull quiet;
    const std::map<wxString, PageRegions> cache = project.RegionsCache();
    const std::map<wxString, wxString> pdfOf = project.PdfOfImages();
    const PageWordsMap stored = project.ChangedPageWords();

    PageWordsMap words;
    std::map<wxString, std::vector<PageToRead>> toRead;  // by PDF
    size_t pagesToRead = 0;
    for (const PagePair& pair : pairs) {
        const bool changed = HasChanges(pair, cache);
        for (const int set : {1, 2}) {
            const wxString& image = set == 1 ? pair.firstPath : pair.secondPath;
            const wxString key = PageWordsKey(set, image);
            if (const auto it = stored.find(key); it != stored.end()) {
                words[key] = it->second;
                continue;
            }
            if (!changed || words.count(key))
                continue;
            const auto pdf = pdfOf.find(image);
            if (pdf == pdfOf.end())
                continue;
            if (pdf->second.empty()) {
                // The blank page of an aligned project: known to hold none.
                words[key] = PageWords{set, key.AfterFirst('/'), {}};
                continue;
            }
            const int page = PageNumberOfImage(image);
            if (page <= 0 || !IsRegularFile(pdf->second))
                continue;
            toRead[pdf->second].push_back({key, set, image, page});
            ++pagesToRead;
        }
    }

    bool changedFile = words.size() != stored.size();
    if (pagesToRead > 0) {
        RunProgressScope open(progress, kReadingTextTitle, int(pagesToRead));
        size_t done = 0;
        for (const auto& [pdf, pages] : toRead) {
            if (!progress.Update(int(done),
                                 wxString::Format("Page %zu of %zu", done + 1, pagesToRead)))
                break;
            std::vector<int> numbers;
            for (const PageToRead& p : pages)
                numbers.push_back(p.page);
            const int dpi = PngFileResolution(pages.front().image);
            const std::vector<PdfPageText> texts =
                ReadPdfPagesText(pdf, numbers, dpi > 0 ? dpi : 72);
            for (size_t i = 0; i < pages.size(); ++i) {
                const PdfPageText& text = texts[i];
                PngHeader header;
                // A PDF changed since the project was made no longer
                // matches its page images: its words would be another
                // page's.
                if (!text.ok || !ReadPngHeader(pages[i].image, header) ||
                    std::abs(long(header.width) - text.widthPixels) > 2 ||
                    std::abs(long(header.height) - text.heightPixels) > 2)
                    continue;
                words[pages[i].key] =
                    PageWords{pages[i].set, pages[i].key.AfterFirst('/'), text.words};
                changedFile = true;
            }
            done += pages.size();
        }
        (void)progress.Update(int(done), wxString::Format("Page %zu of %zu", done, pagesToRead));
    }
    if (changedFile || words != stored)
        (void)project.WritePageWords(words);
}
