// Page change and repaint work of the viewer on Letter pages at 72 dpi
// (612 x 792) and 150 dpi (1275 x 1650). The panes have the sizes they get
// in a maximised 1280 x 1024 viewer: four panes of about 630 x 420.
//
// "PageChange" loads the three PNGs of a page as ShowPage does.
// "Repaint" is the pixel work of one repaint of all four panes: the
// overview layout, the overview picture and the three detail pictures
// (wxBitmap conversion and blitting need a display and are not included).
// "Preview" is one live preview of the recompare dialog at 72, 150 and
// 300 dpi, which must stay well under the dialog's 400 ms limit.
#include <benchmark/benchmark.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <filesystem>

#include "engine/CompareImagesThread.h"
#include "engine/PageImageFiles.h"
#include "settings/AppState.h"
#include "settings/ImageCodecs.h"
#include "viewer/PageList.h"
#include "viewer/ZoomRegion.h"

namespace {

constexpr int kPaneW = 630;
constexpr int kPaneH = 420;

// A page-like image: white with rows of black text-like marks, so that PNG
// decoding costs what it costs on real pages.
RgbImage PageImage(int w, int h, unsigned seed, bool red)
{
    RgbImage image(w, h);
    image.SetRGB(IntRect(0, 0, w, h), 255, 255, 255);
    unsigned state = seed;
    const int rowStep = std::max(6, h / 80);
    for (int y = h / 12; y + rowStep / 2 < h - h / 12; y += rowStep) {
        for (int x = w / 10; x < w - w / 10;) {
            state = state * 1103515245u + 12345u;
            const int mark = 2 + static_cast<int>((state >> 16) % (w / 60 + 3));
            const int width = std::min(mark, w - w / 10 - x);
            if (red && (state >> 8) % 7 == 0)
                image.SetRGB(IntRect(x, y, width, rowStep / 2), 255, 0, 0);
            else
                image.SetRGB(IntRect(x, y, width, rowStep / 2), red ? 200 : 0, red ? 200 : 0,
                             red ? 200 : 0);
            x += mark + 2;
        }
    }
    return image;
}

struct BenchPage {
    PageResult paths;
    std::filesystem::path folder;
};

BenchPage& PageAt(int dpi)
{
    static BenchPage pages[2];
    BenchPage& page = pages[dpi == 72 ? 0 : 1];
    if (page.paths.diffPath.empty()) {
        const int w = 612 * dpi / 72;
        const int h = 792 * dpi / 72;
        page.folder =
            std::filesystem::temp_directory_path() / ("sidora-viewer-bench-" + std::to_string(dpi));
        std::filesystem::create_directories(page.folder);
        const wxString dir = wxString::FromUTF8(page.folder.string());
        page.paths.firstPath = dir + "/0__Page_1.png";
        page.paths.secondPath = dir + "/1__Page_1.png";
        page.paths.diffPath = dir + "/03.25-DIFF 0__Page_1---1__Page_1.png";
        (void)SavePng(PageImage(w, h, 1, false), page.paths.firstPath);
        (void)SavePng(PageImage(w, h, 2, false), page.paths.secondPath);
        (void)SavePng(PageImage(w, h, 1, true), page.paths.diffPath);
    }
    return page;
}

void PageChange(benchmark::State& state)
{
    const BenchPage& page = PageAt(static_cast<int>(state.range(0)));
    ShownImages images;
    for (auto _ : state) {
        LoadPageImages(page.paths, images);
        benchmark::DoNotOptimize(images.diff.GetData());
    }
}

// One repaint of the four panes at the zoom given in tenths.
void Repaint(benchmark::State& state)
{
    const BenchPage& page = PageAt(static_cast<int>(state.range(0)));
    ShownImages images;
    LoadPageImages(page.paths, images);
    ZoomState zoom;
    zoom.zoom = static_cast<double>(state.range(1)) / 10.0;
    zoom.centreX = 150;
    zoom.centreY = 200;
    int step = 0;
    for (auto _ : state) {
        // Moves the centre a little each time, as a drag does.
        zoom.centreX = 100 + (step++ % 50);
        const OverviewLayout layout =
            LayOutOverview(zoom, images.diff.GetWidth(), images.diff.GetHeight(), kPaneW, kPaneH);
        Placement overview;
        overview.valid = true;
        overview.source = IntRect(IntPoint(), images.diff.GetSize());
        overview.target = layout.picture;
        IntPoint at;
        benchmark::DoNotOptimize(ScaleVisiblePart(images.diff, overview, kPaneW, kPaneH, at));
        const RgbImage* detail[] = {&images.diff, &images.first, &images.second};
        for (const RgbImage* image : detail) {
            const Placement p = PlaceDetail(layout.region, image->GetWidth(), image->GetHeight(),
                                            kPaneW, kPaneH, image == &images.first);
            benchmark::DoNotOptimize(ScaleVisiblePart(*image, p, kPaneW, kPaneH, at));
        }
    }
}

// One preview of the recompare dialog: the whole page compared again by a
// worker thread into the preview's image, as UpdatePreview does. Arguments:
// resolution, "Reduce errors".
void Preview(benchmark::State& state)
{
    const int dpi = static_cast<int>(state.range(0));
    const int w = 612 * dpi / 72;
    const int h = 792 * dpi / 72;
    RgbImage first = PageImage(w, h, 1, false);
    // The same page with every seventh mark changed.
    RgbImage second = PageImage(w, h, 1, true);
    RgbImage preview = PageImage(w, h, 1, true);
    for (auto _ : state) {
        CompareImagesThread worker(&preview, &first, &second, 45, state.range(1) != 0);
        const WorkerRun run = RunWorker(worker, nullptr);
        if (!run.started) {
            state.SkipWithError("no thread");
            break;
        }
        benchmark::DoNotOptimize(worker.GetDiffCount());
    }
}

}  // namespace

BENCHMARK(Preview)
    ->Args({72, 0})
    ->Args({72, 1})
    ->Args({150, 0})
    ->Args({150, 1})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PageChange)->Arg(72)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(Repaint)
    ->Args({72, 13})
    ->Args({150, 13})
    ->Args({150, 1})
    ->Args({150, 300})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 2;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    RegisterImageCodecs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int dpi : {72, 150}) {
        std::error_code ec;
        std::filesystem::remove_all(PageAt(dpi).folder, ec);
    }
    return 0;
}
