// "sidora-cli new" copying the images of pages proved to render the same:
// the count in "new --json", the stored setting and the switches that
// override it, and batch passing the switch on; run as a separate process
// on real PDFs.
#include <gtest/gtest.h>

#include "CliProcess.h"
#include "cli/Batch.h"
#include "cli/CommandLine.h"
#include "report/JsonWriter.h"
#include "../conversion/RawPdf.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

class ReusePagesCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // Two documents drawn alike: every page provably renders the same.
        ASSERT_TRUE(WriteSimplePdf(inputs / "old.pdf", 3));
        ASSERT_TRUE(WriteSimplePdf(inputs / "new.pdf", 3));
    }
    void TearDown() override { ResetGlobals(); }

    // The reused page count `new --json` reports, or -1 when it failed.
    int ReusedPages(const std::string& name, std::vector<std::string> options = {}) const
    {
        std::vector<std::string> args = {"new",        "--json",
                                         "--first",    (inputs / "old.pdf").utf8_string(),
                                         "--second",   (inputs / "new.pdf").utf8_string(),
                                         "--name",     name,
                                         "--projects", projects.Path().utf8_string()};
        args.insert(args.end(), options.begin(), options.end());
        const ProcessResult made = RunCli(args);
        EXPECT_EQ(made.status, 0) << made.err;
        if (made.status != 0)
            return -1;
        const Json project = Json::parse(made.out);
        EXPECT_EQ(project["pages"].size(), 3u);
        return project.value("reused_pages", -1);
    }

    ScopedTestHome home;
    TempDir projects;
    TempDir inputs;
};

}  // namespace

TEST_F(ReusePagesCliTest, NewCountsReusedPagesAndTheSwitchesOverrideTheSetting)
{
    EXPECT_EQ(ReusedPages("Default"), 3);
    EXPECT_EQ(ReusedPages("Off", {"--no-reuse-pages"}), 0);

    MakeFolders(home.ConfigFile().BeforeLast('/'));
    WriteBytes(home.ConfigFile(), "reusePages=0\n");
    EXPECT_EQ(ReusedPages("FromSettings"), 0);
    EXPECT_EQ(ReusedPages("SwitchedOn", {"--reuse-pages"}), 3);

    EXPECT_EQ(ParseCommandLine({"new", "--reuse-pages", "--no-reuse-pages"}).error,
              "--reuse-pages and --no-reuse-pages exclude each other");
    EXPECT_TRUE(ParseCommandLine({"batch", "m.jsonl", "--no-reuse-pages"}).error.empty());

    std::string error;
    const auto entry =
        ParseManifestEntry(R"({"name": "P", "first": ["a"], "second": ["b"]})", "/", error);
    ASSERT_TRUE(entry) << error;
    EXPECT_EQ(NewCommandFor(*entry, "", std::nullopt, false),
              (std::vector<std::string>{"new", "--name=P", "--json", "--no-reuse-pages", "--first",
                                        "/a", "--second", "/b"}));
}

// A document whose resources lead into 100,000 nested arrays, compared
// with a copy of itself: the proof gives up or answers, the run never
// crashes.
TEST_F(ReusePagesCliTest, DeeplyNestedResourcesEndInAnAnswerNotACrash)
{
    const std::string nested = std::string(100'000, '[') + std::string(100'000, ']');
    const std::string pdf = rawpdf::Classic(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Deep " + nested +
                 " >> /Contents 4 0 R >>"},
         {4, rawpdf::Stream("", "0 0 1 rg 10 10 50 50 re f")}});
    WriteBytes(inputs / "deep-a.pdf", pdf);
    WriteBytes(inputs / "deep-b.pdf", pdf);
    const ProcessResult made =
        RunCli({"new", "--json", "--first", (inputs / "deep-a.pdf").utf8_string(), "--second",
                (inputs / "deep-b.pdf").utf8_string(), "--name", "Deep", "--projects",
                projects.Path().utf8_string()});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("\"reused_pages\""), std::string::npos) << made.out;
}
