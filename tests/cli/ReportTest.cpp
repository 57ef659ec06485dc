// Changed regions through sidora-cli: `show --json` and `report`, the
// report folder read back with real parsers (python3's HTML, JSON and XML
// readers), and a project whose regions file is missing or damaged.
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cairo.h>

#include "CliProcess.h"
#include "engine/PageImageFiles.h"
#include "report/JsonWriter.h"
#include "projects/RegionsFile.h"
#include "projects/ReviewMarks.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

// Runs `command` through the shell; its exit status.
int Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Has(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos;
}

class ReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // Two pages alike but for a box on the second page of "b.pdf" and
        // a small mark near the bottom-right corner: two regions.
        auto pages = [](bool changed) {
            std::vector<PdfPage> doc(2);
            doc[0].draw = [](cairo_t* cr) {
                cairo_rectangle(cr, 72, 72, 300, 20);
                cairo_fill(cr);
            };
            doc[1].draw = [changed](cairo_t* cr) {
                cairo_rectangle(cr, 72, 300, 200, 20);
                cairo_fill(cr);
                if (changed) {
                    cairo_rectangle(cr, 100, 100, 50, 30);
                    cairo_rectangle(cr, 600, 780, 12, 12);
                    cairo_fill(cr);
                }
            };
            return doc;
        };
        ASSERT_TRUE(WritePdf(inputs / "a.pdf", pages(false)));
        ASSERT_TRUE(WritePdf(inputs / "b.pdf", pages(true)));
    }
    void TearDown() override { ResetGlobals(); }

    std::vector<std::string> With(std::vector<std::string> args) const
    {
        args.push_back("--projects");
        args.push_back(projects.Path().utf8_string());
        return args;
    }
    ProcessResult New(const char* name, const char* second)
    {
        return RunCli(With({"new", "--first", (inputs / "a.pdf").utf8_string(), "--second",
                            (inputs / second).utf8_string(), "--name", name, "--no-reduce-errors",
                            "--threshold", "45"}));
    }

    ScopedTestHome home;
    TempDir projects;
    TempDir inputs;
    TempDir out;
};

}  // namespace

TEST_F(ReportTest, ShowJsonGivesEveryPageItsRegionsLargestFirst)
{
    ASSERT_EQ(New("Boxes", "b.pdf").status, 1);
    const ProcessResult shown = RunCli(With({"show", "Boxes", "--json"}));
    ASSERT_EQ(shown.status, 1) << shown.err;
    // At 72 dpi a point is a pixel: the box (one more row and column of
    // the renderer's smoothing), then the corner mark cut by the page's edge.
    const Json project = Json::parse(shown.out);
    const Json expected =
        Json::parse(R"([{"x": 100, "y": 100, "width": 51, "height": 31, "pixels": 1580,)"
                    R"(  "below_minimum": false,)"
                    R"(  "points": {"x0": 100.0, "y0": 100.0, "x1": 151.0, "y1": 131.0},)"
                    R"(  "text": {"first": "", "second": ""}, "kind": "graphics"},)"
                    R"( {"x": 600, "y": 780, "width": 12, "height": 12, "pixels": 144,)"
                    R"(  "below_minimum": false,)"
                    R"(  "points": {"x0": 600.0, "y0": 780.0, "x1": 612.0, "y1": 792.0},)"
                    R"(  "text": {"first": "", "second": ""}, "kind": "graphics"}])");
    size_t changed = 0, unchanged = 0;
    for (const Json& page : project["pages"]) {
        if (page["regions"].empty()) {
            ++unchanged;
            continue;
        }
        ++changed;
        EXPECT_EQ(page["regions"], expected) << shown.out;
    }
    EXPECT_EQ(changed, 1u) << shown.out;
    EXPECT_GE(unchanged, 1u) << shown.out;

    // Without its regions file, or with a damaged one, the project gives
    // the same answer and gets the file back.
    const wxString file = projects / (wxString("Boxes.cmp/") + kRegionsFileName);
    ASSERT_TRUE(wxFileExists(file));
    for (const char* damage : {"", "\xff\xfe garbage\n", "x\t1 2 3\r\n"}) {
        if (*damage)
            WriteBytes(file, damage);
        else
            wxRemoveFile(file);
        const ProcessResult again = RunCli(With({"show", "Boxes", "--json"}));
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.out, shown.out);
        EXPECT_EQ(ReadRegionsFile(projects / "Boxes.cmp").size(), 2u);
    }
}

TEST_F(ReportTest, ReportFolderReadsBackWithRealParsers)
{
    ASSERT_EQ(New("Boxes", "b.pdf").status, 1);
    const wxString dir = out / "new folder/report";
    const ProcessResult written = RunCli(With({"report", "Boxes", dir.utf8_string()}));
    ASSERT_EQ(written.status, 1) << written.err;
    EXPECT_EQ(written.out, (dir + "/index.html").utf8_string() + "\n");

    const std::string read = CheckReport(dir);
    EXPECT_TRUE(Has(read, "title Sidora report: Boxes")) << read;
    EXPECT_TRUE(Has(read, "documents " + (inputs / "a.pdf").utf8_string() + "|" +
                              (inputs / "b.pdf").utf8_string()))
        << read;
    EXPECT_TRUE(Has(read, "settings Threshold|45")) << read;
    EXPECT_TRUE(Has(read, "settings Reduce errors|off")) << read;
    EXPECT_TRUE(Has(read, "settings Resolution|72 dpi")) << read;
    EXPECT_TRUE(Has(read, "totals Pages|2")) << read;
    EXPECT_TRUE(Has(read, "totals Pages with differences|1")) << read;
    EXPECT_TRUE(Has(read, "totals Pages with size warnings|0")) << read;
    EXPECT_TRUE(Has(read, "totals Pages left to review|1")) << read;
    // Ranked as in the viewer: the changed page first, not reviewed yet;
    // "#" is the page pair's number.
    EXPECT_TRUE(Has(read, "pages 2|00.36|a.pdf -page 2|b.pdf -page 2||no|2 regions, 1724 red "
                          "pixels|graphics; graphics;||differencefirstsecond"))
        << read;
    // The identical page is folded away.
    EXPECT_TRUE(Has(read, "identical-pages 1|00.00|a.pdf -page 1|b.pdf -page "
                          "1|||none|||differencefirstsecond"))
        << read;
    EXPECT_TRUE(Has(read, "folded identical-pages")) << read;
    EXPECT_TRUE(Has(read, "summary Pages compared|2")) << read;
    EXPECT_TRUE(Has(read, "summary Pages with changes|1")) << read;
    EXPECT_TRUE(Has(read, "summary Changes of graphics|2")) << read;
    EXPECT_TRUE(Has(read, "image thumbnails/page-1.png True")) << read;
    EXPECT_TRUE(Has(read, "image thumbnails/page-2.png True")) << read;
    EXPECT_TRUE(Has(read, "links 8")) << read;
    // report.json holds what show --json prints.
    EXPECT_TRUE(Has(read, "json Boxes True 2")) << read;
    EXPECT_TRUE(Has(read, "json-page 00.36 100,100,51,31,1580 600,780,12,12,144")) << read;
    EXPECT_EQ(ReadBytes(dir + "/report.json"), RunCli(With({"show", "Boxes", "--json"})).out);
    EXPECT_TRUE(Has(read, "junit Boxes 2 1 2 1")) << read;
    EXPECT_TRUE(Has(read, "junit-case pair 2: a.pdf page 2 / b.pdf page 2 failed")) << read;
    EXPECT_TRUE(Has(read, "junit-case pair 1: a.pdf page 1 / b.pdf page 1 passed")) << read;

    // Written again over itself, with a file of the user's beside it.
    WriteBytes(dir + "/notes.txt", "mine");
    EXPECT_EQ(RunCli(With({"report", "Boxes", dir.utf8_string()})).status, 1);
    EXPECT_EQ(ReadBytes(dir + "/notes.txt"), "mine");
}

TEST_F(ReportTest, ReviewMarksReachShowJsonAndTheReport)
{
    ASSERT_EQ(New("Boxes", "b.pdf").status, 1);
    const wxString folder = projects / "Boxes.cmp";
    // The count of pages left to review, then each page's percentage and mark.
    auto review = [this] {
        const Json shown = Json::parse(RunCli(With({"show", "Boxes", "--json"})).out);
        std::string flags;
        for (const Json& page : shown["pages"])
            flags += page["percent"].get<std::string>() + (page["reviewed"] ? "=reviewed " : " ");
        return shown["pages_left_to_review"].dump() + " " + flags;
    };
    EXPECT_EQ(review(), "1 00.36 00.00 ");

    // The changed page is the second pair of "project.txt". A damaged
    // marks file counts as no marks.
    WriteBytes(folder + "/reviewed.txt", "\xff garbage\r\n2 1 0\r\n");
    EXPECT_EQ(review(), "1 00.36 00.00 ");
    ASSERT_TRUE(SetReviewMark(folder, 2,
                              ReviewMarkOf({{100, 100, 51, 31, 1580}, {600, 780, 12, 12, 144}})));
    EXPECT_EQ(review(), "0 00.36=reviewed 00.00 ");

    const wxString dir = out / "report";
    ASSERT_EQ(RunCli(With({"report", "Boxes", dir.utf8_string()})).status, 1);
    const std::string read = CheckReport(dir);
    EXPECT_TRUE(Has(read, "totals Pages left to review|0")) << read;
    EXPECT_TRUE(Has(read, "pages 2|00.36|a.pdf -page 2|b.pdf -page 2||yes|2 regions, 1724 red "
                          "pixels|graphics; graphics;||differencefirstsecond"))
        << read;
    EXPECT_TRUE(Has(read, "json-review 0 00.36=reviewed 00.00")) << read;
}

TEST_F(ReportTest, ExitStatusAsForShow)
{
    ASSERT_EQ(New("Alike", "a.pdf").status, 0);
    const ProcessResult same = RunCli(With({"report", "Alike", (out / "alike").utf8_string()}));
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(Has(CheckReport(out / "alike"), "junit Alike 2 0 2 0"));

    WriteBytes(out / "file", "not a folder");
    const ProcessResult onFile = RunCli(With({"report", "Alike", (out / "file").utf8_string()}));
    EXPECT_EQ(onFile.status, 2);
    EXPECT_NE(onFile.err.find("it is not a folder"), std::string::npos) << onFile.err;
    EXPECT_EQ(ReadBytes(out / "file"), "not a folder");

    // A link to a folder is the folder the user means.
    ASSERT_TRUE(wxMkdir(out / "real"));
    ASSERT_EQ(::symlink((out / "real").fn_str(), (out / "linked").fn_str()), 0);
    EXPECT_EQ(RunCli(With({"report", "Alike", (out / "linked").utf8_string()})).status, 0);
    EXPECT_TRUE(wxFileExists(out / "real/index.html"));

    EXPECT_EQ(RunCli(With({"report", "Nope", (out / "x").utf8_string()})).status, 2);
    EXPECT_EQ(RunCli(With({"report", "Alike"})).status, 2);
    EXPECT_FALSE(wxDirExists(out / "x"));
}

// The report as a person sees it: Debian's Chromium, headless, renders
// index.html into a screenshot (kept under the build's "screenshots"
// folder), which shows the tables' borders, the red marks of the
// thumbnails and their blue outlines.
TEST_F(ReportTest, ReportRendersInAHeadlessBrowser)
{
    if (Shell("command -v chromium >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
    ASSERT_EQ(New("Boxes", "b.pdf").status, 1);
    const wxString dir = out / "report";
    ASSERT_EQ(RunCli(With({"report", "Boxes", dir.utf8_string()})).status, 1);

    const wxString shots = wxGetCwd() + "/screenshots";
    wxMkdir(shots);
    const wxString shot = shots + "/report-in-browser.png";
    wxRemoveFile(shot);
    // No sandbox: CI runs as root. A profile of its own, so nothing of the
    // user's browser is touched.
    const std::string command =
        "timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
        "--force-device-scale-factor=1 --window-size=1200,1800 --user-data-dir='" +
        (out / "profile").utf8_string() + "' --screenshot='" + shot.utf8_string() + "' 'file://" +
        (dir + "/index.html").utf8_string() + "' >/dev/null 2>&1";
    ASSERT_EQ(Shell(command), 0) << command;
    const RgbImage image = LoadPngImage(shot);
    ASSERT_TRUE(image.IsOk());
    long border = 0, red = 0, outline = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            border += r == 0xbb && g == 0xbb && b == 0xbb;
            red += r > 200 && g < 90 && b < 90;
            outline += r == 0 && g == 90 && b == 255;
        }
    }
    EXPECT_GT(border, 500) << "no table borders in " << shot;
    EXPECT_GT(red, 20) << "no red marks of a thumbnail in " << shot;
    EXPECT_GT(outline, 20) << "no region outlines in " << shot;
}
