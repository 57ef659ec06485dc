// Speed of aligning two sets of 1,000 pages: the alignment of their
// fingerprints alone (the same sets, ten pages inserted and ten deleted,
// and two sets without a single common page, the widest table), the
// search for moved pages (swapped pages, no common page, thousands of
// alike pages), the fingerprint of one Letter page at 150 dpi, and the whole step of a new
// project (reading 2,000 page images at 72 dpi from disk, fingerprints,
// alignment, blank pages) as the run does it.
//
//   ./build/bin/align_bench
#include <cairo.h>

#include <cstdint>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>

#include "conversion/PageRaster.h"
#include "engine/ComparisonRun.h"
#include "engine/PageAlignment.h"
#include "projects/ProjectFiles.h"
#include "runs/PageAlignmentStep.h"
#include "settings/AppState.h"
#include "settings/Progress.h"

namespace {

// A page of text-like rows of words, different for every seed.
RgbImage TextPage(int width, int height, unsigned seed)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, width / 612.0, height / 792.0);
    unsigned state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (double y = 40; y + 10 < 752; y += 14) {
        for (double x = 40; x < 552;) {
            const double word = 8 + next() % 40;
            cairo_rectangle(cr, x, y, word, 7 + next() % 2);
            x += word + 4;
        }
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    RgbImage image(width, height, false);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* out = image.GetData();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = uint8_t(row[x] >> 16);
            out[1] = uint8_t(row[x] >> 8);
            out[2] = uint8_t(row[x]);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

// 1,000 fingerprints of distinct pages, made once (at 72 dpi).
const std::vector<PageFingerprint>& ThousandPages()
{
    static const std::vector<PageFingerprint> pages = [] {
        std::vector<PageFingerprint> made;
        for (unsigned k = 0; k < 1000; ++k)
            made.push_back(FingerprintOf(TextPage(612, 792, k)));
        return made;
    }();
    return pages;
}

void BM_AlignSameSets(benchmark::State& state)
{
    const auto& pages = ThousandPages();
    for (auto _ : state)
        benchmark::DoNotOptimize(AlignPages(pages, pages));
}
BENCHMARK(BM_AlignSameSets)->Unit(benchmark::kMillisecond);

void BM_AlignTenInsertedTenDeleted(benchmark::State& state)
{
    const auto& pages = ThousandPages();
    const std::vector<PageFingerprint> extra = {FingerprintOf(TextPage(612, 792, 5000))};
    std::vector<PageFingerprint> second;
    for (size_t k = 0; k < pages.size(); ++k) {
        if (k % 100 == 50)
            continue;  // deleted
        if (k % 100 == 20)
            second.push_back(extra[0]);  // inserted
        second.push_back(pages[k]);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(AlignPages(pages, second));
}
BENCHMARK(BM_AlignTenInsertedTenDeleted)->Unit(benchmark::kMillisecond);

void BM_AlignNothingInCommon(benchmark::State& state)
{
    const auto& pages = ThousandPages();
    std::vector<PageFingerprint> second(pages.rbegin(), pages.rend());
    for (auto _ : state)
        benchmark::DoNotOptimize(AlignPages(pages, second));
}
BENCHMARK(BM_AlignNothingInCommon)->Unit(benchmark::kMillisecond);

// The search for moved pages after the alignment: ten pairs of pages
// swapped (twenty loose pages), and two sets without a common page (every
// page loose, the search's widest case on real pages).
void BM_MovedPagesTenSwaps(benchmark::State& state)
{
    const auto& pages = ThousandPages();
    std::vector<PageFingerprint> second = pages;
    for (size_t k = 0; k < 10; ++k)
        std::swap(second[k * 100 + 10], second[k * 100 + 60]);
    const std::vector<AlignedPair> steps = AlignPages(pages, second);
    for (auto _ : state)
        benchmark::DoNotOptimize(PairMovedPages(pages, second, steps));
}
BENCHMARK(BM_MovedPagesTenSwaps)->Unit(benchmark::kMillisecond);

void BM_MovedPagesNothingInCommon(benchmark::State& state)
{
    const auto& pages = ThousandPages();
    std::vector<PageFingerprint> second;
    for (unsigned k = 0; k < 1000; ++k)
        second.push_back(FingerprintOf(TextPage(612, 792, 10000 + k)));
    const std::vector<AlignedPair> steps = AlignPages(pages, second);
    for (auto _ : state)
        benchmark::DoNotOptimize(PairMovedPages(pages, second, steps));
}
BENCHMARK(BM_MovedPagesNothingInCommon)->Unit(benchmark::kMillisecond);

// 4,000 loose pages on each side all of one overall grey (each a shuffle of
// the same cells): 16 million candidate pairs, just within the bound, each
// compared by its row sums (the cells only when those agree).
void BM_MovedPagesFourThousandAlikePages(benchmark::State& state)
{
    std::vector<PageFingerprint> first, second;
    PageFingerprint page = ThousandPages()[0];
    unsigned seed = 1;
    auto shuffle = [&seed](PageFingerprint& print) {
        for (size_t k = print.grey.size() - 1; k > 0; --k) {
            seed = seed * 1664525u + 1013904223u;
            std::swap(print.grey[k], print.grey[(seed >> 8) % (k + 1)]);
        }
    };
    std::vector<AlignedPair> steps;
    for (int k = 0; k < 4000; ++k) {
        shuffle(page);
        first.push_back(page);
        shuffle(page);
        second.push_back(page);
        steps.push_back({k, -1});
        steps.push_back({-1, k});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(PairMovedPages(first, second, steps));
}
BENCHMARK(BM_MovedPagesFourThousandAlikePages)->Unit(benchmark::kMillisecond);

void BM_FingerprintLetter150dpi(benchmark::State& state)
{
    const RgbImage page = TextPage(1275, 1650, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(FingerprintOf(page));
}
BENCHMARK(BM_FingerprintLetter150dpi)->Unit(benchmark::kMillisecond);

// A project folder with 1,000 page images in "1" and the same pages, ten
// inserted and ten deleted, in "2" (links to the same files).
struct ProjectOnDisk {
    wxString folder;
    std::vector<wxString> first, second;
    ProjectOnDisk()
    {
        char pattern[] = "/tmp/sidora-align-bench-XXXXXX";
        folder = wxString::FromUTF8(mkdtemp(pattern));
        MakeProjectFolders(folder, folder + "/p.cmp");
        folder += "/p.cmp";
        wxString error;
        for (int k = 0; k < 1000; ++k) {
            const RgbImage page = TextPage(612, 792, unsigned(k));
            const wxString path = folder + wxString::Format("/1/0__Page_%d.tif", k + 1);
            const RgbRows rows{page.GetData(), 612, 792, 612 * 3};
            if (WriteRgbTiff(path, rows, 72, error))
                first.push_back(path);
        }
        const RgbImage extra = TextPage(612, 792, 5000);
        const RgbRows extraRows{extra.GetData(), 612, 792, 612 * 3};
        int n = 0;
        for (size_t k = 0; k < first.size(); ++k) {
            const wxString path = folder + wxString::Format("/2/0__Page_%d.tif", ++n);
            if (k % 100 == 20 && WriteRgbTiff(path, extraRows, 72, error))
                second.push_back(path);
            if (k % 100 == 50)
                continue;
            const wxString linked = folder + wxString::Format("/2/0__Page_%d.tif", ++n);
            if (::link(first[k].fn_str(), linked.fn_str()) == 0)
                second.push_back(linked);
        }
    }
    ~ProjectOnDisk() { wxFileName::Rmdir(folder.BeforeLast('/'), wxPATH_RMDIR_RECURSIVE); }
    // The blanks and lines a step wrote, so that the next one starts alike.
    void Reset() const
    {
        for (const char* set : {"/1/", "/2/"})
            for (int k = 1; k <= 20; ++k)
                if (const wxString blank = folder + set + wxString::Format("Blank_%d.tif", k);
                    wxFileExists(blank))
                    wxRemoveFile(blank);
        if (wxFileExists(folder + "/PdfPaths.txt"))
            wxRemoveFile(folder + "/PdfPaths.txt");
    }
};

void BM_AlignmentStepThousandPages72dpi(benchmark::State& state)
{
    static const ProjectOnDisk project;
    SilentProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        project.Reset();
        ComparisonJob job;
        job.projectDir = project.folder;
        job.firstPageImages = project.first;
        job.secondPageImages = project.second;
        runCancelled = false;
        state.ResumeTiming();
        (void)AlignProjectPages(job, ".tif", progress, [](const wxString&) {});
        benchmark::DoNotOptimize(job);
    }
}
BENCHMARK(BM_AlignmentStepThousandPages72dpi)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
