// New projects with "Align inserted and deleted pages" from real PDFs: each
// page is a page of "text" drawn for a letter (the same letter draws the
// same page; a lower-case letter draws the upper-case page with one more
// word), and the project's pairs are read back from its files.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include "engine/PageImageFiles.h"

#include <cairo.h>

#include "engine/PageImageFiles.h"
#include "projects/AlignedPages.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "runs/PageAlignmentStep.h"
#include "runs/Runs.h"
#include "settings/AppState.h"
#include "support/PdfFixtures.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"
#include "viewer/PageList.h"

namespace {

// Builds PDFs whose pages stand for letters, runs new projects with page alignment on, and turns
// the result back into letters to compare with an expected string. Documents draws the pages and
// records in letterOf which letter each PDF page holds; Pairs goes the other way, from a page
// image to its PDF, page number and letter. The drawing depends on the upper-case letter, so 'b'
// is a near copy of 'B'. The tests also read warnings, blanks and moves through PageList, and two
// of them recompare the project to see that these survive.
PdfPage LetterPage(char letter)
{
    PdfPage page;
    page.draw = [letter](cairo_t* cr) {
        DrawTextLikeContent(cr, 612, 792, unsigned(std::toupper(letter)));
        if (std::islower(letter)) {
            cairo_rectangle(cr, 300, 600, 60, 8);
            cairo_fill(cr);
        }
    };
    return page;
}

std::vector<wxString> Lines(const wxString& path)
{
    // The load status is dropped: callers judge by the lines they get, and a project without lone
    // or moved pages expects none from "warnings.txt".
    TextFile file;
    (void)file.Load(path);
    return file.Lines();
}

// The request is a member and keeps its values between runs, so a test changes just the fields it
// needs and can compare results with the paths in it afterwards.
class AlignedProjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        AppSettings.baseDir = base.Path();
        request.name = "Aligned";
        request.alignPages = true;
        request.threshold = 45;
        // Collects error messages instead of showing them, so that a test can require that there
        // were none.
        services.showError = [this](const wxString& text) { shown.push_back(text); };
    }
    void TearDown() override { ResetGlobals(); }

    // Writes one PDF per group of letters for a side ('1' or '2').
    std::vector<wxString> Documents(char side, const std::vector<std::string>& groups)
    {
        // Paths depend on the side and the document index alone, "1-0.pdf" for the first document
        // of side 1, so a second call for the same side overwrites the earlier files.
        std::vector<wxString> paths;
        for (size_t d = 0; d < groups.size(); ++d) {
            const wxString path = base / wxString::Format("%c-%zu.pdf", side, d);
            std::vector<PdfPage> pages;
            for (size_t k = 0; k < groups[d].size(); ++k) {
                pages.push_back(LetterPage(groups[d][k]));
                // Page numbers in the key count from 1: with the groups "AB" and "CDE" on side 1,
                // 'D' is recorded under "1-1.pdf#2".
                letterOf[path + wxString::Format("#%zu", k + 1)] = groups[d][k];
            }
            EXPECT_TRUE(WritePdf(path, pages));
            paths.push_back(path);
        }
        return paths;
    }

    NewProjectOutcome Make(const std::vector<std::string>& first,
                           const std::vector<std::string>& second)
    {
        request.firstFiles = Documents('1', first);
        request.secondFiles = Documents('2', second);
        return NewProjectRun(request, progress, services);
    }

    // The project's pairs in "project.txt" order: "AA" for a pair, "A-" for
    // a page of the first set alone, "-X" for one of the second set alone.
    std::string Pairs(const wxString& folder)
    {
        // The list supplies the map from image to PDF, but it is sorted by difference; the order
        // of the pairs has to come from "project.txt" itself.
        PageList list;
        EXPECT_TRUE(list.Load(folder));
        const std::vector<wxString> lines = Lines(folder + "/project.txt");
        // An empty PDF path marks a blank page and gives '-'. An image or page that cannot be
        // traced gives '?', so the failure shows up in the compared string.
        auto letter = [&](const wxString& image) {
            const auto pdf = list.PdfOfImage().find(image);
            if (pdf == list.PdfOfImage().end())
                return '?';
            if (pdf->second.empty())
                return '-';
            const auto found = letterOf.find(
                pdf->second + wxString::Format("#%ld", PageList::PageNumberOf(image)));
            return found == letterOf.end() ? '?' : found->second;
        };
        std::string text;
        // Groups of three lines; the difference image at i is skipped and the two page images
        // after it give the letters.
        for (size_t i = 0; i + 2 < lines.size(); i += 3) {
            if (!text.empty())
                text += ' ';
            text += letter(lines[i + 1]);
            text += letter(lines[i + 2]);
        }
        return text;
    }

    TempDir base;
    NewProjectRequest request;
    RunServices services;
    ProgressRecorder progress;
    std::vector<wxString> shown;
    std::map<wxString, char> letterOf;  // "pdf#page" to its letter
};

}  // namespace

TEST_F(AlignedProjectTest, PairsSamePagesAcrossInsertionsAndDeletions)
{
    struct Case {
        const char* name;
        std::vector<std::string> first, second;
        std::string expected;
    };
    // Documents of one side are aligned as one sequence: "AB", "CDE" against "ABX", "C", "E" is
    // ABCDE against ABXCE, so X is inserted and D deleted. The lower-case b differs from B by one
    // bar and must still pair with it.
    const Case cases[] = {
        {"one page deleted in the middle", {"ABCDE"}, {"ABDE"}, "AA BB C- DD EE"},
        {"inserted at the start and at the end", {"ABC"}, {"XABCY"}, "-X AA BB CC -Y"},
        {"two separate insertions", {"ABCDE"}, {"AXBCDYE"}, "AA -X BB CC DD -Y EE"},
        {"a changed page stays with its old version", {"ABCD"}, {"AXbCD"}, "AA -X Bb CC DD"},
        {"identical sets", {"ABC"}, {"ABC"}, "AA BB CC"},
        {"several documents on each side", {"AB", "CDE"}, {"ABX", "C", "E"}, "AA BB -X CC D- EE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the same PDF paths. Without this, page 5 of "XABCY" would still be known
        // in a later case with fewer pages and could hide a wrong page number.
        letterOf.clear();
        const NewProjectOutcome made = Make(c.first, c.second);
        ASSERT_TRUE(made.IsDone()) << made.message;
        EXPECT_TRUE(IsProjectAligned(made.folder));
        EXPECT_EQ(Pairs(made.folder), c.expected);
        // Every page of one set alone, and only such a page, is warned of.
        const size_t alone = size_t(std::count(c.expected.begin(), c.expected.end(), '-'));
        // A warning takes two lines: "-X AA BB CC -Y" has two lone pages and so four lines. A
        // warning for the changed page in "Bb" would break the count.
        EXPECT_EQ(Lines(made.folder + "/warnings.txt").size(), 2 * alone);
        // Blanks fill the gaps, so five pages against four still give two lists of the same
        // length.
        EXPECT_EQ(made.firstPageImages.size(), made.secondPageImages.size());
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(AlignedProjectTest, APageOfOneSetAloneIsComparedWithABlankPageAndKeptByARecompare)
{
    // B has no partner in the second set, while A and C are identical in both, so B's pair is the
    // one with a difference.
    const NewProjectOutcome made = Make({"ABC"}, {"AC"});
    ASSERT_TRUE(made.IsDone()) << made.message;
    const wxString folder = made.folder;
    ASSERT_EQ(Pairs(folder), "AA B- CC");

    // The blank stands in the second set's folder, white and of the page's
    // own size; "PdfPaths.txt" lists it with an empty PDF path.
    const wxString blank = folder + "/2/Blank_1.png";
    const RgbImage blankImage = LoadPngImage(blank);
    const RgbImage page = LoadPngImage(folder + "/1/0__Page_2.png");
    ASSERT_TRUE(blankImage.IsOk());
    EXPECT_EQ(blankImage.GetSize(), page.GetSize());
    // Three bytes a pixel without row padding: if as many bytes are 255 as the image holds, it is
    // white throughout.
    const unsigned char* p = blankImage.GetData();
    EXPECT_EQ(std::count(p, p + 3 * size_t(blankImage.GetWidth()) * blankImage.GetHeight(), 255),
              3 * blankImage.GetWidth() * blankImage.GetHeight());
    const std::vector<wxString> pdfPaths = Lines(folder + "/PdfPaths.txt");
    // Three pairs have six images, with two lines for each: the PDF path, then the image. The
    // blank is the last entry, at 10 and 11, although its pair is the second in "project.txt".
    ASSERT_EQ(pdfPaths.size(), 2u * 6);
    EXPECT_EQ(pdfPaths[10], "");
    EXPECT_EQ(pdfPaths[11], blank);

    // Its ink shows red, it carries its warning, and only its own side has
    // a document to open.
    PageList list;
    ASSERT_TRUE(list.Load(folder));
    EXPECT_TRUE(list.Aligned());
    const auto alone = std::find_if(list.Pages().begin(), list.Pages().end(),
                                    [&](const PageResult& r) { return r.secondPath == blank; });
    // Must stop the test here, because the iterator is dereferenced below.
    ASSERT_NE(alone, list.Pages().end());
    const size_t index = size_t(alone - list.Pages().begin());
    EXPECT_EQ(index, 0u) << "the most different page";
    EXPECT_GT(std::stod(PageList::PercentText(alone->diffPath).utf8_string()), 1.0);
    EXPECT_EQ(list.WarningText(alone->diffPath), kOnlyInFirstWarning);
    EXPECT_EQ(list.OnlyInOf(*alone), OnlyIn::First);
    const PageInfo info = list.InfoOf(index);
    EXPECT_EQ(info.firstPdf, request.firstFiles[0]);
    EXPECT_EQ(info.leftLabel, request.firstFiles[0] + " -page 2");
    EXPECT_TRUE(info.secondPdf.empty());
    EXPECT_TRUE(info.rightLabel.empty());
    // One document is enough to enable opening; the empty side does not turn it off.
    EXPECT_TRUE(info.openEnabled);
    EXPECT_TRUE(list.PageColumnText(blank).empty());
    for (const PageResult& other : list.Pages()) {
        // Compares addresses, which works because both refer to elements of the list's own page
        // vector.
        if (&other != &*alone) {
            EXPECT_EQ(list.OnlyInOf(other), OnlyIn::Both);
        }
    }

    // A recompare keeps the pairs, and the page keeps its warning under its
    // new difference image.
    const std::vector<wxString> before = Lines(folder + "/project.txt");
    // The threshold goes from 45 to 100 and no masks are given, so the images are compared anew
    // over the same pairs.
    RecompareJob job;
    job.projectDir = folder;
    job.threshold = 100;
    job.reduceErrors = false;
    ASSERT_TRUE(RecompareRun(job, progress, services).IsDone());
    const std::vector<wxString> after = Lines(folder + "/project.txt");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i += 3) {
        // The page images at i + 1 and i + 2 must stay the same. Line i is left out because the
        // difference image is named after its percentage and may change.
        EXPECT_EQ(after[i + 1], before[i + 1]);
        EXPECT_EQ(after[i + 2], before[i + 2]);
    }
    // Loaded into a new list, since the first one still holds the state from before the recompare.
    PageList again;
    ASSERT_TRUE(again.Load(folder));
    for (const PageResult& r : again.Pages())
        EXPECT_EQ(again.WarningText(r.diffPath), r.secondPath == blank ? kOnlyInFirstWarning : "");
}

TEST_F(AlignedProjectTest, APageOfTheSecondSetAloneAndCancelWhileAligning)
{
    // A page of the second set alone: the blank is in the first set's
    // folder, and only the second side opens.
    {
        // The mirror of the lone page in the first set: X comes before A in the second set, so the
        // first set gets the blank.
        const NewProjectOutcome made = Make({"A"}, {"XA"});
        ASSERT_TRUE(made.IsDone()) << made.message;
        PageList list;
        ASSERT_TRUE(list.Load(made.folder));
        const auto alone =
            std::find_if(list.Pages().begin(), list.Pages().end(), [&](const PageResult& r) {
                return r.firstPath == made.folder + "/1/Blank_1.png";
            });
        ASSERT_NE(alone, list.Pages().end());
        EXPECT_EQ(list.OnlyInOf(*alone), OnlyIn::Second);
        EXPECT_EQ(list.WarningText(alone->diffPath), kOnlyInSecondWarning);
        const PageInfo info = list.InfoOf(size_t(alone - list.Pages().begin()));
        EXPECT_TRUE(info.firstPdf.empty());
        EXPECT_TRUE(info.leftLabel.empty());
        EXPECT_EQ(info.secondPdf, request.secondFiles[0]);
        EXPECT_TRUE(info.openEnabled);
    }

    // Cancel while the pages are read for the alignment: nothing is kept.
    struct CancelWhileAligning final : ProgressReporter {
        // Set while the alignment stage is running. Until then the callbacks return true, so the
        // stage before it completes; afterwards they return false, which asks the run to stop.
        bool aligning = false;
        int begins = 0, ends = 0;
        void Begin(const wxString& title, int) override
        {
            aligning = title == kAligningTitle;
            ++begins;
        }
        // All three callbacks refuse, so the cancel arrives whichever of them the run calls while
        // aligning.
        bool Update(int, const wxString&) override { return !aligning; }
        bool Pulse(const wxString&) override { return !aligning; }
        bool KeepAlive() override { return !aligning; }
        void End() override { ++ends; }
    } cancelAligning;
    // A new name keeps this project apart from the "Aligned" one made above. NewProjectRun is
    // called directly because Make passes the recording reporter instead of the cancelling one.
    request.name = "Cancelled";
    request.firstFiles = Documents('1', {"ABC"});
    request.secondFiles = Documents('2', {"AC"});
    const NewProjectOutcome cancelled = NewProjectRun(request, cancelAligning, services);
    EXPECT_EQ(cancelled.kind, RunOutcome::Kind::Cancelled);
    EXPECT_TRUE(runCancelled);
    EXPECT_FALSE(wxDirExists(base / "Cancelled.cmp"));
    // One stage before the alignment and the alignment itself; a third Begin would mean that the
    // run went on after the cancel. The equal number of ends shows that the cancelled stage was
    // closed too.
    EXPECT_EQ(cancelAligning.begins, 2);
    EXPECT_EQ(cancelAligning.ends, 2);
}

TEST_F(AlignedProjectTest, MovedPagesArePairedWithTheirOldVersionAndWarnedOf)
{
    struct Case {
        const char* name;
        std::vector<std::string> first, second;
        std::string expected;
        // Each moved page's warning, by its letter.
        std::map<char, std::string> warnings;
    };
    const Case cases[] = {
        {"pages 4 and 8 swapped",
         {"ABCDEFGHIJ"},
         {"ABCHEFGDIJ"},
         "AA BB CC HH EE FF GG DD II JJ",
         {{'H', "Page moved from 8 to 4"}, {'D', "Page moved from 4 to 8"}}},
        {"three pages moved, a page inserted and one deleted around them",
         {"ABCDEFGHIJKL"},
         {"ABFGHICDEXJL"},
         "AA BB FF GG HH II CC DD EE -X JJ K- LL",
         {{'C', "Page moved from 3 to 7"},
          {'D', "Page moved from 4 to 8"},
          {'E', "Page moved from 5 to 9"},
          {'X', kOnlyInSecondWarning},
          {'K', kOnlyInFirstWarning}}},
        {"a page moved into another document",
         {"AB", "CD"},
         {"A", "CBD"},
         "AA CC BB DD",
         {{'B', "Page moved from 2 to 2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        letterOf.clear();
        const NewProjectOutcome made = Make(c.first, c.second);
        ASSERT_TRUE(made.IsDone()) << made.message;
        EXPECT_EQ(Pairs(made.folder), c.expected);

        PageList list;
        ASSERT_TRUE(list.Load(made.folder));
        std::map<char, std::string> warned;
        for (const PageResult& page : list.Pages()) {
            const wxString warning = list.WarningText(page.diffPath);
            if (warning.empty())
                continue;
            // A page is identified by its image in the second set. A page of the first set alone
            // has a blank there, with no PDF to look up, so its first image is used.
            const bool firstAlone = list.OnlyInOf(page) == OnlyIn::First;
            const wxString image = firstAlone ? page.firstPath : page.secondPath;
            const wxString pdf = list.PdfOfImage().at(image);
            // The lookup with at() throws for an unknown page, where operator[] would quietly add
            // an empty entry.
            warned[letterOf.at(pdf + wxString::Format("#%ld", PageList::PageNumberOf(image)))] =
                warning.utf8_string();
            // A moved page knows its old page number; no other page does.
            EXPECT_EQ(list.MovedFrom(page), warning.StartsWith("Page moved")
                                                ? PageList::PageNumberOf(page.firstPath)
                                                : 0);
        }
        EXPECT_EQ(warned, c.warnings);
        // Every moved page is compared with its old version: no red.
        for (const PageResult& page : list.Pages()) {
            // Holds because the moved letters in these cases are the same upper-case letters on
            // both sides; a moved page paired with another letter would show a difference.
            if (list.MovedFrom(page) != 0) {
                EXPECT_EQ(PageList::PercentText(page.diffPath), "00.00");
            }
        }
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(AlignedProjectTest, AMovedPageKeepsItsWarningAcrossARecompare)
{
    // B and D swapped, both changed (one word more), so that a mask over
    // half of the word renames their difference images in a recompare.
    const NewProjectOutcome moved = Make({"ABCDE"}, {"AdCbE"});
    ASSERT_TRUE(moved.IsDone()) << moved.message;
    ASSERT_EQ(Pairs(moved.folder), "AA Dd CC Bb EE");
    RecompareJob job;
    job.projectDir = moved.folder;
    // The same threshold as in the first run, so that the mask is what changes the percentages.
    job.threshold = request.threshold;
    // The extra word spans x 300 to 360 and y 600 to 608. The mask ends at x 330, so half of the
    // word still differs and the percentage drops without reaching zero.
    job.masks = std::vector<PageMask>{{kEveryPage, 300, 590, 330, 620}};
    const std::vector<wxString> before = Lines(moved.folder + "/project.txt");
    ASSERT_TRUE(RecompareRun(job, progress, services).IsDone());
    const std::vector<wxString> after = Lines(moved.folder + "/project.txt");
    ASSERT_EQ(after.size(), before.size());
    // Index 3 is the difference image of the second pair, "Dd". If its name had stayed the same,
    // the warning could be found under the old name and the checks below would prove nothing.
    ASSERT_NE(after[3], before[3]) << "the moved page's difference image is renamed";
    PageList list;
    ASSERT_TRUE(list.Load(moved.folder));
    std::vector<std::string> warnings;
    for (const PageResult& page : list.Pages())
        if (!list.WarningText(page.diffPath).empty())
            warnings.push_back(list.WarningText(page.diffPath).utf8_string());
    // The list is ordered by difference, and the two changed pages differ by the same word, so
    // sorting makes the comparison independent of which comes first.
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"Page moved from 2 to 4", "Page moved from 4 to 2"}));
}
