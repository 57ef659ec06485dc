#include "runs/ChangeWordsStep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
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
#include "settings/Services.h"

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

// Pages of one PDF read by one task: enough to make opening the document
// cheap beside them, few enough for the progress to move and the threads to
// share the work.
constexpr size_t kPagesPerChunk = 24;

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

    // The pages to read in chunks of one PDF, read on several threads (each
    // keeping its document open from chunk to chunk) while this one shows
    // progress and listens for Cancel.
    struct Chunk {
        wxString pdf;
        std::vector<PageToRead> pages;
        std::vector<PdfPageText> texts;
        int dpi = 72;
    };
    std::vector<Chunk> chunks;
    for (const auto& [pdf, pages] : toRead) {
        for (size_t from = 0; from < pages.size(); from += kPagesPerChunk) {
            const size_t to = std::min(pages.size(), from + kPagesPerChunk);
            // The resolution is read here: the workers call nothing of the
            // toolkit (its logging keeps per-thread state it sets up on
            // first use, unguarded).
            const int dpi = PngFileResolution(pages[from].image);
            chunks.push_back({pdf,
                              {pages.begin() + long(from), pages.begin() + long(to)},
                              {},
                              dpi > 0 ? dpi : 72});
        }
    }
    if (!chunks.empty()) {
        RunProgressScope open(progress, kReadingTextTitle, int(pagesToRead));
        std::atomic<size_t> next{0}, pagesDone{0};
        std::atomic<bool> stop{!progress.Update(0, wxString::Format("Page 1 of %zu", pagesToRead))};
        auto work = [&]() {
            PdfTextReader reader;
            for (size_t i; !stop && (i = next++) < chunks.size();) {
                Chunk& chunk = chunks[i];
                std::vector<int> numbers;
                for (const PageToRead& p : chunk.pages)
                    numbers.push_back(p.page);
                chunk.texts = reader.Read(chunk.pdf, numbers, chunk.dpi);
                pagesDone += chunk.pages.size();
            }
        };
        std::vector<std::future<void>> workers;
        const size_t threads =
            std::max<size_t>(1, std::min<size_t>(UsableCpuCount(), chunks.size()));
        for (size_t t = 0; t < threads; ++t)
            workers.push_back(std::async(std::launch::async, work));
        for (std::future<void>& w : workers) {
            while (w.wait_for(std::chrono::milliseconds(30)) == std::future_status::timeout) {
                const size_t done = pagesDone;
                if (!stop &&
                    !progress.Update(int(done), wxString::Format("Page %zu of %zu",
                                                                 std::min(done + 1, pagesToRead),
                                                                 pagesToRead)))
                    stop = true;
            }
        }
        if (!stop)
            (void)progress.Update(int(pagesToRead),
                                  wxString::Format("Page %zu of %zu", pagesToRead, pagesToRead));
        for (const Chunk& chunk : chunks) {
            for (size_t i = 0; i < chunk.texts.size() && i < chunk.pages.size(); ++i) {
                const PdfPageText& text = chunk.texts[i];
                const PageToRead& page = chunk.pages[i];
                PngHeader header;
                // A PDF changed since the project was made no longer
                // matches its page images: its words would be another
                // page's.
                if (!text.ok || !ReadPngHeader(page.image, header) ||
                    std::abs(long(header.width) - text.widthPixels) > 2 ||
                    std::abs(long(header.height) - text.heightPixels) > 2)
                    continue;
                words[page.key] = PageWords{page.set, page.key.AfterFirst('/'), text.words};
            }
        }
    }
    if (words != stored)
        (void)project.WritePageWords(words);
}
