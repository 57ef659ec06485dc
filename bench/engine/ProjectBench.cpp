// A whole new project, headless, against pdftoppm rendering the same two
// documents: two PDFs of text and vector drawing with a few changed pages
// are made with cairo, converted and compared exactly as "Compare" does,
// and the time, its shares and the peak memory are printed.
//
//   ./build/bin/project_bench [--pages 50] [--dpi 150] [--keep]
//   ./build/bin/project_bench --first A.pdf --second B.pdf [--dpi 150]
//   ./build/bin/project_bench --write-stamp STAMP.pdf
//
// --keep leaves the documents and the project folder in /tmp. --first and
// --second compare two given documents instead of generated ones
// (scripts/bench-manual.sh passes a real manual and a stamped copy);
// --write-stamp only writes a one-page letter-size PDF holding a small
// stamp, for overlaying on pages of a document.
#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <wx/init.h>
#include <wx/log.h>

#include "conversion/ConversionRun.h"
#include "engine/ComparisonRun.h"
#include "engine/PageCompare.h"
#include "engine/PageImageFiles.h"
#include "projects/FileLists.h"
#include "projects/ProjectFiles.h"
#include "settings/ImageCodecs.h"
#include "settings/Progress.h"
#include "runs/ChangeWordsStep.h"
#include "runs/Runs.h"
#include "settings/AppState.h"
#include "settings/RendererSettings.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// One page: a heading, paragraphs of pseudo-words and a small vector
// figure. `changed` pages of the second document get other words in one
// paragraph and a moved figure.
void DrawPage(cairo_t* cr, int page, bool changed)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 16);
    cairo_move_to(cr, 72, 80);
    const std::string heading = "Section " + std::to_string(page + 1);
    cairo_show_text(cr, heading.c_str());
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    unsigned state = 1000u + unsigned(page);
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int line = 0;
    for (double y = 110; y < 500; y += 13, ++line) {
        double x = 72;
        while (x < 520) {
            std::string word;
            const int length = 1 + int(next() % 9);
            for (int i = 0; i < length; ++i)
                word += char('a' + next() % 26);
            if (changed && line >= 8 && line < 12)
                word[0] = 'X';
            cairo_text_extents_t extents;
            cairo_text_extents(cr, word.c_str(), &extents);
            if (x + extents.x_advance > 540)
                break;
            cairo_move_to(cr, x, y);
            cairo_show_text(cr, word.c_str());
            x += extents.x_advance + 3;
        }
    }
    // The figure: axes, a curve, a few bars and a circle.
    const double shift = changed ? 12 : 0;
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 90, 700);
    cairo_line_to(cr, 520, 700);
    cairo_move_to(cr, 90, 700);
    cairo_line_to(cr, 90, 530);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.8);
    cairo_move_to(cr, 90, 690);
    cairo_curve_to(cr, 200, 540 + shift, 330, 690, 510, 560);
    cairo_stroke(cr);
    for (int b = 0; b < 6; ++b) {
        cairo_set_source_rgb(cr, 0.8, 0.3 + 0.1 * b, 0.2);
        cairo_rectangle(cr, 120 + 60 * b, 700 - 20 - 12 * ((b + page) % 7), 30,
                        20 + 12 * ((b + page) % 7));
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0.5, 0);
    cairo_arc(cr, 450 + shift, 600, 25, 0, 6.2832);
    cairo_stroke(cr);
}

// Writes a PDF of `pages` letter-size pages, each drawn by `draw(cr, page)`.
bool WritePages(const std::string& path, int pages, const std::function<void(cairo_t*, int)>& draw)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    for (int p = 0; p < pages; ++p) {
        cairo_t* cr = cairo_create(surface);
        draw(cr, p);
        cairo_destroy(cr);
        cairo_surface_show_page(surface);
    }
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

bool WriteDocument(const std::string& path, int pages, bool second)
{
    return WritePages(path, pages,
                      [second](cairo_t* cr, int p) { DrawPage(cr, p, second && p % 10 == 3); });
}

// A letter-size page, empty but for a small red-framed "REVISED" box near
// the top right corner.
bool WriteStamp(const std::string& path)
{
    return WritePages(path, 1, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
        cairo_set_line_width(cr, 2);
        cairo_rectangle(cr, 470, 30, 100, 28);
        cairo_stroke(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 14);
        cairo_move_to(cr, 483, 50);
        cairo_show_text(cr, "REVISED");
    });
}

// Runs a program with an argument list; the exit status, -1 when it could
// not be started.
int RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Seconds for pdftoppm to render both documents as TIFFs, -1 when it is
// not installed.
double TimePdftoppm(const std::string& folder, const std::string& a, const std::string& b, int dpi)
{
    std::filesystem::create_directories(folder);
    const auto start = Clock::now();
    for (const std::string& pdf : {a, b}) {
        const std::string prefix = folder + "/" + std::filesystem::path(pdf).stem().string();
        if (RunProgram({"pdftoppm", "-r", std::to_string(dpi), "-tiff", pdf, prefix}) != 0)
            return -1;
    }
    return Seconds(start);
}

// CPU seconds (user and system) used so far by this process or, with
// RUSAGE_CHILDREN, by the programs it has waited for.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Shows nothing; notes the moment the comparison run opens its progress.
class PhaseClock final : public ProgressReporter {
public:
    void Begin(const wxString& title, int) override
    {
        if (title == kComparingTitle) {
            compareStart = Clock::now();
            compareStartCpu = CpuSeconds(RUSAGE_SELF);
        } else if (title == kReadingTextTitle) {
            textStartCpu = CpuSeconds(RUSAGE_SELF);
        }
    }
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override { return true; }
    bool KeepAlive() override { return true; }
    void End() override {}

    Clock::time_point compareStart;
    double compareStartCpu = 0;
    // When the words of the changed pages began to be read (the run's last
    // step); 0 when no page changed.
    double textStartCpu = 0;
};

double LoadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The peak resident memory of this process's own memory, from VmHWM in
// /proc/self/status. Not getrusage's ru_maxrss: the kernel carries the
// peak of the memory an exec replaces into it, and a child started with
// posix_spawn (which shares its parent's memory until the exec) would
// report the peak of the parent, here the whole new project's.
double PeakMegabytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    double kilobytes = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lf kB", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes < 0 ? -1 : kilobytes / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    int pages = 50, dpi = 150;
    bool keep = false;
    std::string givenFirst, givenSecond, recompareAlone, projectsFolder, reportFile;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (i + 1 >= argc)
            break;
        else if (!std::strcmp(argv[i], "--pages"))
            pages = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--dpi"))
            dpi = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--first"))
            givenFirst = std::filesystem::absolute(argv[++i]).string();
        else if (!std::strcmp(argv[i], "--second"))
            givenSecond = std::filesystem::absolute(argv[++i]).string();
        else if (!std::strcmp(argv[i], "--write-stamp"))
            return WriteStamp(argv[i + 1]) ? 0 : 1;
        else if (!std::strcmp(argv[i], "--recompare-alone"))
            recompareAlone = argv[++i];
        else if (!std::strcmp(argv[i], "--projects"))
            projectsFolder = argv[++i];
        else if (!std::strcmp(argv[i], "--report"))
            reportFile = argv[++i];
    }
    if (givenFirst.empty() != givenSecond.empty()) {
        std::fprintf(stderr, "--first and --second go together\n");
        return 2;
    }
    wxInitializer toolkit;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    RegisterImageCodecs();

    if (!recompareAlone.empty()) {
        // The recompare in a process of its own, so that its peak memory is
        // its own: written to the report file.
        AppSettings.baseDir = wxString::FromUTF8(projectsFolder);
        RecompareJob job;
        job.projectDir = wxString::FromUTF8(recompareAlone);
        job.threshold = 30;
        job.reduceErrors = false;
        SilentProgress silent;
        if (!RecompareRun(job, silent, RunServices{}).IsDone())
            return 1;
        FILE* report = std::fopen(reportFile.c_str(), "w");
        if (!report)
            return 1;
        std::fprintf(report, "%.1f\n", PeakMegabytes());
        std::fclose(report);
        return 0;
    }

    char pattern[] = "/tmp/sidora-project-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern;
    std::string firstPdf = root + "/first.pdf", secondPdf = root + "/second.pdf";
    if (!givenFirst.empty()) {
        firstPdf = givenFirst;
        secondPdf = givenSecond;
    } else if (!WriteDocument(firstPdf, pages, false) || !WriteDocument(secondPdf, pages, true)) {
        return 1;
    }

    // pdftoppm runs before and after the new project and the two times are
    // averaged: on a virtual machine the speed drifts over seconds, and one
    // run on either side would credit the drift to one of the two.
    const double popplerBefore = TimePdftoppm(root + "/pdftoppm", firstPdf, secondPdf, dpi);
    std::filesystem::remove_all(root + "/pdftoppm");

    RendererSettings renderer;
    renderer.resolution = dpi;
    SetRendererSettingsOverride(&renderer);
    AppSettings.baseDir = wxString::FromUTF8(root + "/projects");
    // The run's own progress marks where the comparison begins.
    PhaseClock progress;

    const auto start = Clock::now();
    const double cpuAtStart = CpuSeconds(RUSAGE_SELF);
    NewProjectRequest request;
    request.name = "Bench";
    request.firstFiles = {wxString::FromUTF8(firstPdf)};
    request.secondFiles = {wxString::FromUTF8(secondPdf)};
    const NewProjectOutcome made = NewProjectRun(request, progress, RunServices{});
    if (!made.IsDone())
        return 1;
    const wxString projectDir = made.folder;
    pages = int(made.firstPageImages.size());
    ComparisonJob job;
    job.firstPageImages = made.firstPageImages;
    job.secondPageImages = made.secondPageImages;
    const double convertTime = std::chrono::duration<double>(progress.compareStart - start).count();
    const double convertCpu = progress.compareStartCpu - cpuAtStart;
    const auto compareStart = progress.compareStart;
    const double compareTime = Seconds(compareStart);
    const double compareCpu = CpuSeconds(RUSAGE_SELF) - cpuAtStart - convertCpu;
    const double total = Seconds(start);
    const double totalCpu = CpuSeconds(RUSAGE_SELF) - cpuAtStart;
    // The words of the changed pages are read last.
    const double textCpu =
        progress.textStartCpu > 0 ? CpuSeconds(RUSAGE_SELF) - progress.textStartCpu : 0;
    const double peak = PeakMegabytes();

    // A recompare of the whole project with another threshold.
    RecompareJob recompare;
    recompare.projectDir = projectDir;
    recompare.threshold = 30;
    recompare.reduceErrors = false;
    SilentProgress quiet;
    const auto recompareStart = Clock::now();
    const double recompareCpuStart = CpuSeconds(RUSAGE_SELF);
    if (!RecompareRun(recompare, quiet, RunServices{}).IsDone())
        return 1;
    const double recompareTime = Seconds(recompareStart);
    const double recompareCpu = CpuSeconds(RUSAGE_SELF) - recompareCpuStart;
    // The same with masks, as the viewer's "Apply" runs it: a header and a
    // footer on every page and a box on the first.
    recompare.masks = std::vector<PageMask>{
        {kEveryPage, 0, 0, 612, 60}, {kEveryPage, 0, 732, 612, 792}, {1, 100, 100, 300, 200}};
    const auto maskedStart = Clock::now();
    const double maskedCpuStart = CpuSeconds(RUSAGE_SELF);
    if (!RecompareRun(recompare, quiet, RunServices{}).IsDone())
        return 1;
    const double maskedTime = Seconds(maskedStart);
    const double maskedCpu = CpuSeconds(RUSAGE_SELF) - maskedCpuStart;
    // Once more in a process of its own, for its peak memory and CPU.
    const std::string peakFile = root + "/recompare-peak.txt";
    const double childCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    double recomparePeak = -1;
    if (RunProgram({argv[0], "--recompare-alone", projectDir.utf8_string(), "--projects",
                    root + "/projects", "--report", peakFile}) == 0) {
        if (FILE* report = std::fopen(peakFile.c_str(), "r")) {
            if (std::fscanf(report, "%lf", &recomparePeak) != 1)
                recomparePeak = -1;
            std::fclose(report);
        }
    }
    const double aloneCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    const double popplerAfter = TimePdftoppm(root + "/pdftoppm", firstPdf, secondPdf, dpi);
    // Both pdftoppm runs together (the recompare's own process left out).
    const double popplerCpu = (CpuSeconds(RUSAGE_CHILDREN) - aloneCpu) / 2;
    std::filesystem::remove_all(root + "/pdftoppm");
    const double popplerTime =
        popplerBefore >= 0 && popplerAfter >= 0 ? (popplerBefore + popplerAfter) / 2 : -1;

    // Shares inside the comparison run, measured on its first pages again.
    double loading = 0, comparing = 0, encoding = 0;
    const size_t sample = std::min<size_t>(job.firstPageImages.size(), 10);
    for (size_t i = 0; i < sample; ++i) {
        auto t = Clock::now();
        RgbImage first = LoadTiffImage(job.firstPageImages[i]);
        RgbImage second = LoadTiffImage(job.secondPageImages[i]);
        loading += Seconds(t);
        t = Clock::now();
        RgbImage diff = MakeBlackImage(first.GetWidth(), first.GetHeight());
        (void)CompareImages(diff, first, second, job.threshold, job.reduceErrors);
        comparing += Seconds(t);
        t = Clock::now();
        const wxString scratch = wxString::FromUTF8(root + "/scratch.png");
        (void)SavePng(diff, scratch);
        (void)SavePng(first, scratch);
        (void)SavePng(second, scratch);
        encoding += Seconds(t);
    }
    if (keep)
        std::printf("kept: %s\n", root.c_str());
    else
        std::filesystem::remove_all(root);

    const double perPair = sample ? 1.0 / double(sample) : 0;
    std::printf("%d page pairs at %d dpi\n", pages, dpi);
    std::printf("  whole new project   %7.2f s  (%.1f ms per page pair)\n", total,
                total * 1000 / pages);
    // The one pass of a new project spends the first phase opening,
    // stamping and proving the documents and renders, compares and writes
    // every pair in the second; an aligned project still converts first.
    std::printf("    before the pairs  %7.2f s  (documents opened and proved, or converted; "
                "CPU %.2f s)\n",
                convertTime, convertCpu);
    std::printf("    the pairs         %7.2f s  (rendered, written and compared; CPU %.2f s)\n",
                compareTime, compareCpu);
    std::printf("      words of the changed pages: CPU %.3f s, %.1f %% of the new project's "
                "CPU\n",
                textCpu, totalCpu > 0 ? 100 * textCpu / totalCpu : 0.0);
    std::printf("      per page pair, again from the files of the first pairs: loading %.1f ms, "
                "comparing %.1f ms, PNG encoding %.1f ms\n",
                loading * perPair * 1000, comparing * perPair * 1000, encoding * perPair * 1000);
    if (popplerTime >= 0)
        std::printf("  pdftoppm -r %d -tiff %6.2f s  (before %.2f s, after %.2f s; CPU %.2f s)  "
                    "ratio Sidora / pdftoppm %.2f\n",
                    dpi, popplerTime, popplerBefore, popplerAfter, popplerCpu, total / popplerTime);
    else
        std::printf("  pdftoppm not found\n");
    std::printf(
        "  recompare           %7.2f s  (CPU %.2f s, %.2f of the new project's CPU %.2f s)\n",
        recompareTime, recompareCpu, totalCpu > 0 ? recompareCpu / totalCpu : 0.0, totalCpu);
    std::printf("  recompare, masked   %7.2f s  (CPU %.2f s)\n", maskedTime, maskedCpu);
    std::printf("  recompare alone     CPU %.2f s (%.2f of the new project's), peak memory %.1f MB "
                "(its own process)\n",
                aloneCpu, totalCpu > 0 ? aloneCpu / totalCpu : 0.0, recomparePeak);
    if (popplerTime >= 0 && popplerCpu > 0)
        std::printf("  against pdftoppm    CPU %.2f, wall %.2f (load average %.2f)\n",
                    totalCpu / popplerCpu, total / popplerTime, LoadAverage());
    std::printf("  peak memory         %7.1f MB (new project)\n", peak);
    return 0;
}
