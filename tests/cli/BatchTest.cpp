// sidora-cli batch: the manifest, the shards, and real batches of real
// comparisons on one projects folder.
#include <cairo.h>
#include <csignal>

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "CliProcess.h"
#include "cli/Batch.h"
#include "report/JsonWriter.h"
#include "projects/ProjectList.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

// Parses output that holds one JSON object per line. The `false` turns off exceptions: a line that
// cannot be parsed becomes a discarded value, which is not an object, so the test fails with that
// line shown and the remaining lines are still read. The value stays in the result, so its size is
// the number of lines printed, good or bad.
std::vector<Json> JsonLines(const std::string& text)
{
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(Json::parse(line, nullptr, false));
        EXPECT_TRUE(lines.back().is_object()) << line;
    }
    return lines;
}

}  // namespace

TEST(BatchManifest, ShardsPartitionTheLinesExactly)
{
    for (int count = 1; count <= 5; ++count) {
        for (size_t line = 0; line < 40; ++line) {
            int owners = 0;
            for (int index = 0; index < count; ++index)
                owners +=
                    ParseShard(std::to_string(index) + "/" + std::to_string(count))->Takes(line);
            EXPECT_EQ(owners, 1) << line << " of " << count << " shards";
        }
    }
    // The index counts from 0 and must stay below the count, so "2/2" and "0/0" are refused along
    // with signs, letters and extra parts.
    for (const char* bad : {"", "1", "2/2", "-1/2", "0/0", "a/2", "1/b", "0/2/3"})
        EXPECT_FALSE(ParseShard(bad).has_value()) << bad;
}

TEST(BatchManifest, LinesAreReadStrictly)
{
    std::string error;
    // Relative paths are resolved against the folder given as the second argument: "a.pdf" becomes
    // "/data/set/a.pdf" and "../c.pdf" becomes "/data/c.pdf", while "/abs/b.pdf" stays as it is.
    const auto entry = ParseManifestEntry(
        R"({"name": "N", "first": ["a.pdf", "/abs/b.pdf"], "second": ["../c.pdf"],)"
        R"( "threshold": 30, "reduce_errors": false, "resolution": 72, "align_pages": true,)"
        R"( "masks": "masks/footer.txt"})",
        "/data/set", error);
    ASSERT_TRUE(entry) << error;
    EXPECT_EQ(entry->first, (std::vector<std::string>{"/data/set/a.pdf", "/abs/b.pdf"}));
    EXPECT_EQ(entry->second, (std::vector<std::string>{"/data/c.pdf"}));
    EXPECT_EQ(entry->threshold, 30);
    EXPECT_EQ(entry->reduceErrors, false);
    EXPECT_EQ(entry->resolution, 72);
    // The names and paths reach `new` as values that cannot pass for options.
    // The line's "align_pages" wins over the batch's switch.
    EXPECT_EQ(NewCommandFor(*entry, "/p", false),
              (std::vector<std::string>{
                  "new", "--name=N", "--json", "--projects=/p", "--threshold=30", "--resolution=72",
                  "--no-reduce-errors", "--align-pages", "--masks=/data/set/masks/footer.txt",
                  "--first", "/data/set/a.pdf", "/abs/b.pdf", "--second", "/data/c.pdf"}));
    // A line with only the required keys adds no threshold, resolution or error reduction option,
    // and an empty projects folder leaves out --projects. The alignment is still passed
    // explicitly, here from the `false` of the batch, so a stored setting cannot decide it.
    const auto plain =
        ParseManifestEntry(R"({"name": "P", "first": ["a"], "second": ["b"]})", "/", error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(NewCommandFor(*plain, "", false),
              (std::vector<std::string>{"new", "--name=P", "--json", "--no-align-pages", "--first",
                                        "/a", "--second", "/b"}));

    // Each entry pairs a manifest line with the whole message it must produce. The lines with
    // "name", "first" and "second" in place break one rule each, so the message shows which check
    // refused them.
    const std::pair<const char*, const char*> bad[] = {
        {"not json", "not a JSON object"},
        {"[1]", "not a JSON object"},
        {R"({"first": ["a"], "second": ["b"]})", "\"name\" must be a non-empty text"},
        {R"({"name": "N", "first": [], "second": ["b"]})",
         "\"first\" must be a non-empty list of PDF paths"},
        {R"({"name": "N", "first": ["a"], "second": [3]})",
         "\"second\" holds something that is not a path"},
        {R"({"name": "N", "first": ["a"], "second": ["b"], "threshold": 101})",
         "\"threshold\" must be a whole number from 0 to 100"},
        {R"({"name": "N", "first": ["a"], "second": ["b"], "reduce_errors": "yes"})",
         "\"reduce_errors\" must be true or false"},
        {R"({"name": "N", "first": ["a"], "second": ["b"], "masks": ["m.txt"]})",
         "\"masks\" must be the path of a masks file"},
        {R"({"name": "N", "first": ["a"], "second": ["b"], "colour": 1})",
         "unknown key \"colour\""},
    };
    for (const auto& [line, message] : bad) {
        EXPECT_FALSE(ParseManifestEntry(line, "/", error)) << line;
        EXPECT_EQ(error, message) << line;
    }
    // Blank lines and lines whose first visible character is "#" hold no comparison. An empty
    // object is not filler: it goes on to the parser.
    EXPECT_TRUE(IsManifestFiller("   "));
    EXPECT_TRUE(IsManifestFiller("  # note"));
    EXPECT_FALSE(IsManifestFiller("{}"));
}

// Gives each batch test a fresh home, projects folder and input folder, so the project names and
// list counts below start from nothing.
class BatchTest : public testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }

    ScopedTestHome home;
    TempDir projects;
    TempDir inputs;
};

TEST_F(BatchTest, ComparisonsRunSideBySideAndBadLinesDoNotStopTheOthers)
{
    ASSERT_TRUE(WriteSimplePdf(inputs / "a.pdf", 2));
    // The last argument changes what the pages show: both pages of b.pdf differ from those of
    // a.pdf, which the count of 2 below relies on.
    ASSERT_TRUE(WriteSimplePdf(inputs / "b.pdf", 2, 1));
    // Two comparisons with one name, one with differences, one bad line and
    // one whose document is missing.
    WriteBytes(inputs / "manifest.jsonl",
               "{\"name\": \"Same\", \"first\": [\"a.pdf\"], \"second\": [\"a.pdf\"]}\n"
               "{\"name\": \"Same\", \"first\": [\"a.pdf\"], \"second\": [\"a.pdf\"]}\n"
               "\n"
               "{\"name\": \"Other\", \"first\": [\"a.pdf\"], \"second\": [\"b.pdf\"],"
               " \"resolution\": 40}\n"
               "{\"name\": }\n"
               "{\"name\": \"Lost\", \"first\": [\"gone.pdf\"], \"second\": [\"a.pdf\"]}\n");
    const ProcessResult result =
        RunCli({"batch", (inputs / "manifest.jsonl").utf8_string(), "--jobs", "2", "--projects",
                projects.Path().utf8_string()});
    EXPECT_EQ(result.status, 2) << result.err;
    // Line numbers start at 1 and include the blank third line, so the broken entry is number 5
    // and not 4.
    EXPECT_NE(result.err.find("manifest line 5: not a JSON object"), std::string::npos)
        << result.err;

    // With two jobs the results may come in another order than the manifest, so they are looked up
    // by their line number.
    std::map<size_t, Json> byLine;
    for (const Json& line : JsonLines(result.out))
        byLine[line["line"].get<size_t>()] = line;
    // Six manifest lines give five results: the blank one reports nothing, while the unreadable
    // one still gets a result of its own.
    ASSERT_EQ(byLine.size(), 5u) << result.out;
    EXPECT_EQ(byLine[1]["status"], "same");
    EXPECT_EQ(byLine[2]["status"], "same");
    EXPECT_NE(byLine[1]["name"], byLine[2]["name"]);  // the second got a name of its own
    EXPECT_EQ(byLine[1]["pages"], 2);
    EXPECT_EQ(byLine[4]["status"], "different");
    EXPECT_EQ(byLine[4]["pages_with_differences"], 2);
    EXPECT_EQ(byLine[5]["status"], "error");
    EXPECT_EQ(byLine[6]["status"], "error");
    EXPECT_NE(byLine[6]["message"].get<std::string>().find("gone.pdf"), std::string::npos);

    // One project and one list line for each comparison that was made.
    std::map<wxString, wxString> listed;
    const ProjectListing listing = LoadProjectList(projects.Path(), listed);
    // The two projects from the lines named "Same" and the one from "Other"; the failed lines add
    // nothing to the list.
    EXPECT_EQ(listing.names.size(), 3u);
    for (size_t line : {1, 2, 4})
        EXPECT_TRUE(wxDirExists(wxString::FromUTF8(byLine[line]["folder"].get<std::string>())));

    // The same manifest in two shards makes the same comparisons between them.
    TempDir sharded;
    // Summed over both shards. A line taken by both would raise the total above 3, and one taken
    // by neither would lower it.
    size_t made = 0;
    for (const char* shard : {"0/2", "1/2"}) {
        const ProcessResult part =
            RunCli({"batch", (inputs / "manifest.jsonl").utf8_string(), "--shard", shard,
                    "--projects", sharded.Path().utf8_string()});
        for (const Json& line : JsonLines(part.out))
            made += line["status"] != "error";
    }
    EXPECT_EQ(made, 3u);
}

TEST_F(BatchTest, ExitStatusTellsFailuresNotDifferencesAndResumeKeepsMadeProjects)
{
    ASSERT_TRUE(WriteSimplePdf(inputs / "a.pdf", 2));
    ASSERT_TRUE(WriteSimplePdf(inputs / "b.pdf", 2, 1));
    WriteBytes(inputs / "manifest.jsonl",
               "{\"name\": \"Same\", \"first\": [\"a.pdf\"], \"second\": [\"a.pdf\"]}\n"
               "{\"name\": \"Other\", \"first\": [\"a.pdf\"], \"second\": [\"b.pdf\"],"
               " \"resolution\": 40, \"threshold\": 45}\n");
    const std::string manifest = (inputs / "manifest.jsonl").utf8_string();
    const std::string folder = projects.Path().utf8_string();

    // Every comparison ran, one found differences: success for a scheduler.
    ProcessResult run = RunCli({"batch", manifest, "--projects", folder});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(JsonLines(run.out).size(), 2u) << run.out;
    EXPECT_EQ(JsonLines(run.out)[1]["status"], "different");

    // Again with --resume: nothing is made again, the lines report the
    // projects the first run made; and differences fail only when asked.
    run = RunCli({"batch", manifest, "--projects", folder, "--resume", "--fail-on-differences"});
    // Status 1 comes from --fail-on-differences: "Other" still counts as different although its
    // result was taken from the earlier project. The first run gave 0 for the same result.
    EXPECT_EQ(run.status, 1) << run.err;
    std::map<wxString, wxString> listed;
    EXPECT_EQ(LoadProjectList(projects.Path(), listed).names.size(), 2u);
    for (const Json& line : JsonLines(run.out)) {
        // The key is looked up with a default because lines of newly made comparisons do not carry
        // it.
        EXPECT_EQ(line.value("resumed", false), true) << line.dump();
        EXPECT_NE(line["status"], "error") << line.dump();
    }
    // A folder of this name would mean that "Same" had been made a second time.
    EXPECT_FALSE(wxDirExists(projects / "Same-1.cmp"));

    // A line whose inputs changed is made again, under a name of its own.
    WriteBytes(inputs / "changed.jsonl",
               "{\"name\": \"Same\", \"first\": [\"a.pdf\"], \"second\": [\"b.pdf\"],"
               " \"resolution\": 40}\n"
               "{\"name\": \"Other\", \"first\": [\"a.pdf\"], \"second\": [\"b.pdf\"],"
               " \"resolution\": 40, \"threshold\": 30}\n");
    // "Same" now has another second document, and "Other" differs from its first version only in
    // the threshold, 30 instead of 45. Either change is enough to rule out the earlier project.
    run = RunCli(
        {"batch", (inputs / "changed.jsonl").utf8_string(), "--projects", folder, "--resume"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const Json& line : JsonLines(run.out))
        EXPECT_FALSE(line.contains("resumed")) << line.dump();
    // Two projects from the first run and two new ones: the earlier projects stay in place and in
    // the list.
    EXPECT_EQ(LoadProjectList(projects.Path(), listed).names.size(), 4u);

    // A document rewritten at the same path (a new revision) is compared
    // again: the old answer would be stale. So is an incomplete project.
    ASSERT_TRUE(WriteSimplePdf(inputs / "a.pdf", 2, 1));
    // This line equals the first one of changed.jsonl, so a project with the same name, paths and
    // resolution already exists. Only the new contents of a.pdf can cause it to be made again.
    WriteBytes(inputs / "again.jsonl",
               "{\"name\": \"Same\", \"first\": [\"a.pdf\"], \"second\": [\"b.pdf\"],"
               " \"resolution\": 40}\n");
    const std::string again = (inputs / "again.jsonl").utf8_string();
    run = RunCli({"batch", again, "--projects", folder, "--resume"});
    ASSERT_EQ(JsonLines(run.out).size(), 1u) << run.out;
    EXPECT_FALSE(JsonLines(run.out)[0].contains("resumed")) << run.out;
    // The name is kept because "Same" is already taken, so the new project may carry another one.
    // The next run must resume this project, not one of the older ones made from the earlier
    // a.pdf.
    const std::string remade = JsonLines(run.out)[0]["name"];
    run = RunCli({"batch", again, "--projects", folder, "--resume"});
    ASSERT_EQ(JsonLines(run.out).size(), 1u) << run.out;
    EXPECT_EQ(JsonLines(run.out)[0].value("resumed", false), true) << run.out;
    EXPECT_EQ(JsonLines(run.out)[0]["name"], remade);
    // The presence of this file marks the project as incomplete; it is written empty here, so its
    // contents do not matter.
    WriteBytes(projects / (remade + ".cmp/incomplete.txt"), "");
    run = RunCli({"batch", again, "--projects", folder, "--resume"});
    EXPECT_FALSE(JsonLines(run.out)[0].contains("resumed")) << run.out;

    // A failed comparison still makes the batch fail.
    WriteBytes(inputs / "lost.jsonl",
               "{\"name\": \"Lost\", \"first\": [\"gone.pdf\"], \"second\": [\"a.pdf\"]}\n");
    // Status 2 comes without --fail-on-differences: that switch concerns differences, not
    // comparisons that could not be made.
    EXPECT_EQ(RunCli({"batch", (inputs / "lost.jsonl").utf8_string(), "--projects", folder}).status,
              2);
}

TEST_F(BatchTest, InterruptCancelsTheRunningComparisonsAndStartsNoMore)
{
    // Forty pages at a resolution of 150 keep the first comparison busy long enough for the signal
    // to arrive while it is still running.
    std::vector<PdfPage> pages(40);
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i].draw = [i](cairo_t* cr) { DrawTextLikeContent(cr, 612, 792, unsigned(i)); };
    ASSERT_TRUE(WritePdf(inputs / "long.pdf", pages));
    std::string manifest;
    for (int i = 0; i < 3; ++i)
        manifest +=
            "{\"name\": \"Long" + std::to_string(i) +
            "\", \"first\": [\"long.pdf\"], \"second\": [\"long.pdf\"], \"resolution\": 150}\n";
    WriteBytes(inputs / "manifest.jsonl", manifest);

    const ProcessResult result =
        RunCli({"batch", (inputs / "manifest.jsonl").utf8_string(), "--projects",
                projects.Path().utf8_string()},
               [this](pid_t pid) {
                   // Waits until the first page image of Long0 exists, so that the signal meets a
                   // comparison that has really begun. The wait ends after 60 seconds in any case,
                   // and the signal is then sent all the same, so that the batch is not left to
                   // run to its end.
                   const auto deadline =
                       std::chrono::steady_clock::now() + std::chrono::seconds(60);
                   while (std::chrono::steady_clock::now() < deadline &&
                          !wxFileExists(projects / "Long0.cmp/1/0__Page_1.tif"))
                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                   kill(pid, SIGINT);
               });
    EXPECT_EQ(result.status, 2) << result.err;
    const std::vector<Json> lines = JsonLines(result.out);
    // Every manifest line is still answered, the comparisons that were never started included, so
    // a reader of the output can account for all three.
    ASSERT_EQ(lines.size(), 3u) << result.out;
    for (const Json& line : lines)
        EXPECT_EQ(line["status"], "error") << line.dump();
    // The comparison under way was cancelled as `new` is: nothing is left.
    EXPECT_FALSE(wxDirExists(projects / "Long0.cmp"));
    // With no --jobs given, Long1 must not have been started while Long0 was running, nor after
    // the interrupt.
    EXPECT_FALSE(wxDirExists(projects / "Long1.cmp"));
    // The cancelled comparison must not leave an entry in the project list either, or the list
    // would name a folder that is gone.
    EXPECT_EQ(ReadBytes(projects / "projects.txt"), "");
}
