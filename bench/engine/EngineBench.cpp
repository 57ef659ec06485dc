// Speed of the page comparison on page-sized images (a Letter page at 150
// and 300 dpi) with text drawn by cairo, against copying one RGB page
// buffer with memcpy. Prints megapixels per second for each and, at the
// end, the ratio of each comparison to the copy of the same size.
//
//   ./build/bin/engine_bench
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

#include "engine/ChangedRegions.h"
#include "engine/PageCompare.h"
#include "engine/PageMasks.h"
#include "engine/PageImageFiles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PagePair {
    int width = 0, height = 0;
    Bytes first, second;
    Bytes unrelated;  // another page of text altogether: every text row differs
};

// Fills `page` (packed RGB) from a cairo drawing on a white page.
template <class Draw>
Bytes Render(int width, int height, Draw draw)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    Bytes rgb(std::size_t(width) * height * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        std::uint8_t* out = rgb.data() + std::size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            out[3 * x] = std::uint8_t(row[x] >> 16);
            out[3 * x + 1] = std::uint8_t(row[x] >> 8);
            out[3 * x + 2] = std::uint8_t(row[x]);
        }
    }
    cairo_surface_destroy(surface);
    return rgb;
}

// Paragraphs of pseudo-words in an 11 pt sans font with 1-inch margins; with
// `changed` set, a few words differ, one line sits a pixel lower and a
// coloured block marks a figure, as in a revised document.
void DrawPage(cairo_t* cr, double scale, bool changed, unsigned seed = 12345)
{
    cairo_scale(cr, scale, scale);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    cairo_set_source_rgb(cr, 0, 0, 0);
    unsigned state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int line = 0;
    for (double y = 90; y < 720; y += 15, ++line) {
        if (line % 12 == 11)
            continue;  // paragraph break
        double x = 72;
        const double shift = changed && line == 20 ? 1.0 / scale : 0;
        while (x < 520) {
            std::string word;
            const int length = 2 + int(next() % 8);
            for (int i = 0; i < length; ++i)
                word += char('a' + next() % 26);
            if (changed && (line == 5 || line == 31) && x > 200 && x < 330)
                word[0] = 'W';
            cairo_move_to(cr, x, y + shift);
            cairo_show_text(cr, word.c_str());
            cairo_text_extents_t extents;
            cairo_text_extents(cr, word.c_str(), &extents);
            x += extents.x_advance + 4;
        }
    }
    if (changed) {
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.9);
        cairo_rectangle(cr, 300, 600, 120, 40);
        cairo_fill(cr);
    }
}

const PagePair& Pages(int dpi)
{
    static std::map<int, PagePair> cache;
    PagePair& pair = cache[dpi];
    if (pair.first.empty()) {
        const double scale = dpi / 72.0;
        pair.width = int(8.5 * dpi);
        pair.height = int(11 * dpi);
        pair.first =
            Render(pair.width, pair.height, [&](cairo_t* cr) { DrawPage(cr, scale, false); });
        pair.second =
            Render(pair.width, pair.height, [&](cairo_t* cr) { DrawPage(cr, scale, true); });
        pair.unrelated =
            Render(pair.width, pair.height, [&](cairo_t* cr) { DrawPage(cr, scale, false, 777); });
    }
    return pair;
}

void SetRate(benchmark::State& state, const PagePair& pages)
{
    const double pixels = double(pages.width) * pages.height;
    state.counters["MP/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Memcpy(benchmark::State& state)
{
    const PagePair& pages = Pages(int(state.range(0)));
    Bytes target(pages.first.size());
    for (auto _ : state) {
        std::memcpy(target.data(), pages.first.data(), pages.first.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    SetRate(state, pages);
}

// The difference image and mark arrays of one comparison of `pages` (the
// revised or the unrelated second page), made once.
struct PlaneBuffers {
    PlaneBuffers(const PagePair& pages, bool unrelated)
        : diff(std::size_t(pages.width) * pages.height * 3),
          runMarks(std::size_t(pages.width) * pages.height),
          pixelMarks(std::size_t(pages.width) * pages.height)
    {
        planes.first = pages.first.data();
        planes.second = unrelated ? pages.unrelated.data() : pages.second.data();
        planes.diff = diff.data();
        planes.runMarks = runMarks.data();
        planes.pixelMarks = pixelMarks.data();
        planes.width = pages.width;
        planes.height = pages.height;
    }
    Bytes diff, runMarks, pixelMarks;
    ComparePlanes planes;
};

// The first page of `pages` as an image.
RgbImage FirstPageImage(const PagePair& pages)
{
    RgbImage page(pages.width, pages.height, false);
    std::memcpy(page.GetData(), pages.first.data(), pages.first.size());
    return page;
}

// The pixel work of one page as the worker does it, with the buffers made
// once.
void BM_Compare(benchmark::State& state)
{
    const PagePair& pages = Pages(int(state.range(0)));
    const bool reduceErrors = state.range(1) != 0;
    const bool unrelated = state.range(2) != 0;
    PlaneBuffers buffers(pages, unrelated);
    const ComparePlanes& planes = buffers.planes;
    int count = 0;
    for (auto _ : state) {
        count = ComparePixels(planes, 45, reduceErrors);
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.counters["red"] = count;
    SetRate(state, pages);
}

// The whole comparison of one page through the image interface, mark
// arrays allocated per page as the worker does.
void BM_CompareImages(benchmark::State& state)
{
    const PagePair& pages = Pages(int(state.range(0)));
    const bool reduceErrors = state.range(1) != 0;
    RgbImage first(pages.width, pages.height, false), second(pages.width, pages.height, false);
    std::memcpy(first.GetData(), pages.first.data(), pages.first.size());
    std::memcpy(second.GetData(), pages.second.data(), pages.second.size());
    RgbImage diff(pages.width, pages.height, false);
    for (auto _ : state) {
        const CompareResult result = CompareImages(diff, first, second, 45, reduceErrors);
        benchmark::DoNotOptimize(result.diffCount);
    }
    SetRate(state, pages);
}

// Decoding one page PNG as the program writes it: the fast route
// (decoder 0) against the toolkit's handler (decoder 1).
void BM_DecodePng(benchmark::State& state)
{
    const PagePair& pages = Pages(int(state.range(0)));
    const RgbImage page = FirstPageImage(pages);
    const wxString path = wxString::Format("/tmp/sidora-engine-bench-%d.png", int(getpid()));
    if (!SavePng(page, path)) {
        state.SkipWithError("cannot write the PNG");
        return;
    }
    for (auto _ : state) {
        if (state.range(1) == 0) {
            const RgbImage image = LoadPngImage(path);
            benchmark::DoNotOptimize(image.GetData());
        } else {
            wxImage image;
            image.LoadFile(path, wxBITMAP_TYPE_PNG);
            benchmark::DoNotOptimize(image.GetData());
        }
    }
    wxRemoveFile(path);
    SetRate(state, pages);
}

// Encoding one page PNG as the runs write them; "KB" is the file's size.
void BM_EncodePng(benchmark::State& state)
{
    const PagePair& pages = Pages(int(state.range(0)));
    const RgbImage page = FirstPageImage(pages);
    const wxString path = wxString::Format("/tmp/sidora-engine-bench-%d.png", int(getpid()));
    for (auto _ : state) {
        if (!SavePng(page, path)) {
            state.SkipWithError("cannot write the PNG");
            return;
        }
    }
    wxFileName file(path);
    state.counters["KB"] = double(file.GetSize().ToDouble()) / 1024;
    wxRemoveFile(path);
    SetRate(state, pages);
}

// Grouping the red pixels of the page's difference image into changed
// regions, which every compared page pays for after its comparison; the
// same page pair as BM_Compare (revised or unrelated), reduce errors off.
void BM_ChangedRegions(benchmark::State& state)
{
    const int dpi = int(state.range(0));
    const PagePair& pages = Pages(dpi);
    const bool unrelated = state.range(1) != 0;
    PlaneBuffers buffers(pages, unrelated);
    const ComparePlanes& planes = buffers.planes;
    (void)ComparePixels(planes, 45, false);
    std::size_t regions = 0;
    for (auto _ : state) {
        const std::vector<ChangedRegion> found =
            FindChangedRegions(buffers.diff.data(), pages.width, pages.height, dpi);
        regions = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["regions"] = double(regions);
    SetRate(state, pages);
}

// Taking the red out under masks, which a masked page pays for after its
// comparison: the unrelated page's difference image (red nearly
// everywhere there is text) under a header and a footer on every page (1)
// or under those and a mask over most of the page (2), or under 40,000
// masks of the whole page (3: a hostile masks file; the sweep pays masks
// plus pixels, not masks times pixels).
void BM_ApplyMasks(benchmark::State& state)
{
    const int dpi = int(state.range(0));
    const PagePair& pages = Pages(dpi);
    PlaneBuffers buffers(pages, true);
    (void)ComparePixels(buffers.planes, 45, false);
    const RgbImage first = FirstPageImage(pages);
    RgbImage diff(pages.width, pages.height, false);
    std::vector<PageMask> masks = {{kEveryPage, 0, 0, 612, 50}, {kEveryPage, 0, 742, 612, 792}};
    if (state.range(1) == 2)
        masks.push_back({1, 50, 60, 562, 730});
    if (state.range(1) == 3)
        masks.assign(40000, PageMask{kEveryPage, 0, 0, 612, 792});
    int repainted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(diff.GetData(), buffers.diff.data(), buffers.diff.size());
        state.ResumeTiming();
        repainted = ApplyMasks(diff, first, masks, dpi);
        benchmark::DoNotOptimize(repainted);
    }
    state.counters["repainted"] = repainted;
    SetRate(state, pages);
}

BENCHMARK(BM_Memcpy)->ArgName("dpi")->Arg(72)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
// pages 0: a revised page (a few changed places); 1: an unrelated page.
BENCHMARK(BM_Compare)
    ->ArgNames({"dpi", "reduce", "unrelated"})
    ->ArgsProduct({{150, 300}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
// Also the recompare preview's work: one whole page, 72 to 300 dpi.
BENCHMARK(BM_CompareImages)
    ->ArgNames({"dpi", "reduce"})
    ->ArgsProduct({{72, 150, 300}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_EncodePng)->ArgName("dpi")->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng)
    ->ArgNames({"dpi", "decoder"})
    ->ArgsProduct({{150, 300}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyMasks)
    ->ArgNames({"dpi", "masks"})
    ->ArgsProduct({{72, 150, 300}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangedRegions)
    ->ArgNames({"dpi", "unrelated"})
    ->ArgsProduct({{72, 150, 300}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Remembers every result's rate for the closing summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("MP/s");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                rates.emplace_back(run.benchmark_name(), double(it->second));
        }
    }
    std::vector<std::pair<std::string, double>> rates;
};

double RateOf(const SummaryReporter& reporter, const std::string& name)
{
    for (const auto& [n, rate] : reporter.rates)
        if (n == name)
            return rate;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    wxImage::AddHandler(new wxPNGHandler);
    KeepPageBuffersWarm();
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nMegapixels per second and ratio to memcpy of the same page\n");
    for (int dpi : {72, 150, 300}) {
        const double copy = RateOf(reporter, "BM_Memcpy/dpi:" + std::to_string(dpi));
        if (copy <= 0)
            continue;
        std::printf("%d dpi: memcpy %.0f MP/s\n", dpi, copy);
        for (int reduce : {0, 1}) {
            const std::string args =
                "/dpi:" + std::to_string(dpi) + "/reduce:" + std::to_string(reduce);
            for (const char* kind : {"BM_Compare", "BM_CompareImages", "BM_Compare unrelated"}) {
                const std::string name = kind == std::string("BM_Compare unrelated")
                                             ? "BM_Compare" + args + "/unrelated:1"
                                         : kind == std::string("BM_Compare")
                                             ? "BM_Compare" + args + "/unrelated:0"
                                             : kind + args;
                const double rate = RateOf(reporter, name);
                if (rate <= 0)
                    continue;
                const double target = reduce ? 1.0 / 30 : 1.0 / 8;
                std::printf(
                    "  %-20s reduce errors %-3s %7.0f MP/s  1/%.1f of memcpy  (target 1/%d: %s)\n",
                    kind, reduce ? "on" : "off", rate, copy / rate, reduce ? 30 : 8,
                    rate / copy >= target ? "met" : "MISSED");
            }
        }
    }
    std::printf("\nChanged regions: time of the grouping as a share of the comparison\n");
    for (int dpi : {150, 300}) {
        for (int unrelated : {0, 1}) {
            const std::string tail =
                "/dpi:" + std::to_string(dpi) + "/unrelated:" + std::to_string(unrelated);
            const double group = RateOf(reporter, "BM_ChangedRegions" + tail);
            const double compare =
                RateOf(reporter, "BM_Compare/dpi:" + std::to_string(dpi) +
                                     "/reduce:0/unrelated:" + std::to_string(unrelated));
            if (group > 0 && compare > 0)
                std::printf("  %d dpi, %-8s page: %5.1f %% of the comparison\n", dpi,
                            unrelated ? "unrelated" : "revised", 100.0 * compare / group);
        }
    }
    benchmark::Shutdown();
    return 0;
}
