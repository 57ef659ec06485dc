// "sidora-cli new --align-pages" and the alignment in "show --json", run as
// a separate process on real PDFs.
#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "CliProcess.h"
#include "report/JsonWriter.h"
#include "cli/CommandLine.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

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
    ASSERT_EQ(made.status, 1) << made.err;
    EXPECT_EQ(Count(made.out, "Page only in the first documents"), 1u) << made.out;

    const ProcessResult shown =
        RunCli({"show", "Aligned", "--json", "--projects", projects.Path().utf8_string()});
    ASSERT_EQ(shown.status, 1) << shown.err;
    EXPECT_NE(shown.out.find("\"aligned\": true"), std::string::npos) << shown.out;
    EXPECT_EQ(Count(shown.out, "\"only_in\": \"first\""), 1u) << shown.out;
    EXPECT_EQ(Count(shown.out, "\"only_in\": null"), 2u) << shown.out;
    // The missing side is the blank page, with no document.
    const Json project = Json::parse(shown.out);
    size_t blanks = 0;
    for (const Json& page : project["pages"]) {
        if (page["only_in"] != "first")
            continue;
        ++blanks;
        const std::string image = page["second"]["image"].get<std::string>();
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

    MakeFolders(home.ConfigFile().BeforeLast('/'));
    WriteBytes(home.ConfigFile(), "alignPages=1\n");
    EXPECT_EQ(New("FromSettings").status, 1);
    const ProcessResult switchedOff = New("SwitchedOff", {"--no-align-pages"});
    EXPECT_EQ(switchedOff.status, 2);
    EXPECT_NE(switchedOff.err.find("page totals differ"), std::string::npos) << switchedOff.err;
    EXPECT_FALSE(wxDirExists(projects / "SwitchedOff.cmp"));

    EXPECT_EQ(ParseCommandLine({"new", "--align-pages", "--no-align-pages"}).error,
              "--align-pages and --no-align-pages exclude each other");
}
