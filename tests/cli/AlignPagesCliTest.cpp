// "sidora-cli new --align-pages" and the alignment in "show --json", run as
// a separate process on real PDFs.
#include <map>

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "CliProcess.h"
#include "report/JsonWriter.h"
#include "cli/CommandLine.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

// Gives each test its own home, projects folder and input folder, with a three-page and a two-page
// PDF, so that the page totals differ by one unless a test writes other documents.
class AlignPagesCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // The second document is the first without its last page.
        ASSERT_TRUE(WriteSimplePdf(inputs / "three.pdf", 3));
        ASSERT_TRUE(WriteSimplePdf(inputs / "two.pdf", 2));
    }
    void TearDown() override { ResetGlobals(); }

    // Runs `new` with three.pdf as the first set and two.pdf as the second. The extra options go
    // after the fixed ones. The tests below expect status 0 for no differences, 1 for differences
    // and 2 for a refusal.
    ProcessResult New(const std::string& name, std::vector<std::string> options = {}) const
    {
        std::vector<std::string> args = {"new",
                                         "--first",
                                         (inputs / "three.pdf").utf8_string(),
                                         "--second",
                                         (inputs / "two.pdf").utf8_string(),
                                         "--name",
                                         name,
                                         "--projects",
                                         projects.Path().utf8_string()};
        args.insert(args.end(), options.begin(), options.end());
        return RunCli(args);
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        // The search goes on one character after each match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    ScopedTestHome home;
    TempDir projects;
    TempDir inputs;
};

}  // namespace

TEST_F(AlignPagesCliTest, NewAlignsUnevenSetsAndShowTellsWhichPagesStandAlone)
{
    const ProcessResult made = New("Aligned", {"--align-pages"});
    // Page 3 has no partner, and a page that stands alone counts as a difference, hence status 1
    // and not 0.
    ASSERT_EQ(made.status, 1) << made.err;
    EXPECT_EQ(Count(made.out, "Page only in the first documents"), 1u) << made.out;

    const ProcessResult shown =
        RunCli({"show", "Aligned", "--json", "--projects", projects.Path().utf8_string()});
    ASSERT_EQ(shown.status, 1) << shown.err;
    EXPECT_NE(shown.out.find("\"aligned\": true"), std::string::npos) << shown.out;
    EXPECT_EQ(Count(shown.out, "\"only_in\": \"first\""), 1u) << shown.out;
    // One page only in the first set and two pairs make up the three pages of the project.
    EXPECT_EQ(Count(shown.out, "\"only_in\": null"), 2u) << shown.out;
    // The missing side is the blank page, with no document.
    const Json project = Json::parse(shown.out);
    // Counts the pages that reach the checks in the loop. Without it the test would pass even if
    // no page stood alone.
    size_t blanks = 0;
    for (const Json& page : project["pages"]) {
        if (page["only_in"] != "first")
            continue;
        ++blanks;
        const std::string image = page["second"]["image"].get<std::string>();
        // The expected ending is 14 characters long. A path shorter than that would make substr
        // throw, because the unsigned subtraction wraps.
        EXPECT_EQ(image.substr(image.size() - 14), "/2/Blank_1.png") << image;
        EXPECT_EQ(page["second"]["pdf"], "");
        EXPECT_EQ(page["second"]["page"], 0);
    }
    EXPECT_EQ(blanks, 1u);
}

TEST_F(AlignPagesCliTest, TheStoredSettingIsTheDefaultAndTheSwitchesOverrideIt)
{
    // Off by default: uneven totals are refused as ever.
    const ProcessResult refused = New("Plain");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("page totals differ"), std::string::npos) << refused.err;

    // The settings file's folder has to exist before the file can be written into it.
    MakeFolders(home.ConfigFile().BeforeLast('/'));
    WriteBytes(home.ConfigFile(), "alignPages=1\n");
    // The same documents without any switch now give status 1 instead of 2, so the stored setting
    // alone turned the alignment on.
    EXPECT_EQ(New("FromSettings").status, 1);
    const ProcessResult switchedOff = New("SwitchedOff", {"--no-align-pages"});
    EXPECT_EQ(switchedOff.status, 2);
    EXPECT_NE(switchedOff.err.find("page totals differ"), std::string::npos) << switchedOff.err;
    // A refused run must not leave a project folder behind.
    EXPECT_FALSE(wxDirExists(projects / "SwitchedOff.cmp"));

    // Parsed in this process: the conflict shows up in the command line itself, before any
    // document matters.
    EXPECT_EQ(ParseCommandLine({"new", "--align-pages", "--no-align-pages"}).error,
              "--align-pages and --no-align-pages exclude each other");
}

TEST_F(AlignPagesCliTest, SwappedPagesArePairedWithTheirOldVersionsInShowJson)
{
    // Pages 2 and 4 of five swapped.
    auto page = [](unsigned seed) {
        // The seed alone decides what a page shows, so two pages made with the same seed are the
        // same page to the comparison.
        PdfPage p;
        p.draw = [seed](cairo_t* cr) { DrawTextLikeContent(cr, 612, 792, seed); };
        return p;
    };
    ASSERT_TRUE(WritePdf(inputs / "old.pdf", {page(1), page(2), page(3), page(4), page(5)}));
    ASSERT_TRUE(WritePdf(inputs / "new.pdf", {page(1), page(4), page(3), page(2), page(5)}));
    const std::string projectsDir = projects.Path().utf8_string();
    const ProcessResult made =
        RunCli({"new", "--first", (inputs / "old.pdf").utf8_string(), "--second",
                (inputs / "new.pdf").utf8_string(), "--name", "Swapped", "--align-pages", "--json",
                "--projects", projectsDir});
    // Every page found its old version: nothing differs.
    ASSERT_EQ(made.status, 0) << made.err << made.out;
    const Json project = Json::parse(made.out);
    ASSERT_EQ(project["pages"].size(), 5u);
    std::map<int, Json> bySecondPage;
    // Keyed by the page number in the new document, so the checks do not depend on the order in
    // which the project lists its pages.
    for (const Json& p : project["pages"])
        bySecondPage[p["second"]["page"].get<int>()] = p;
    // Page 2 of new.pdf was drawn with seed 4, which is page 4 of old.pdf, so its partner is page
    // 4 and it moved from 4 to 2.
    EXPECT_EQ(bySecondPage[2]["first"]["page"], 4);
    EXPECT_EQ(bySecondPage[2]["moved_from"], 4);
    EXPECT_EQ(bySecondPage[2]["warning"], "Page moved from 4 to 2");
    EXPECT_EQ(bySecondPage[4]["first"]["page"], 2);
    EXPECT_EQ(bySecondPage[4]["moved_from"], 2);
    EXPECT_EQ(bySecondPage[4]["warning"], "Page moved from 2 to 4");
    for (const int same : {1, 3, 5}) {
        EXPECT_EQ(bySecondPage[same]["first"]["page"], same);
        EXPECT_TRUE(bySecondPage[same]["moved_from"].is_null());
    }

    // Without --align-pages the pages pair by position.
    const ProcessResult plain =
        RunCli({"new", "--first", (inputs / "old.pdf").utf8_string(), "--second",
                (inputs / "new.pdf").utf8_string(), "--name", "ByPosition", "--no-align-pages",
                "--projects", projectsDir});
    // By position, page 2 (seed 2) meets seed 4 and page 4 (seed 4) meets seed 2, so the same two
    // files that gave status 0 above now differ.
    EXPECT_EQ(plain.status, 1) << plain.err;
    EXPECT_EQ(Count(plain.out, "Page moved"), 0u);
}
