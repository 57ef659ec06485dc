// The minimum region size: scattered one-pixel noise beside one block
// change, compared by `sidora-cli new`, `recompare`, `images` and `batch`
// as separate processes on real PDFs and images.
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include <cairo.h>

#include "CliProcess.h"
#include "cli/Batch.h"
#include "engine/PageImageFiles.h"
#include "report/JsonWriter.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

// A page with a heading bar; `noise` adds 60 single points far apart (one
// pixel each at 72 dpi), `block` a filled block of 40 x 20 points.
PdfPage NoisePage(bool noise, bool block)
{
    PdfPage page;
    page.draw = [noise, block](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 72, 72, 300, 12);
        cairo_fill(cr);
        if (noise) {
            // Ten columns 50 points apart and six rows 60 apart, from x 80 to 530 and y 200 to
            // 500. The dots touch neither each other, the bar above nor the block below, so each
            // forms a region of its own. Whole coordinates make a dot fill exactly one pixel at 72
            // dpi.
            for (int k = 0; k < 60; ++k) {
                cairo_rectangle(cr, 80 + (k % 10) * 50, 200 + (k / 10) * 60, 1, 1);
                cairo_fill(cr);
            }
        }
        if (block) {
            cairo_rectangle(cr, 300, 650, 40, 20);
            cairo_fill(cr);
        }
    };
    return page;
}

// Gives each test three two-page PDFs: a clean base, one with noise on page 1, and one that also
// has a block on page 2. New compares one of them with the base and returns the finished run,
// whose JSON the tests then search with PageOf. Since the noise consists of one-pixel regions and
// the block is far larger, a minimum of a few pixels separates the two.
class MinRegionCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // Page 1 gets noise, page 2 a block change (in "both.pdf").
        ASSERT_TRUE(
            WritePdf(inputs / "base.pdf", {NoisePage(false, false), NoisePage(false, false)}));
        ASSERT_TRUE(
            WritePdf(inputs / "noisy.pdf", {NoisePage(true, false), NoisePage(false, false)}));
        ASSERT_TRUE(
            WritePdf(inputs / "both.pdf", {NoisePage(true, false), NoisePage(false, true)}));
    }
    void TearDown() override { ResetGlobals(); }

    // Points every run at this test's own projects folder.
    std::vector<std::string> Args(std::vector<std::string> args) const
    {
        args.push_back("--projects");
        args.push_back(projects.Path().utf8_string());
        return args;
    }
    // Asks for JSON so that out can be parsed directly; options go after the fixed arguments. The
    // result is returned unchecked, because some callers expect status 0 and others 1.
    ProcessResult New(const std::string& name, const std::string& second,
                      std::vector<std::string> options = {}) const
    {
        std::vector<std::string> args = {"new",
                                         "--json",
                                         "--first",
                                         (inputs / "base.pdf").utf8_string(),
                                         "--second",
                                         (inputs / second).utf8_string(),
                                         "--name",
                                         name,
                                         "--no-reduce-errors"};
        args.insert(args.end(), options.begin(), options.end());
        return RunCli(Args(args));
    }
    // The page of `project` compared with page `number` of the first set.
    static Json PageOf(const Json& project, int number)
    {
        // Matches the page number in the first document instead of the position in the array, so
        // callers do not depend on the order of the pages. Without a match the result is a null
        // value.
        for (const Json& page : project["pages"])
            if (page["first"]["page"] == number)
                return page;
        return Json();
    }

    ScopedTestHome home;
    TempDir projects;
    TempDir inputs;
};

}  // namespace

TEST_F(MinRegionCliTest, NoiseBelowTheMinimumDoesNotMakeAPageDifferentWhileABlockDoes)
{
    // Without a minimum the noise is a difference, as before.
    const ProcessResult plain = New("Plain", "noisy.pdf");
    ASSERT_EQ(plain.status, 1) << plain.err;
    EXPECT_EQ(Json::parse(plain.out)["min_region_pixels"], 0);

    const ProcessResult made = New("Both", "both.pdf", {"--min-region-pixels", "4"});
    ASSERT_EQ(made.status, 1) << made.err;
    const Json project = Json::parse(made.out);
    EXPECT_EQ(project["different"], true);
    EXPECT_EQ(project["min_region_pixels"], 4);
    // Only the block page is left to review; the noise page has differences but none that reach
    // the minimum.
    EXPECT_EQ(project["pages_left_to_review"], 1);
    const Json noise = PageOf(project, 1), block = PageOf(project, 2);
    // The noise page: every dot listed, each below the minimum; the
    // percentage as it always was.
    EXPECT_EQ(noise["different"], false);
    EXPECT_GT(noise["percent_value"].get<double>(), 0.0);
    // Page 1 is drawn alike in noisy.pdf and both.pdf, so the run without a minimum supplies the
    // expected percentage.
    EXPECT_EQ(noise["percent"], PageOf(Json::parse(plain.out), 1)["percent"]);
    ASSERT_EQ(noise["regions"].size(), 60u) << noise.dump();
    for (const Json& region : noise["regions"]) {
        EXPECT_EQ(region["pixels"], 1);
        EXPECT_EQ(region["below_minimum"], true);
    }
    // The block covers 40 x 20 = 800 pixels at 72 dpi, far above 4, and being one solid area it
    // makes a single region.
    EXPECT_EQ(block["different"], true);
    ASSERT_EQ(block["regions"].size(), 1u);
    EXPECT_EQ(block["regions"][0]["below_minimum"], false);
    // For people and grep: every noise line says it is below the minimum,
    // the block's line does not.
    const ProcessResult changes = RunCli(Args({"show", "Both", "--changes"}));
    std::istringstream lines(changes.out);
    // Every line without the suffix lands in counting, so a total of 60 and 1 also shows that the
    // output has no heading or blank line.
    int below = 0, counting = 0;
    for (std::string line; std::getline(lines, line);)
        ++(line.ends_with("\tbelow the minimum size") ? below : counting);
    EXPECT_EQ(below, 60) << changes.out;
    EXPECT_EQ(counting, 1) << changes.out;

    // Noise alone: the project is the same (exit status 0), and its report
    // fails no test case.
    const ProcessResult noiseOnly = New("Noise", "noisy.pdf", {"--min-region-pixels=4"});
    // The option is written with an equals sign here and as two words above; both forms have to
    // work.
    EXPECT_EQ(noiseOnly.status, 0) << noiseOnly.err;
    EXPECT_EQ(Json::parse(noiseOnly.out)["different"], false);
    const ProcessResult report =
        RunCli(Args({"report", "Noise", (inputs / "report").utf8_string()}));
    // report also ends with 0 here, although the page still has red pixels.
    EXPECT_EQ(report.status, 0) << report.err;
    const std::string junit = ReadBytes(inputs / "report/junit.xml");
    EXPECT_NE(junit.find("failures=\"0\""), std::string::npos) << junit;
    const std::string html = ReadBytes(inputs / "report/index.html");
    EXPECT_NE(html.find("4 pixels at 72 dpi"), std::string::npos);
    EXPECT_NE(html.find("60 regions, 60 red pixels, 60 below the minimum size"), std::string::npos);

    // The minimum is in pixels at 72 dpi: at 144 dpi a dot is 2 x 2 pixels,
    // more than 3, but less than the 12 that 3 pixels at 72 dpi become.
    const ProcessResult fine =
        New("Fine", "noisy.pdf", {"--min-region-pixels", "3", "--resolution", "144"});
    EXPECT_EQ(fine.status, 0) << fine.err;
    const Json finePage = PageOf(Json::parse(fine.out), 1);
    ASSERT_FALSE(finePage["regions"].empty());
    // The dot is reported with its real size at 144 dpi, 4 pixels, so it is the minimum that gets
    // scaled and not the region.
    EXPECT_EQ(finePage["regions"][0]["pixels"], 4);

    // The Preferences' value is used when the command names none.
    MakeFolders(home.ConfigFile().BeforeLast('/'));
    WriteBytes(home.ConfigFile(), "minRegionPixels=4\n");
    const ProcessResult stored = New("Stored", "noisy.pdf");
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(Json::parse(stored.out)["min_region_pixels"], 4);
}

TEST_F(MinRegionCliTest, ARecompareKeepsTheMinimumUnlessItNamesOne)
{
    ASSERT_EQ(New("Kept", "noisy.pdf", {"--min-region-pixels", "4"}).status, 0);
    // Only the threshold is named, so the 4 in the answer has to come from what the project stored
    // when it was made.
    const ProcessResult again = RunCli(Args({"recompare", "Kept", "--threshold", "40", "--json"}));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Json::parse(again.out)["min_region_pixels"], 4);
    EXPECT_EQ(Json::parse(again.out)["threshold"], 40);
    EXPECT_NE(ReadBytes(projects / "Kept.cmp/comparison.txt").find("minRegionPixels=4"),
              std::string::npos);

    const ProcessResult cleared =
        RunCli(Args({"recompare", "Kept", "--min-region-pixels", "0", "--json"}));
    // An explicit 0 replaces the stored 4 and is not taken for a missing option: the one-pixel
    // dots count again and the status turns to 1.
    EXPECT_EQ(cleared.status, 1) << cleared.err;
    EXPECT_EQ(Json::parse(cleared.out)["min_region_pixels"], 0);
    // show does not compare anew with an option, so its status tells that the cleared minimum was
    // stored with the project.
    EXPECT_EQ(RunCli(Args({"show", "Kept"})).status, 1);
    // Setting a minimum again works as well: every dot has 1 pixel, fewer than 5, so both this run
    // and the show after it report no difference.
    EXPECT_EQ(RunCli(Args({"recompare", "Kept", "--min-region-pixels", "5"})).status, 0);
    EXPECT_EQ(RunCli(Args({"show", "Kept"})).status, 0);
}

TEST_F(MinRegionCliTest, ImagesWeighRegionsAgainstTheMinimum)
{
    RgbImage clean(200, 200, false), noisy(200, 200, false);
    // Three bytes a pixel, so 200 x 200 x 3 = 120000 bytes of 255 make the image white.
    std::fill(clean.GetData(), clean.GetData() + 200 * 200 * 3, 255);
    std::fill(noisy.GetData(), noisy.GetData() + 200 * 200 * 3, 255);
    // Ten black pixels along the diagonal, from 10 to 172 in steps of 18. The gaps keep them from
    // touching even at the corners, so they make ten regions of one pixel.
    for (int k = 0; k < 10; ++k)
        noisy.SetRGB(10 + 18 * k, 10 + 18 * k, 0, 0, 0);
    const wxString a = inputs / "a.png", b = inputs / "b.png", out = inputs / "d.png";
    ASSERT_TRUE(SavePng(clean, a));
    ASSERT_TRUE(SavePng(noisy, b));
    // Both runs write the difference image to the same path, and the checks look only at the
    // status and the JSON.
    auto images = [&](std::vector<std::string> options) {
        std::vector<std::string> args = {"images", a.utf8_string(), b.utf8_string(),
                                         out.utf8_string(), "--json"};
        args.insert(args.end(), options.begin(), options.end());
        return RunCli(Args(args));
    };
    const ProcessResult plain = images({});
    EXPECT_EQ(plain.status, 1) << plain.err;
    EXPECT_EQ(Json::parse(plain.out)["different"], true);
    const ProcessResult weighed = images({"--min-region-pixels", "2"});
    // One pixel is less than 2, so no region counts and the status is 0, yet the red pixels are
    // still all reported below.
    EXPECT_EQ(weighed.status, 0) << weighed.err;
    const Json answer = Json::parse(weighed.out);
    EXPECT_EQ(answer["different"], false);
    EXPECT_EQ(answer["red_pixels"], 10);
    EXPECT_EQ(answer["regions_below_minimum"], 10);
}

TEST_F(MinRegionCliTest, BadValuesAreRefusedByEveryCommand)
{
    // The project has to exist so that a recompare can be refused only for the bad value. Status 1
    // is expected, as the noise counts without a minimum.
    ASSERT_EQ(New("Some", "noisy.pdf").status, 1);
    const std::string manifest = (inputs / "m.jsonl").utf8_string();
    // The manifest exists but has no lines, so the refusal has to come from the option and not
    // from an entry.
    WriteBytes(manifest, "");
    const std::vector<std::vector<std::string>> commands = {
        {"new", "--first", (inputs / "base.pdf").utf8_string(), "--second",
         (inputs / "noisy.pdf").utf8_string()},
        {"recompare", "Some"},
        {"images", (inputs / "a.png").utf8_string(), (inputs / "b.png").utf8_string(),
         (inputs / "d.png").utf8_string()},
        {"batch", manifest},
    };
    // Negative, not a number, fractional, empty, one above the largest 32-bit signed integer,
    // trailing text and a plus sign. Each is tried with all four commands, which makes 28 runs.
    for (const std::string bad : {"-1", "abc", "1.5", "", "2147483648", "4 pixels", "+3"}) {
        // args is a copy on purpose: the option appended below must not pile up in the table for
        // the next value.
        for (std::vector<std::string> args : commands) {
            SCOPED_TRACE(args[0] + " " + bad);
            // Joined with an equals sign, so that -1 cannot be read as an option and the empty
            // string still arrives as a value.
            args.push_back("--min-region-pixels=" + bad);
            const ProcessResult refused = RunCli(Args(args));
            EXPECT_EQ(refused.status, 2);
            EXPECT_NE(refused.err.find("--min-region-pixels takes a whole number of pixels"),
                      std::string::npos)
                << refused.err;
        }
    }
    // The project was not touched by the refused recompare.
    EXPECT_EQ(RunCli(Args({"show", "Some"})).status, 1);

    // A manifest line: a whole number, 0 or more.
    std::string error;
    // These are pasted into the JSON unquoted, so "4" arrives as a string and true as a boolean.
    // 3000000000 is a whole number, but larger than a 32-bit signed integer can hold.
    for (const std::string bad : {"-1", "1.5", "\"4\"", "true", "3000000000"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseManifestEntry(R"({"name": "n", "first": ["a.pdf"], "second": ["b.pdf"],
                                        "min_region_pixels": )" +
                                            bad + "}",
                                        "/in", error));
        EXPECT_NE(error.find("min_region_pixels"), std::string::npos) << error;
    }
}

TEST_F(MinRegionCliTest, BatchPassesTheMinimumOnAndALineOwnWins)
{
    const std::string base = (inputs / "base.pdf").utf8_string();
    const std::string noisy = (inputs / "noisy.pdf").utf8_string();
    // Both lines compare the same two files and differ only in min_region_pixels, so any
    // difference in their results comes from that value.
    WriteBytes(inputs / "m.jsonl",
               "{\"name\": \"ByFlag\", \"first\": [\"" + base + "\"], \"second\": [\"" + noisy +
                   "\"], \"reduce_errors\": false}\n"
                   "{\"name\": \"ByLine\", \"first\": [\"" +
                   base + "\"], \"second\": [\"" + noisy +
                   "\"], \"reduce_errors\": false, \"min_region_pixels\": 0}\n");
    const ProcessResult ran = RunCli(Args({"batch", (inputs / "m.jsonl").utf8_string(),
                                           "--min-region-pixels", "4", "--fail-on-differences"}));
    // One of the two comparisons still differs, and with --fail-on-differences that is enough for
    // status 1.
    EXPECT_EQ(ran.status, 1) << ran.err;
    std::map<std::string, Json> lines;
    std::istringstream text(ran.out);
    for (std::string line; std::getline(text, line);) {
        const Json object = Json::parse(line);
        // Keyed by name, so the checks do not depend on the order in which batch prints its
        // results.
        lines[object["name"].get<std::string>()] = object;
    }
    ASSERT_EQ(lines.size(), 2u) << ran.out;
    // ByFlag names no minimum and takes the 4 from the command line, which makes the dots too
    // small to count.
    EXPECT_EQ(lines["ByFlag"]["status"], "same");
    EXPECT_EQ(lines["ByFlag"]["pages_with_differences"], 0);
    // ByLine's 0 overrides the 4, so a line that says 0 has to be told apart from one that says
    // nothing.
    EXPECT_EQ(lines["ByLine"]["status"], "different");
    EXPECT_EQ(lines["ByLine"]["pages_with_differences"], 1);
}
