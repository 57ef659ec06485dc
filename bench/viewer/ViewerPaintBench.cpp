// The real viewer on screen (needs a display; run under Xvfb): the time of
// a page change (three PNGs loaded and the dialog painted) and of one full
// repaint of the dialog with its four panes, at 72 and 150 dpi pages, in a
// 1280 x 1024 dialog. The pixel work alone is measured by viewer_bench.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "settings/AppState.h"
#include "widgets/WxImages.h"
#include "viewer/ViewerDialog.h"

namespace {

// White pages with rows of text-like marks; the difference image grey with
// some of the marks red.
wxImage PageImage(int w, int h, unsigned seed, bool diff)
{
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), 255, 255, 255);
    // A small generator with fixed constants, so the same seed always draws the same marks;
    // unsigned arithmetic wraps without harm. MakeProject relies on this to lay the marks of a
    // difference image exactly over those of its first page.
    unsigned state = seed;
    // A 792-pixel page has rows 9 pixels apart with marks 4 high; a 1650-pixel page has 20 and 10.
    // The floor of 6 keeps the marks at least 3 pixels high on small images.
    const int rowStep = std::max(6, h / 80);
    for (int y = h / 12; y + rowStep / 2 < h - h / 12; y += rowStep) {
        for (int x = w / 10; x < w - w / 10;) {
            state = state * 1103515245u + 12345u;
            // The width runs from 2 to w / 60 + 4 pixels: 2 to 14 on a page 612 wide. The
            // rectangle below is cut at the right margin, while x moves on by the full width.
            const int mark = 2 + static_cast<int>((state >> 16) % (w / 60 + 3));
            const wxRect r(x, y, std::min(mark, w - w / 10 - x), rowStep / 2);
            if (diff && (state >> 8) % 7 == 0)
                image.SetRGB(r, 255, 0, 0);
            else if (diff)
                image.SetRGB(r, 200, 200, 200);
            else
                image.SetRGB(r, 0, 0, 0);
            x += mark + 2;
        }
    }
    return image;
}

// A two-page project at `dpi` in a temporary folder.
wxString MakeProject(int dpi)
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("sidora-viewer-paint-" + std::to_string(dpi));
    std::filesystem::create_directories(folder / "1");
    std::filesystem::create_directories(folder / "2");
    const wxString dir = wxString::FromUTF8(folder.string());
    // Letter size in points scaled to pixels: 612 x 792 at 72 dpi, 1275 x 1650 at 150 dpi.
    const int w = 612 * dpi / 72;
    const int h = 792 * dpi / 72;
    std::string lines;
    for (int page = 1; page <= 2; ++page) {
        const wxString name = wxString::Format("0__Page_%d", page);
        const wxString first = dir + "/1/" + name + ".png";
        const wxString second = dir + "/2/" + name + ".png";
        // The number falls as the page rises and is padded to five characters: page 1 gives
        // "09.00-DIFF 0__Page_1---0__Page_1.png", page 2 starts with "08.00".
        const wxString diff =
            dir + wxString::Format("/%05.2f-DIFF ", 10.0 - page) + name + "---" + name + ".png";
        PageImage(w, h, 1u + page, false).SaveFile(first, wxBITMAP_TYPE_PNG);
        PageImage(w, h, 9u + page, false).SaveFile(second, wxBITMAP_TYPE_PNG);
        PageImage(w, h, 1u + page, true).SaveFile(diff, wxBITMAP_TYPE_PNG);
        // The project file takes three lines per page, in the order difference, first, second.
        for (const wxString& line : {diff, first, second})
            lines += line.utf8_string() + "\r\n";
    }
    wxFile(dir + "/project.txt", wxFile::write).Write(lines.data(), lines.size());
    return dir;
}

// Builds the viewer for a resolution on first use and keeps it, so both benchmarks and their
// repeated calls share one dialog, and its making stays outside the timed loops.
ViewerDialog* OpenViewer(int dpi)
{
    static ViewerDialog* viewers[2] = {nullptr, nullptr};
    ViewerDialog*& viewer = viewers[dpi == 72 ? 0 : 1];
    if (!viewer) {
        viewer = new ViewerDialog(nullptr);
        if (!viewer->Load(MakeProject(dpi)))
            return nullptr;
        viewer->Show();
        viewer->SetSize(0, 0, 1280, 1024);
        // At least 200 ms of event handling, so that the events of showing and resizing are not
        // left over for the first timed iteration.
        for (int i = 0; i < 20; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
    }
    return viewer;
}

void PageChange(benchmark::State& state)
{
    ViewerDialog* viewer = OpenViewer(static_cast<int>(state.range(0)));
    if (!viewer) {
        state.SkipWithError("project did not load");
        return;
    }
    unsigned page = 0;
    for (auto _ : state) {
        // Alternates 1, 0, 1, so each iteration asks for the other page.
        page = 1 - page;
        viewer->ShowPage(page);
        // Paints at once what is pending; otherwise the painting would wait for the event loop and
        // fall outside the measured time.
        viewer->Update();
    }
}

void FullRepaint(benchmark::State& state)
{
    ViewerDialog* viewer = OpenViewer(static_cast<int>(state.range(0)));
    if (!viewer) {
        state.SkipWithError("project did not load");
        return;
    }
    for (auto _ : state) {
        viewer->RepaintAll();
        viewer->Update();
    }
}

class BenchApp : public wxApp {
public:
    bool OnInit() override
    {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        RegisterWindowImageCodecs();
        return true;
    }
    int OnRun() override
    {
        // Queued here and run by the main loop that wxApp::OnRun starts, so the dialogs are made
        // and painted while a loop is active.
        CallAfter([this] {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            for (wxWindow* w : wxTopLevelWindows)
                w->Destroy();
            for (int dpi : {72, 150}) {
                std::error_code ec;
                // With an error code a folder that cannot be removed does not throw out of the
                // event handler.
                std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                ("sidora-viewer-paint-" + std::to_string(dpi)),
                                            ec);
            }
            ExitMainLoop();
        });
        return wxApp::OnRun();
    }
};

}  // namespace

BENCHMARK(PageChange)->Arg(72)->Arg(150)->Unit(benchmark::kMillisecond);
BENCHMARK(FullRepaint)->Arg(72)->Arg(150)->Unit(benchmark::kMillisecond);

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    // Takes the benchmark options out of the arguments before wxWidgets parses the rest, which
    // would not know them.
    benchmark::Initialize(&argc, argv);
    return wxEntry(argc, argv);
}
