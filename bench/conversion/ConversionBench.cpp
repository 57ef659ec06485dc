// Costs of the conversion bridge: milliseconds per page at 72, 150 and 300
// dpi on a text page and on a page filled by a large image, split into
// rendering and TIFF writing; whole documents on one and two threads; and
// the conversion run of a new project; the cost of counting the pages of a
// long document; the PackBits row encoder alone on page rows; and reading
// the words of every page of a document (a generated one, or the PDF named
// by SIDORA_BENCH_PDF), through the reader and through poppler's word list
// of its document interface.
//
//   ./build/bin/conversion_bench --benchmark_counters_tabular=true
#include <cairo-pdf.h>
#include <cairo.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <wx/init.h>
#include <wx/log.h>

#include "conversion/ConversionRun.h"
#include "conversion/PackBits.h"
#include "conversion/PageRaster.h"
#include "conversion/PageText.h"
#include "conversion/Pagimo.h"
#include "projects/ProjectFiles.h"
#include "settings/Progress.h"
#include "settings/RendererSettings.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "sidora-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

void DrawText(cairo_t* cr, int seed)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    const char* words[] = {"comparison ", "of ",     "two ",    "documents ",
                           "page ",       "by ",     "pixel ",  "difference ",
                           "threshold ",  "Sidora ", "render ", "image "};
    unsigned state = static_cast<unsigned>(seed) * 2654435761u + 7;
    for (double y = 60; y < 740; y += 12.5) {
        std::string line;
        while (line.size() < 95) {
            state = state * 1664525u + 1013904223u;
            line += words[(state >> 16) % 12];
        }
        cairo_move_to(cr, 54, y);
        cairo_show_text(cr, line.c_str());
    }
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 40, 40, 532, 712);
    cairo_stroke(cr);
}

void DrawLargeImage(cairo_t* cr)
{
    const int w = 2400, h = 3100;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    unsigned state = 1;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const unsigned noise = (state >> 24) & 31;
            row[x] = ((x * 255 / w + noise) & 255) << 16 | ((y * 255 / h) & 255) << 8 |
                     (((x + y) / 8 + noise) & 255);
        }
    }
    cairo_surface_mark_dirty(img);
    cairo_scale(cr, 612.0 / w, 792.0 / h);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(img);
}

// A Letter-sized document of `pages` pages, made once per name.
std::string Document(const std::string& name, int pages, bool image)
{
    const fs::path path = Folder() / name;
    if (fs::exists(path))
        return path.string();
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    for (int i = 0; i < pages; ++i) {
        cairo_t* cr = cairo_create(surface);
        if (image)
            DrawLargeImage(cr);
        else
            DrawText(cr, i);
        cairo_destroy(cr);
        cairo_surface_show_page(surface);
    }
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return path.string();
}

double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void SetResolution(int dpi)
{
    RendererSettings settings;
    settings.resolution = dpi;
    SetRendererSettingsOverride(&settings);
}

// Rendering alone (poppler), per page.
void BM_Render(benchmark::State& state)
{
    const bool image = state.range(0) != 0;
    const int dpi = static_cast<int>(state.range(1));
    OpenedDocument opened = OpenPdf(Document(image ? "image1.pdf" : "text1.pdf", 1, image));
    std::unique_ptr<poppler::page> page(opened.document->create_page(0));
    wxString error;
    for (auto _ : state)
        RenderPageRgb(*page, dpi, error, [](const RgbRows& rows) {
            benchmark::DoNotOptimize(rows.data);
            return true;
        });
    state.SetLabel(image ? "image page" : "text page");
}
BENCHMARK(BM_Render)->ArgsProduct({{0, 1}, {72, 150, 300}})->Unit(benchmark::kMillisecond);

// TIFF writing alone, per page, uncompressed and PackBits.
void BM_WriteTiff(benchmark::State& state)
{
    const bool image = state.range(0) != 0;
    const auto compression = state.range(1) ? TiffCompression::PackBits : TiffCompression::None;
    const int dpi = static_cast<int>(state.range(2));
    OpenedDocument opened = OpenPdf(Document(image ? "image1.pdf" : "text1.pdf", 1, image));
    std::unique_ptr<poppler::page> page(opened.document->create_page(0));
    wxString error;
    const wxString out = (Folder() / "write.tif").string();
    RenderPageRgb(*page, dpi, error, [&](const RgbRows& rows) {
        for (auto _ : state)
            WriteRgbTiff(out, rows, dpi, error, compression);
        return true;
    });
    state.counters["KB"] = static_cast<double>(fs::file_size(out.utf8_string())) / 1024;
    state.SetLabel(std::string(image ? "image page" : "text page") +
                   (state.range(1) ? ", PackBits" : ", uncompressed"));
}
BENCHMARK(BM_WriteTiff)->ArgsProduct({{0, 1}, {0, 1}, {150, 300}})->Unit(benchmark::kMillisecond);

// The PackBits encoder alone over the rows of pages at 150 dpi: a white
// page, the text page, the image page, and (argument 3) the first 20 pages
// of the PDF named by SIDORA_BENCH_PDF (of a generated text document when
// none is named).
void BM_PackBitsRows(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    std::vector<std::vector<uint8_t>> rows;
    auto keep = [&rows](const RgbRows& page) {
        for (int y = 0; y < page.height; ++y) {
            const uint8_t* row = page.data + size_t(y) * size_t(page.stride);
            rows.emplace_back(row, row + size_t(page.width) * 3);
        }
        return true;
    };
    wxString error;
    if (kind == 0) {
        rows.assign(1650, std::vector<uint8_t>(1275 * 3, 255));
    } else if (kind < 3) {
        OpenedDocument opened =
            OpenPdf(Document(kind == 2 ? "image1.pdf" : "text1.pdf", 1, kind == 2));
        std::unique_ptr<poppler::page> page(opened.document->create_page(0));
        RenderPageRgb(*page, 150, error, keep);
    } else {
        const char* named = std::getenv("SIDORA_BENCH_PDF");
        OpenedDocument opened =
            OpenPdf(named ? wxString(named) : wxString(Document("text48.pdf", 48, false)));
        if (!opened.document) {
            state.SkipWithError("the document cannot be read");
            return;
        }
        for (int p = 0; p < std::min(20, opened.document->pages()); ++p) {
            std::unique_ptr<poppler::page> page(opened.document->create_page(p));
            RenderPageRgb(*page, 150, error, keep);
        }
    }
    size_t bytes = 0, longest = 0;
    for (const auto& row : rows) {
        bytes += row.size();
        longest = std::max(longest, row.size());
    }
    std::vector<uint8_t> out(PackBitsBound(longest));
    size_t coded = 0;
    for (auto _ : state) {
        coded = 0;
        for (const auto& row : rows)
            coded += PackBitsRow(row.data(), row.size(), out.data());
        benchmark::DoNotOptimize(coded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["coded%"] = 100.0 * double(coded) / double(bytes);
    const char* labels[] = {"white page", "text page", "image page", "20 pages"};
    state.SetLabel(labels[kind]);
}
BENCHMARK(BM_PackBitsRows)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The whole bridge call on a one-page document: open, render, write.
void BM_ConvertOnePage(benchmark::State& state)
{
    const bool image = state.range(0) != 0;
    SetResolution(static_cast<int>(state.range(1)));
    const wxString pdf = Document(image ? "image1.pdf" : "text1.pdf", 1, image);
    const wxString target = (Folder() / "one" / "temp.tif").string();
    for (auto _ : state) {
        PagimoPtr bridge = MakePagimo();
        if (!bridge->ConvertToTiff(pdf, target))
            state.SkipWithError("conversion failed");
    }
    SetRendererSettingsOverride(nullptr);
    state.SetLabel(image ? "image page" : "text page");
}
BENCHMARK(BM_ConvertOnePage)->ArgsProduct({{0, 1}, {72, 150, 300}})->Unit(benchmark::kMillisecond);

// A 40-page text document through the bridge on one and on two threads;
// seconds per page in the counter.
void BM_ConvertDocument(benchmark::State& state)
{
    SetResolution(static_cast<int>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    const int pages = 40;
    const wxString pdf = Document("text40.pdf", pages, false);
    const wxString target = (Folder() / "doc" / "temp.tif").string();
    for (auto _ : state) {
        PagimoPtr bridge = MakePagimo();
        bridge->SetRenderingThreads(threads);
        if (!bridge->ConvertToTiff(pdf, target))
            state.SkipWithError("conversion failed");
    }
    SetRendererSettingsOverride(nullptr);
    state.counters["s/page"] = benchmark::Counter(
        pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConvertDocument)
    ->ArgsProduct({{72, 150}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same document through poppler's own pdftoppm, for comparison (skipped
// when it is not installed).
void BM_Pdftoppm(benchmark::State& state)
{
    const int dpi = static_cast<int>(state.range(0));
    const std::string pdf = Document("text40.pdf", 40, false);
    const fs::path out = Folder() / "pdftoppm";
    fs::create_directories(out);
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -tiff '" + pdf + "' '" +
                                (out / "page").string() + "'";
    if (std::system("command -v pdftoppm > /dev/null") != 0) {
        state.SkipWithError("pdftoppm is not installed");
        return;
    }
    double childCpu = 0;
    for (auto _ : state) {
        const double before = ChildrenCpuSeconds();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("pdftoppm failed");
        childCpu += ChildrenCpuSeconds() - before;
    }
    state.counters["s/page"] = benchmark::Counter(
        40, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // pdftoppm's own processor time, which the CPU column does not show.
    state.counters["cpu s/page"] = childCpu / static_cast<double>(state.iterations()) / 40;
}
BENCHMARK(BM_Pdftoppm)->Arg(72)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion run of a new project: two 50-page text documents into
// the "1" and "2" folders of a project, with "PdfPaths.txt".
void BM_ConvertProject(benchmark::State& state)
{
    SetResolution(static_cast<int>(state.range(0)));
    ConversionJob job;
    job.firstFiles = {Document("text50.pdf", 50, false)};
    job.secondFiles = {Document("text50.pdf", 50, false)};
    job.projectDir = (Folder() / "Bench.cmp").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(Folder() / "Bench.cmp");
        MakeProjectFolders(Folder().string(), job.projectDir);
        state.ResumeTiming();
        SilentProgress progress;
        if (ConvertProject(job, progress))
            state.SkipWithError("cancelled");
    }
    SetRendererSettingsOverride(nullptr);
    state.counters["s/page"] = benchmark::Counter(
        100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConvertProject)
    ->Arg(72)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Counting the pages of a 500-page document: one GetPageCount on a fresh
// bridge (opens the document and checks every page size), and CountPages
// as the file lists use it (two calls, the second answered from the first).
void BM_GetPageCount(benchmark::State& state)
{
    const wxString pdf = Document("text500.pdf", 500, false);
    for (auto _ : state) {
        PagimoPtr bridge = MakePagimo();
        benchmark::DoNotOptimize(bridge->GetPageCount(pdf));
    }
}
BENCHMARK(BM_GetPageCount)->Unit(benchmark::kMillisecond);

void BM_CountPages(benchmark::State& state)
{
    const wxString pdf = Document("text500.pdf", 500, false);
    for (auto _ : state) {
        PagimoPtr bridge = MakePagimo();
        benchmark::DoNotOptimize(CountPages(*bridge, pdf));
    }
}
BENCHMARK(BM_CountPages)->Unit(benchmark::kMillisecond);

// Reading the words of every page of a document, in batches of 24 pages
// as the words step reads them. Argument 0: poppler's word list of each
// page (text_list), the document opened once; 1: the reader.
void BM_ReadWords(benchmark::State& state)
{
    const char* named = std::getenv("SIDORA_BENCH_PDF");
    const wxString pdf = named ? wxString(named) : wxString(Document("text48.pdf", 48, false));
    const OpenedDocument opened = OpenPdf(pdf);
    if (!opened.document) {
        state.SkipWithError("the document cannot be read");
        return;
    }
    const int count = opened.document->pages();
    size_t words = 0;
    for (auto _ : state) {
        words = 0;
        if (state.range(0) == 0) {
            const OpenedDocument document = OpenPdf(pdf);
            for (int p = 0; p < count; ++p) {
                std::unique_ptr<poppler::page> page(document.document->create_page(p));
                words += page->text_list().size();
            }
        } else {
            PdfTextReader reader;
            for (int first = 1; first <= count; first += 24) {
                std::vector<int> pages;
                for (int p = first; p < first + 24 && p <= count; ++p)
                    pages.push_back(p);
                for (const PdfPageText& text : reader.Read(pdf, pages, 150))
                    words += text.words.size();
            }
        }
    }
    state.counters["pages"] = count;
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_ReadWords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // The first bridge sets up the process as the program runs it (buffer
    // reuse); the rendering and writing steps are timed under the same.
    MakePagimo();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
