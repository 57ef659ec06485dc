// "--masks" of sidora-cli new and recompare, run as a separate process on
// real PDFs.
#include <gtest/gtest.h>

#include <cairo.h>

#include <wx/filefn.h>

#include "CliProcess.h"
#include "report/JsonWriter.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

TEST(MasksCliTest, NewAndRecompareTakeMasksFromAFileAndRefuseABadOne)
{
    ResetGlobals();
    ScopedTestHome home;
    TempDir projects, inputs;
    ASSERT_TRUE(WritePdf(inputs / "first.pdf", {PdfPage{100, 100, {}}}));
    ASSERT_TRUE(WritePdf(inputs / "second.pdf", {PdfPage{100, 100, [](cairo_t* cr) {
                                                             cairo_rectangle(cr, 10, 10, 20, 20);
                                                             cairo_fill(cr);
                                                         }}}));
    WriteBytes(inputs / "stamp.txt", "# the stamp\n1 5 5 35 35\n");
    WriteBytes(inputs / "bad.txt", "1 5 5 35 35\n* 5 5 35\n");
    WriteBytes(inputs / "none.txt", "");
    const std::string dir = projects.Path().utf8_string();
    auto newProject = [&](const std::string& name, const std::string& masks) {
        return RunCli({"new", "--first", (inputs / "first.pdf").utf8_string(), "--second",
                       (inputs / "second.pdf").utf8_string(), "--name", name, "--masks",
                       (inputs / masks).utf8_string(), "--projects", dir});
    };

    // A bad line: the error names the file and the line, and nothing is made.
    const ProcessResult refused = newProject("Refused", "bad.txt");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("bad.txt\", line 2: expected PAGE X0 Y0 X1 Y1"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(wxDirExists(projects / "Refused.cmp"));

    // The stamp is the only difference: masked, the documents are the same.
    const ProcessResult masked = newProject("Stamp", "stamp.txt");
    EXPECT_EQ(masked.status, 0) << masked.err;
    EXPECT_TRUE(wxFileExists(projects / "Stamp.cmp/masks.txt"));
    // show --json and the report tell the masks.
    const ProcessResult shown = RunCli({"show", "Stamp", "--json", "--projects", dir});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(Json::parse(shown.out)["masks"],
              Json::parse(R"([{"page": 1, "x0": 5.0, "y0": 5.0, "x1": 35.0, "y1": 35.0}])"));
    ASSERT_EQ(
        RunCli({"report", "Stamp", (inputs / "report").utf8_string(), "--projects", dir}).status,
        0);
    EXPECT_NE(ReadBytes(inputs / "report/index.html").find("<td id=\"masks\">1 5 5 35 35</td>"),
              std::string::npos);

    // An empty file removes the masks; a bad one leaves the project alone.
    auto recompare = [&](const std::string& masks) {
        return RunCli(
            {"recompare", "Stamp", "--masks", (inputs / masks).utf8_string(), "--projects", dir});
    };
    EXPECT_EQ(recompare("bad.txt").status, 2);
    EXPECT_TRUE(wxFileExists(projects / "Stamp.cmp/masks.txt"));
    const ProcessResult unmasked = recompare("none.txt");
    EXPECT_EQ(unmasked.status, 1) << unmasked.err;
    EXPECT_FALSE(wxFileExists(projects / "Stamp.cmp/masks.txt"));
    EXPECT_EQ(recompare("stamp.txt").status, 0);
    ResetGlobals();
}
