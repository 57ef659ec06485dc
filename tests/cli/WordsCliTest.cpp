// The words of each change through sidora-cli: `show --json` and
// `show --changes` on a project whose pages change a price, recolour a
// word and move a drawn line; a recompare after the PDFs are gone; and the
// report that hands it on (summary, folding, copied images, --json).
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <cairo.h>

#include "CliProcess.h"
#include "projects/PageWords.h"
#include "report/JsonWriter.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

void Text(cairo_t* cr, double x, double y, const char* text, double grey = 0)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

// Twelve pages. Pair 1: a price changes. Pair 2: a word is recoloured.
// Pair 3: a drawn line moves beside unchanged text. Pair 4: a word a shade
// lighter, below the threshold of 45 but above 0. Pairs 5 to 12 alike.
std::vector<PdfPage> Document(bool second)
{
    std::vector<PdfPage> pages(12);
    pages[0].draw = [second](cairo_t* cr) {
        Text(cr, 72, 100, "Invoice");
        Text(cr, 72, 200, second ? "Total 21.99" : "Total 19.99");
    };
    pages[1].draw = [second](cairo_t* cr) {
        Text(cr, 72, 100, "Status:");
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14);
        cairo_set_source_rgb(cr, second ? 0.9 : 0, 0, 0);
        cairo_move_to(cr, 72, 300);
        cairo_show_text(cr, "Approved");
    };
    pages[2].draw = [second](cairo_t* cr) {
        Text(cr, 72, 100, "Drawing");
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 2);
        const double y = second ? 420 : 400;
        cairo_move_to(cr, 300, y);
        cairo_line_to(cr, 500, y);
        cairo_stroke(cr);
    };
    pages[3].draw = [second](cairo_t* cr) { Text(cr, 72, 500, "Faint", second ? 0.08 : 0); };
    for (int i = 4; i < 12; ++i) {
        const std::string label = "Page " + std::to_string(i + 1);
        pages[size_t(i)].draw = [label](cairo_t* cr) { Text(cr, 72, 100, label.c_str()); };
    }
    return pages;
}

class WordsCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        ASSERT_TRUE(WritePdf(inputs / "a.pdf", Document(false)));
        ASSERT_TRUE(WritePdf(inputs / "b.pdf", Document(true)));
    }
    void TearDown() override { ResetGlobals(); }

    std::vector<std::string> With(std::vector<std::string> args) const
    {
        args.push_back("--projects");
        args.push_back(projects.Path().utf8_string());
        return args;
    }
    void MakeProject()
    {
        const ProcessResult made =
            RunCli(With({"new", "--first", (inputs / "a.pdf").utf8_string(), "--second",
                         (inputs / "b.pdf").utf8_string(), "--name", "Words", "--no-reduce-errors",
                         "--threshold", "45"}));
        ASSERT_EQ(made.status, 1) << made.err;
    }
    // Each changed region of `show --json` as "pair kind first|second".
    std::vector<std::string> Changes()
    {
        const ProcessResult shown = RunCli(With({"show", "Words", "--json"}));
        EXPECT_EQ(shown.status, 1) << shown.err;
        std::vector<std::string> lines;
        const Json project = Json::parse(shown.out);
        for (const Json& page : project["pages"]) {
            for (const Json& region : page["regions"]) {
                auto side = [](const Json& text) {
                    return text.is_null() ? std::string("null") : text.get<std::string>();
                };
                lines.push_back(std::to_string(page["pair"].get<int>()) + " " +
                                region["kind"].get<std::string>() + " " +
                                side(region["text"]["first"]) + "|" +
                                side(region["text"]["second"]));
            }
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    ScopedTestHome home;
    TempDir projects;
    TempDir inputs;
    TempDir out;
};

}  // namespace

TEST_F(WordsCliTest, EachChangeHasItsWordsAndKind)
{
    MakeProject();
    // The line moved by 20 points leaves two regions: where it was and
    // where it is.
    EXPECT_EQ(Changes(),
              (std::vector<std::string>{"1 text 19.99|21.99", "2 same text Approved|Approved",
                                        "3 graphics |", "3 graphics |"}));
    // Only the changed pages' text is kept.
    const PageWordsMap stored = ReadPageWordsFile(projects / "Words.cmp");
    EXPECT_EQ(stored.size(), 6u);

    // One line per region for people and grep.
    const ProcessResult listed = RunCli(With({"show", "Words", "--changes"}));
    EXPECT_EQ(listed.status, 1) << listed.err;
    EXPECT_NE(listed.out.find("pair 1\ta.pdf page 1 / b.pdf page 1\ttext\t19.99\t21.99\n"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(
        listed.out.find("pair 2\ta.pdf page 2 / b.pdf page 2\tsame text\tApproved\tApproved\n"),
        std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("pair 3\ta.pdf page 3 / b.pdf page 3\tgraphics\t\t\n"),
              std::string::npos)
        << listed.out;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 4) << listed.out;
    EXPECT_EQ(RunCli(With({"show", "Words", "--changes", "--json"})).status, 2);
}

TEST_F(WordsCliTest, RecompareKeepsTheWordsWithoutThePdfs)
{
    MakeProject();
    const std::vector<std::string> before = Changes();
    // The PDFs move away: a recompare recomputes the words from the stored
    // text; the page that changes only now has no text to read and says so.
    ASSERT_TRUE(wxRenameFile(inputs / "b.pdf", inputs / "moved.pdf"));
    ProcessResult again = RunCli(With({"recompare", "Words", "--threshold", "0"}));
    ASSERT_EQ(again.status, 1) << again.err;
    std::vector<std::string> expected = before;
    expected.push_back("4 unknown Faint|null");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Changes(), expected);
    const ProcessResult listed = RunCli(With({"show", "Words", "--changes"}));
    EXPECT_NE(listed.out.find("pair 4\ta.pdf page 4 / b.pdf page 4\tunknown\tFaint\t?\n"),
              std::string::npos)
        << listed.out;

    // With the PDFs back, the next recompare reads the new page.
    ASSERT_TRUE(wxRenameFile(inputs / "moved.pdf", inputs / "b.pdf"));
    again = RunCli(With({"recompare", "Words", "--threshold", "0"}));
    ASSERT_EQ(again.status, 1) << again.err;
    expected.back() = "4 same text Faint|Faint";
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Changes(), expected);
}

namespace {

bool Has(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos;
}

}  // namespace

TEST_F(WordsCliTest, ReportHandsOnTheWordsAndWorksOnItsOwn)
{
    MakeProject();
    const wxString dir = out / "report";
    const ProcessResult written =
        RunCli(With({"report", "Words", dir.utf8_string(), "--copy-images", "--json"}));
    ASSERT_EQ(written.status, 1) << written.err;
    // --json tells what was written.
    const Json told = Json::parse(written.out);
    EXPECT_EQ(told["folder"], dir.utf8_string());
    EXPECT_EQ(told["pages"], 12);
    EXPECT_EQ(told["pages_with_changes"], 3);
    EXPECT_EQ(told["copied_images"], 36);
    EXPECT_EQ(told["changes"], Json::parse(R"({"text": 1, "same text": 1, "graphics": 2,)"
                                           R"( "unknown": 0})"));
    for (const Json& file : told["files"])
        EXPECT_TRUE(wxFileExists(dir + "/" + wxString::FromUTF8(file.get<std::string>()))) << file;
    EXPECT_EQ(told["files"].size(), 12u + 36u + 3u);

    // The folder works without the project.
    ASSERT_EQ(RunCli(With({"delete", "Words"})).status, 0);
    ASSERT_FALSE(wxDirExists(projects / "Words.cmp"));
    const std::string read = CheckReport(dir);
    EXPECT_TRUE(Has(read, "summary Pages compared|12")) << read;
    EXPECT_TRUE(Has(read, "summary Pages with changes|3")) << read;
    EXPECT_TRUE(Has(read, "summary Changes of text|1")) << read;
    EXPECT_TRUE(Has(read, "summary Changes of drawing, same text|1")) << read;
    EXPECT_TRUE(Has(read, "summary Changes of graphics|2")) << read;
    EXPECT_TRUE(Has(read, "links 48")) << read;
    EXPECT_TRUE(Has(read, "links-in-folder 48")) << read;
    // Each changed page with its regions' words; "1 region" in the singular.
    EXPECT_NE(read.find("pages 1|"), std::string::npos) << read;
    EXPECT_NE(read.find("|1 region, "), std::string::npos) << read;
    EXPECT_NE(read.find("|text: 19.99 \u2192 21.99;|"), std::string::npos) << read;
    EXPECT_NE(read.find("|same text: Approved;|"), std::string::npos) << read;
    // The identical pages folded, in pair order (not 9 before 10 before 1).
    std::string order;
    for (size_t at = 0; (at = read.find("\nidentical-pages ", at)) != std::string::npos; ++at) {
        const size_t from = at + 17;
        order += read.substr(from, read.find('|', from) - from) + " ";
    }
    EXPECT_EQ(order, "# 4 5 6 7 8 9 10 11 12 ") << read;
    EXPECT_TRUE(Has(read, "folded identical-pages")) << read;
    // The JUnit failure names the change.
    EXPECT_TRUE(Has(read, "junit Words 12 3 12 3")) << read;
    const std::string junit = ReadBytes(dir + "/junit.xml");
    EXPECT_NE(junit.find("1 changed region: text: &quot;19.99&quot; -&gt; &quot;21.99&quot;"),
              std::string::npos)
        << junit;
}

TEST_F(WordsCliTest, ReportLinksSayTheyPointIntoTheProject)
{
    MakeProject();
    const wxString dir = out / "report";
    ASSERT_EQ(RunCli(With({"report", "Words", dir.utf8_string()})).status, 1);
    const std::string read = CheckReport(dir);
    EXPECT_TRUE(Has(read, "links-in-folder 0")) << read;
    EXPECT_NE(read.find("|Full images (in the project folder)\n"), std::string::npos) << read;
    EXPECT_NE(ReadBytes(dir + "/index.html").find("point into the project folder"),
              std::string::npos);
    EXPECT_FALSE(wxDirExists(dir + "/images"));
}

// In an aligned project each side's words come from its own page numbers:
// the second document has a page inserted before the changed one, and the
// inserted page, paired with a blank page, has words on one side only.
TEST_F(WordsCliTest, AlignedPagesReadTheirOwnPages)
{
    const std::vector<std::string> before = {"Alpha", "Beta", "Total 19.99"};
    const std::vector<std::string> after = {"Alpha", "Beta", "Inserted", "Total 21.99"};
    auto document = [](const std::vector<std::string>& lines) {
        std::vector<PdfPage> pages;
        for (const std::string& line : lines) {
            PdfPage page;
            page.draw = [line](cairo_t* cr) {
                // Each page also carries a pattern of its own, so that the
                // alignment tells the pages apart by more than a few words.
                Text(cr, 72, 200, line.c_str());
                cairo_set_source_rgb(cr, 0, 0, 0);
                const double seed = double(std::hash<std::string>{}(line.substr(0, 3)) % 200);
                cairo_rectangle(cr, 100 + seed, 400, 150, 150);
                cairo_fill(cr);
            };
            pages.push_back(page);
        }
        return pages;
    };
    ASSERT_TRUE(WritePdf(inputs / "c.pdf", document(before)));
    ASSERT_TRUE(WritePdf(inputs / "d.pdf", document(after)));
    const ProcessResult made =
        RunCli(With({"new", "--first", (inputs / "c.pdf").utf8_string(), "--second",
                     (inputs / "d.pdf").utf8_string(), "--name", "Words", "--align-pages"}));
    ASSERT_EQ(made.status, 1) << made.err;
    const ProcessResult listed = RunCli(With({"show", "Words", "--changes"}));
    EXPECT_NE(listed.out.find("\tc.pdf page 3 / d.pdf page 4\ttext\t19.99\t21.99\n"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("\tblank page / d.pdf page 3\ttext\t\tInserted"), std::string::npos)
        << listed.out;
}

// Only the project's own images are copied: a "project.txt" naming a file
// outside the project does not carry it into the report folder.
TEST_F(WordsCliTest, CopyImagesTakesOnlyTheProjectsOwnImages)
{
    MakeProject();
    const wxString folder = projects / "Words.cmp";
    std::string listed = ReadBytes(folder + "/project.txt");
    const std::string own = (folder + "/1/0__Page_1.png").utf8_string();
    const size_t at = listed.find(own);
    ASSERT_NE(at, std::string::npos) << listed;
    ASSERT_TRUE(wxCopyFile(folder + "/1/0__Page_1.png", out / "private.png"));
    listed.replace(at, own.size(), (out / "private.png").utf8_string());
    WriteBytes(folder + "/project.txt", listed);

    const wxString dir = out / "report";
    const ProcessResult written =
        RunCli(With({"report", "Words", dir.utf8_string(), "--copy-images", "--json"}));
    ASSERT_EQ(written.status, 1) << written.err;
    EXPECT_EQ(Json::parse(written.out)["copied_images"], 35);
    EXPECT_FALSE(wxFileExists(dir + "/images/pair-1-first.png"));
    EXPECT_TRUE(wxFileExists(dir + "/images/pair-1-second.png"));
    const std::string read = CheckReport(dir);
    EXPECT_TRUE(Has(read, "links-in-folder 47")) << read;
}
