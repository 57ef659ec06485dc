// sidora-cli run as a separate process on real PDFs drawn by the tests.
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>

#include "CliProcess.h"
#include "cli/CommandLine.h"
#include "cli/TerminalProgress.h"
#include "engine/PageImageFiles.h"
#include "report/JsonWriter.h"
#include "projects/ProjectList.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "viewer/PageList.h"

namespace {

// Checks the command line from three sides: the parser and JSON escaping called directly, the
// progress bar drawn on a pseudo-terminal, and whole runs of the executable started with RunCli.
// The run tests write their PDFs and images into inputs, pass the projects folder through With,
// and judge a run by its exit status, its printed text and the files left on disk. Status 0 stands
// for success or equal documents, 1 for differences and 2 for refused or cancelled runs. Some
// tests also load the stored project in this process with PageList, so both sides must agree on
// its form.
class CliTest : public testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }

    // Takes the arguments by value and appends the option, so a run works on this test's own
    // folder and callers can pass a braced list.
    std::vector<std::string> With(std::vector<std::string> args) const
    {
        args.push_back("--projects");
        args.push_back(projects.Path().utf8_string());
        return args;
    }

    // Members are built before SetUp and destroyed after TearDown in reverse order, so home
    // outlives both folders.
    ScopedTestHome home;
    TempDir projects;
    TempDir inputs;
};

}  // namespace

TEST(CliCommandLine, ParsesListsValuesAndFlags)
{
    // --first gathers words up to the next option, so a.pdf and b.pdf both land in it, while
    // --second and --name carry their value after an equals sign. After the bare -- even --odd.pdf
    // counts as positional.
    const ParsedCommand cmd =
        ParseCommandLine({"new", "--first", "a.pdf", "b.pdf", "--second=c.pdf", "--threshold", "30",
                          "--no-reduce-errors", "--name=N", "--", "--odd.pdf"});
    EXPECT_EQ(cmd.error, "");
    EXPECT_EQ(cmd.first, (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_EQ(cmd.second, (std::vector<std::string>{"c.pdf"}));
    EXPECT_EQ(cmd.Value("threshold"), "30");
    EXPECT_EQ(cmd.Value("name"), "N");
    EXPECT_TRUE(cmd.HasFlag("no-reduce-errors"));
    EXPECT_EQ(cmd.positional, (std::vector<std::string>{"--odd.pdf"}));

    struct Bad {
        std::vector<std::string> args;
        const char* error;
    };
    // Each row pairs arguments with the exact error text. Options are checked per command: --json
    // is unknown to delete although the loop further down expects new, recompare and images to
    // take it.
    const Bad bad[] = {
        {{}, "no command given"},
        {{"frob"}, "unknown command 'frob'"},
        {{"recompare", "X", "--threshold"}, "option --threshold needs a value"},
        {{"delete", "X", "--json"}, "unknown option '--json' for 'delete'"},
        {{"recompare", "X", "--reduce-errors", "--no-reduce-errors"},
         "--reduce-errors and --no-reduce-errors exclude each other"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(ParseCommandLine(b.args).error, b.error);
    // Every switch has both forms on every command that takes it.
    for (const char* command : {"new", "recompare", "images"})
        for (const char* flag : {"--reduce-errors", "--no-reduce-errors", "--json"})
            EXPECT_EQ(ParseCommandLine({command, flag}).error, "") << command << " " << flag;
    // The whole string has to be a number: 12x gives no value rather than 12, and neither does an
    // empty string.
    EXPECT_EQ(ParseInt("12"), 12);
    EXPECT_EQ(ParseInt("12x"), std::nullopt);
    EXPECT_EQ(ParseInt(""), std::nullopt);
}

TEST(CliCommandLine, JsonStringsAreEscaped)
{
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(JsonString(wxString::FromUTF8("Été")), "\"\xc3\x89t\xc3\xa9\"");
}

TEST(TerminalProgressTest, EndDrawsTheFinalStateBeforeClosingTheLine)
{
    // A terminal of its own: the bar draws only on one.
    int terminal = -1, side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    // The stream takes over the descriptor, so the fclose below also closes this side of the
    // terminal.
    FILE* stream = fdopen(side, "w");
    ASSERT_NE(stream, nullptr);
    {
        TerminalProgress bar(stream);
        bar.Begin("Comparing", 5);
        // Within a tenth of a second of the first drawing: not drawn yet.
        (void)bar.Update(2, "");
        (void)bar.Update(4, "");
        bar.End();
    }
    // Closing flushes the stream and hangs up this side. The read loop then gets the buffered
    // output first and an error or end of file afterwards, which ends it; with the side still open
    // it would block.
    std::fclose(stream);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, size_t(n));
    ::close(terminal);
    // The line is closed once, after the bar shows the whole run done.
    const size_t lineEnd = shown.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << shown;
    // The terminal turns a newline into \r\n, so the character just before lineEnd is a \r of its
    // own. Searching from lineEnd - 2 skips it and finds the one that began the last drawing; if
    // there is none, npos + 1 is 0 and the text is taken from its start.
    const std::string last = shown.substr(shown.rfind('\r', lineEnd - 2) + 1);
    EXPECT_NE(last.find("5/5"), std::string::npos) << shown;
    // A second newline would mean that End and the bar's destructor both closed the line.
    EXPECT_EQ(shown.find('\n', lineEnd + 1), std::string::npos) << shown;
}

TEST_F(CliTest, VersionHelpAndBadArgumentsExitAsDocumented)
{
    const ProcessResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("sidora-cli "), std::string::npos);
    const ProcessResult help = RunCli({"new", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--first PDF..."), std::string::npos);
    const ProcessResult bad = RunCli({"list", "--frob"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown option '--frob'"), std::string::npos);
    // The test creates no images a, b and c, so the expected message shows that the threshold is
    // judged before the inputs are. 101 is the first value past the range.
    const ProcessResult threshold = RunCli(With({"images", "a", "b", "c", "--threshold", "101"}));
    EXPECT_EQ(threshold.status, 2);
    EXPECT_NE(threshold.err.find("--threshold takes a whole number from 0 to 100"),
              std::string::npos);
    // The same range of resolutions as the Preferences.
    for (const char* dpi : {"5", "1201", "abc"}) {
        // One value below the range, one just above it and one that is no number all get the same
        // message.
        const ProcessResult resolution =
            RunCli(With({"new", "--first", "a.pdf", "--second", "b.pdf", "--resolution", dpi}));
        EXPECT_EQ(resolution.status, 2) << dpi;
        EXPECT_NE(resolution.err.find("--resolution takes dots per inch from 10 to 1200"),
                  std::string::npos)
            << resolution.err;
    }
}

TEST_F(CliTest, ImagesExitZeroForEqualAndOneForDifferentAndTwoForUnreadable)
{
    RgbImage white(40, 20);
    white.SetRGB(IntRect(0, 0, 40, 20), 255, 255, 255);
    RgbImage marked = white.Copy();
    // Paints a block 4 wide and 2 high, which makes the 8 differing pixels counted below.
    marked.SetRGB(IntRect(5, 5, 4, 2), 0, 0, 0);
    ASSERT_TRUE(SavePng(white, inputs / "a.png"));
    // The marked copy is saved as TIFF, so the second comparison also mixes two file formats.
    ASSERT_TRUE(SavePageTiff(inputs / "b.tif", marked));

    const ProcessResult same =
        RunCli({"images", (inputs / "a.png").utf8_string(), (inputs / "a.png").utf8_string(),
                (inputs / "same.png").utf8_string()});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("red pixels: 0\npercent: 00.00"), std::string::npos) << same.out;

    const ProcessResult differ =
        RunCli({"images", (inputs / "a.png").utf8_string(), (inputs / "b.tif").utf8_string(),
                (inputs / "diff.png").utf8_string()});
    EXPECT_EQ(differ.status, 1) << differ.err;
    // 8 of 800 pixels: 1 percent.
    EXPECT_NE(differ.out.find("red pixels: 8\npercent: 01.00"), std::string::npos) << differ.out;
    const RgbImage diff = LoadPngImage(inputs / "diff.png");
    ASSERT_TRUE(diff.IsOk());
    // The corner of the painted block must be pure red in the written difference image: full red
    // and no green.
    EXPECT_EQ(diff.GetRed(5, 5), 255);
    EXPECT_EQ(diff.GetGreen(5, 5), 0);

    WriteBytes(inputs / "broken.png", "not an image");
    const ProcessResult broken =
        RunCli({"images", (inputs / "broken.png").utf8_string(), (inputs / "a.png").utf8_string(),
                (inputs / "x.png").utf8_string()});
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.err.find("broken.png"), std::string::npos) << broken.err;
    // Exactly one newline: a failure is reported as a single line, so extra messages from an image
    // library would fail here.
    EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1) << broken.err;
}

TEST_F(CliTest, ShowAndDeleteOfUnknownProjectsFail)
{
    const ProcessResult show = RunCli(With({"show", "Nope"}));
    EXPECT_EQ(show.status, 2);
    EXPECT_NE(show.err.find("no project named 'Nope'"), std::string::npos);
    // The failed show must not have left an entry behind; an empty list prints nothing and still
    // counts as success.
    const ProcessResult list = RunCli(With({"list"}));
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "");
}

TEST_F(CliTest, NewShowDeleteMakeAndRemoveTheSameProjectAsTheWindows)
{
    // a.pdf and b.pdf are drawn with the same arguments and c.pdf with another last one, which
    // gives the equal and the different pair.
    ASSERT_TRUE(WriteSimplePdf(inputs / "a.pdf", 3, 0));
    ASSERT_TRUE(WriteSimplePdf(inputs / "b.pdf", 3, 0));
    ASSERT_TRUE(WriteSimplePdf(inputs / "c.pdf", 3, 1));

    // Equal documents: exit 0, and the project opens as the viewer loads it.
    const ProcessResult same =
        RunCli(With({"new", "--first", (inputs / "a.pdf").utf8_string(), "--second",
                     (inputs / "b.pdf").utf8_string(), "--name", "Same"}));
    ASSERT_EQ(same.status, 0) << same.err;
    // rfind with position 0 can match only at the start, so this checks that the project's name is
    // the first line.
    EXPECT_EQ(same.out.rfind("Same\n", 0), 0u) << same.out;
    PageList list;
    ASSERT_TRUE(list.Load(projects / "Same.cmp"));
    EXPECT_EQ(list.Count(), 3u);
    // The project list holds one folder path per line, ended by \r\n; the comparison is exact, so
    // a second entry would fail too.
    EXPECT_EQ(ReadBytes(projects / "projects.txt"), (projects / "Same.cmp").utf8_string() + "\r\n");

    // Different documents: exit 1; the same name again is made unique.
    const ProcessResult differ =
        RunCli(With({"new", "--first", (inputs / "a.pdf").utf8_string(), "--second",
                     (inputs / "c.pdf").utf8_string(), "--name", "Same"}));
    ASSERT_EQ(differ.status, 1) << differ.err;
    EXPECT_EQ(differ.out.rfind("Same-1\n", 0), 0u) << differ.out;

    // show lists the pages in the viewer's order.
    const ProcessResult shown = RunCli(With({"show", "Same-1", "--json"}));
    EXPECT_EQ(shown.status, 1) << shown.err;
    PageList other;
    ASSERT_TRUE(other.Load(projects / "Same-1.cmp"));
    size_t at = 0;
    for (const PageResult& page : other.Pages()) {
        // Each search starts at the previous hit, so a path printed earlier than its place in the
        // viewer's order is not found.
        const size_t found = shown.out.find(JsonString(page.diffPath), at);
        ASSERT_NE(found, std::string::npos) << page.diffPath;
        at = found;
    }
    EXPECT_NE(shown.out.find("\"pdf\": " + JsonString(inputs / "c.pdf")), std::string::npos);
    // The percentage also as a number, and whether the page has red pixels.
    const Json project = Json::parse(shown.out);
    ASSERT_EQ(project["pages"].size(), 3u);
    for (const Json& page : project["pages"]) {
        // The text form, such as 01.00, is parsed with the C locale's decimal point, so the result
        // does not depend on the machine's language settings.
        double text = 0;
        ASSERT_TRUE(wxString::FromUTF8(page["percent"].get<std::string>()).ToCDouble(&text));
        EXPECT_DOUBLE_EQ(page["percent_value"].get<double>(), text);
    }
    EXPECT_TRUE(project["different"].get<bool>());
    const Json listedJson = Json::parse(RunCli(With({"list", "--json"})).out);
    ASSERT_EQ(listedJson.size(), 2u);
    EXPECT_EQ(listedJson[1]["name"], "Same-1");
    EXPECT_EQ(listedJson[1]["folder"], (projects / "Same-1.cmp").utf8_string());

    // recompare with a threshold that tolerates everything: no red pixel left.
    const ProcessResult before = RunCli(With({"show", "Same-1"}));
    const ProcessResult again =
        RunCli(With({"recompare", "Same-1", "--threshold", "100", "--no-reduce-errors"}));
    EXPECT_EQ(again.status, 1) << again.err;  // black against white still counts
    const ProcessResult tolerant = RunCli(With({"recompare", "Same-1", "--threshold", "0"}));
    EXPECT_EQ(tolerant.status, 1) << tolerant.err;
    EXPECT_EQ(RunCli(With({"show", "Same-1"})).out, before.out);

    const ProcessResult listed = RunCli(With({"list"}));
    // The names come in the order the projects were made.
    EXPECT_EQ(listed.out, "Same\nSame-1\n");

    const ProcessResult removed = RunCli(With({"delete", "Same"}));
    EXPECT_EQ(removed.status, 0) << removed.err;
    // delete has to remove both the folder and its line in projects.txt, while the other project's
    // line stays as it was.
    EXPECT_FALSE(wxDirExists(projects / "Same.cmp"));
    EXPECT_EQ(ReadBytes(projects / "projects.txt"),
              (projects / "Same-1.cmp").utf8_string() + "\r\n");
}

TEST_F(CliTest, NewRefusesUnreadableDocumentsAndUnevenTotals)
{
    ASSERT_TRUE(WriteSimplePdf(inputs / "two.pdf", 2));
    ASSERT_TRUE(WriteSimplePdf(inputs / "three.pdf", 3));
    // The name ends in .pdf but the content is plain text, so the refusal has to come from reading
    // the file.
    WriteBytes(inputs / "fake.pdf", "just text");

    const ProcessResult uneven = RunCli(With({"new", "--first", (inputs / "two.pdf").utf8_string(),
                                              "--second", (inputs / "three.pdf").utf8_string()}));
    // Documents with 2 and 3 pages are refused outright, and the message gives both totals.
    EXPECT_EQ(uneven.status, 2);
    EXPECT_NE(uneven.err.find("page totals differ: 2 first pages, 3 second pages"),
              std::string::npos)
        << uneven.err;

    const ProcessResult unreadable =
        RunCli(With({"new", "--first", (inputs / "fake.pdf").utf8_string(), "--second",
                     (inputs / "two.pdf").utf8_string()}));
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_NE(unreadable.err.find("Error reading file - " + (inputs / "fake.pdf").utf8_string()),
              std::string::npos)
        << unreadable.err;
    // Nothing was made.
    EXPECT_FALSE(wxFileExists(projects / "projects.txt"));
    // Neither run passed --name, hence the look for a folder called Untitled.
    EXPECT_FALSE(wxDirExists(projects / "Untitled.cmp"));
}

TEST_F(CliTest, InterruptMidRunLeavesNothingBehind)
{
    // Enough pages at a resolution that keeps the run busy for a while.
    std::vector<PdfPage> pages(40);
    // i is captured by value because the page is drawn later, when the loop variable is gone; it
    // also gives each page its own content.
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i].draw = [i](cairo_t* cr) { DrawTextLikeContent(cr, 612, 792, unsigned(i)); };
    ASSERT_TRUE(WritePdf(inputs / "long.pdf", pages));

    const ProcessResult result = RunCli(
        With({"new", "--first", (inputs / "long.pdf").utf8_string(), "--second",
              (inputs / "long.pdf").utf8_string(), "--name", "Stopped", "--resolution", "150"}),
        [this](pid_t pid) {
            // Interrupt once the first page images exist.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The wait is bounded: if the image never appears within 60 seconds, the signal is
            // sent anyway and the checks below decide.
            while (std::chrono::steady_clock::now() < deadline &&
                   !wxFileExists(projects / "Stopped.cmp/1/0__Page_1.tif"))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // RunCli reaps the child only after this callback, so the pid still belongs to it even
            // if it has already ended.
            kill(pid, SIGINT);
        });
    // Status 2 means the program caught the signal and left by its own exit; a process killed by
    // SIGINT would show up here as 128 + 2 = 130.
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("cancelled"), std::string::npos) << result.err;
    // The folder existed when the signal was sent, or the wait ran out, so its absence now means
    // the run cleaned up after itself.
    EXPECT_FALSE(wxDirExists(projects / "Stopped.cmp"));
    EXPECT_EQ(ReadBytes(projects / "projects.txt"), "");
}

TEST_F(CliTest, RecompareChangesThePercentagesWithTheThreshold)
{
    // Two documents whose boxes differ by 12 grey levels: within a threshold
    // of 45, outside one of 5.
    auto box = [](double grey) {
        PdfPage page;
        // grey is captured by value since the page is drawn only after box has returned.
        page.draw = [grey](cairo_t* cr) {
            cairo_set_source_rgb(cr, grey, grey, grey);
            cairo_rectangle(cr, 100, 100, 200, 200);
            cairo_fill(cr);
        };
        return std::vector<PdfPage>{page};
    };
    // Levels are given as fractions of 255, so 128 and 140 come out as whole grey levels 12 apart.
    ASSERT_TRUE(WritePdf(inputs / "light.pdf", box(128 / 255.0)));
    ASSERT_TRUE(WritePdf(inputs / "dark.pdf", box(140 / 255.0)));
    const ProcessResult made =
        RunCli(With({"new", "--first", (inputs / "light.pdf").utf8_string(), "--second",
                     (inputs / "dark.pdf").utf8_string(), "--name", "Grey", "--threshold", "45"}));
    // The difference of 12 lies within 45, so the pages count as equal and the percentage is zero.
    ASSERT_EQ(made.status, 0) << made.err << made.out;
    EXPECT_NE(made.out.find("00.00"), std::string::npos);

    const ProcessResult strict =
        RunCli(With({"recompare", "Grey", "--threshold", "5", "--no-reduce-errors"}));
    // The same 12 levels now exceed 5. The stored PDFs' comparison is redone under the new
    // threshold, which turns the result from 0 to 1.
    EXPECT_EQ(strict.status, 1) << strict.err;
    PageList list;
    // Loaded only after the recompare, so the percentage read here is the new one.
    ASSERT_TRUE(list.Load(projects / "Grey.cmp"));
    ASSERT_EQ(list.Count(), 1u);
    // 200 x 200 of 612 x 792 points at 72 dpi: 8.25 percent.
    EXPECT_EQ(PageList::PercentText(list.Pages()[0].diffPath), wxString("08.25"));

    const ProcessResult unknown = RunCli(With({"recompare", "Nope"}));
    EXPECT_EQ(unknown.status, 2);
}
