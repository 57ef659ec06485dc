#include "runs/ChangeWordsStep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <malloc.h>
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
    // The comparison before kept its page buffers for reuse; they are done
    // with, and given back, so that the words read now come on top of a
    // small process instead of the pages' peak.
    (void)malloc_trim(0);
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
    // Lines, not words: a line's bytes take a tenth of the memory of its
    // words, and a project whose every page changed has the words of every
    // page here at once.
    const std::map<wxString, std::string> stored = project.ChangedPageWordLines();

    std::map<wxString, std::string> words;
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
                words[key] = FormatPageWordsUtf8(PageWords{set, key.AfterFirst('/'), {}});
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
        // Each page's line, empty when its words could not be had.
        std::vector<std::string> lines;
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
                std::vector<PdfPageText> texts = reader.Read(chunk.pdf, numbers, chunk.dpi);
                chunk.lines.assign(chunk.pages.size(), std::string());
                for (size_t k = 0; k < texts.size() && k < chunk.pages.size(); ++k) {
                    const PdfPageText& text = texts[k];
                    const PageToRead& page = chunk.pages[k];
                    PngHeader header;
                    // A PDF changed since the project was made no longer
                    // matches its page images: its words would be another
                    // page's.
                    if (!text.ok || !ReadPngHeader(page.image, header) ||
                        std::abs(long(header.width) - text.widthPixels) > 2 ||
                        std::abs(long(header.height) - text.heightPixels) > 2)
                        continue;
                    chunk.lines[k] = FormatPageWordsUtf8(
                        PageWords{page.set, page.key.AfterFirst('/'), std::move(texts[k].words)});
                }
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
        for (Chunk& chunk : chunks)
            for (size_t i = 0; i < chunk.lines.size() && i < chunk.pages.size(); ++i)
                if (!chunk.lines[i].empty())
                    words[chunk.pages[i].key] = std::move(chunk.lines[i]);
    }
    if (words != stored)
        (void)project.WritePageWordLines(words);
}
