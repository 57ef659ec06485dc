// Masks on real projects: a new project made with masks, recompared with
// other masks and without them, at two resolutions, on rotated pages, and a
// damaged masks file.
#include <gtest/gtest.h>

#include <cairo.h>

#include <wx/filefn.h>

#include "conversion/HandPdf.h"
#include "projects/MasksFile.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "runs/Runs.h"
#include "settings/AppState.h"
#include "settings/RendererSettings.h"
#include "support/PdfFixtures.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"

namespace {

class MasksRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        AppSettings.baseDir = base / "projects";
        services.showError = [this](const wxString& text) { shown.push_back(text); };
    }
    void TearDown() override
    {
        SetRendererSettingsOverride(nullptr);
        ResetGlobals();
    }

    void UseResolution(int dpi)
    {
        renderer.resolution = dpi;
        SetRendererSettingsOverride(&renderer);
    }
    NewProjectOutcome Make(const wxString& name, const wxString& first, const wxString& second,
                           std::vector<PageMask> masks)
    {
        NewProjectRequest request;
        request.name = name;
        request.firstFiles = {first};
        request.secondFiles = {second};
        request.masks = std::move(masks);
        return NewProjectRun(request, progress, services);
    }
    RunOutcome Recompare(const wxString& folder, std::optional<std::vector<PageMask>> masks)
    {
        RecompareJob job;
        job.projectDir = folder;
        job.masks = std::move(masks);
        return RecompareRun(job, progress, services);
    }
    // The percentage of every page pair, in pair order.
    static std::vector<double> Percents(const wxString& folder)
    {
        TextFile project;
        EXPECT_EQ(project.Load(JoinPath(folder, kProjectFileName)), TextFile::Status::Ok);
        std::vector<double> percents;
        for (size_t i = 0; i + 2 < project.LineCount(); i += 3) {
            double value = -1;
            EXPECT_TRUE(project.Line(i).AfterLast('/').Left(5).ToCDouble(&value));
            percents.push_back(value);
        }
        return percents;
    }

    TempDir base;
    RendererSettings renderer;
    RunServices services;
    ProgressRecorder progress;
    std::vector<wxString> shown;
};

// Two pages of 200 x 300 points, both with a box; the second document adds a
// "date" at the top right of both pages and a change at the bottom of page 2.
void WriteDocuments(const wxString& first, const wxString& second)
{
    auto page = [](bool dated, bool changed) {
        return PdfPage{200, 300, [dated, changed](cairo_t* cr) {
                           // Each box filled on its own, so that the box both
                           // documents have is drawn the same in both.
                           auto box = [cr](double x, double y, double w, double h) {
                               cairo_rectangle(cr, x, y, w, h);
                               cairo_fill(cr);
                           };
                           cairo_set_source_rgb(cr, 0, 0, 0);
                           box(20, 20, 40, 40);
                           if (dated)
                               box(120, 20, 60, 20);
                           if (changed)
                               box(20, 200, 40, 40);
                       }};
    };
    ASSERT_TRUE(WritePdf(first, {page(false, false), page(false, false)}));
    ASSERT_TRUE(WritePdf(second, {page(true, false), page(true, true)}));
}

const PageMask kDateOnPage1{1, 115, 15, 185, 45};
const PageMask kDateEverywhere{kEveryPage, 115, 15, 185, 45};

}  // namespace

TEST_F(MasksRunTest, MasksHideTheirDifferencesAtEveryResolutionAndRemovingThemBringsThemBack)
{
    WriteDocuments(base / "first.pdf", base / "second.pdf");
    std::map<int, double> bottomChange;
    for (int dpi : {72, 150}) {
        SCOPED_TRACE(dpi);
        UseResolution(dpi);
        const NewProjectOutcome made = Make(wxString::Format("Masked %d", dpi), base / "first.pdf",
                                            base / "second.pdf", {kDateOnPage1});
        ASSERT_TRUE(made.IsDone()) << made.message;
        const std::vector<double> masked = Percents(made.folder);
        ASSERT_EQ(masked.size(), 2u);
        EXPECT_EQ(masked[0], 0.0);  // the date was the only difference of page 1
        EXPECT_GT(masked[1], 0.0);
        EXPECT_EQ(ReadProjectMasks(made.folder).masks, std::vector<PageMask>{kDateOnPage1});

        // The same mask on every page leaves page 2 with its bottom change.
        ASSERT_TRUE(Recompare(made.folder, std::vector<PageMask>{kDateEverywhere}).IsDone());
        const std::vector<double> everywhere = Percents(made.folder);
        EXPECT_EQ(everywhere[0], 0.0);
        EXPECT_GT(everywhere[1], 0.0);
        EXPECT_LT(everywhere[1], masked[1]);
        bottomChange[dpi] = everywhere[1];

        // A recompare without new masks keeps the project's.
        ASSERT_TRUE(Recompare(made.folder, std::nullopt).IsDone());
        EXPECT_EQ(Percents(made.folder), everywhere);

        // No masks: the red is back, and so is the project without a masks file.
        ASSERT_TRUE(Recompare(made.folder, std::vector<PageMask>{}).IsDone());
        const std::vector<double> plain = Percents(made.folder);
        EXPECT_GT(plain[0], 0.0);
        EXPECT_EQ(plain[1], masked[1]);
        EXPECT_FALSE(wxFileExists(JoinPath(made.folder, kMasksFileName)));
    }
    // The mask covers the same part of the page at both resolutions: what
    // is left is the same share of the page.
    EXPECT_NEAR(bottomChange[72], bottomChange[150], 0.15);
    EXPECT_TRUE(shown.empty());
}

TEST_F(MasksRunTest, AMaskIsPlacedOnTheRotatedPageAsDisplayed)
{
    // A landscape media box turned a quarter: 100 points wide and 200 high
    // on screen. The change at x 150..180, y 10..30 of the page's own
    // coordinates shows at x 10..30, y 150..180 from the displayed top-left.
    WriteBytes(base / "first.pdf", OnePagePdf("/MediaBox [0 0 200 100] /Rotate 90", ""));
    WriteBytes(base / "second.pdf",
               OnePagePdf("/MediaBox [0 0 200 100] /Rotate 90", "0 0 0 rg 150 10 30 20 re f"));
    UseResolution(150);
    const NewProjectOutcome asDisplayed =
        Make("Displayed", base / "first.pdf", base / "second.pdf", {{1, 8, 148, 32, 182}});
    ASSERT_TRUE(asDisplayed.IsDone()) << asDisplayed.message;
    EXPECT_EQ(Percents(asDisplayed.folder), std::vector<double>{0.0});
    // The same rectangle taken in the unturned page's top-left coordinates
    // misses it.
    const NewProjectOutcome unturned =
        Make("Unturned", base / "first.pdf", base / "second.pdf", {{1, 148, 68, 182, 92}});
    ASSERT_TRUE(unturned.IsDone()) << unturned.message;
    EXPECT_GT(Percents(unturned.folder)[0], 0.0);
}

TEST_F(MasksRunTest, ADamagedMasksFileStopsTheRecompareBeforeAnythingChanges)
{
    WriteDocuments(base / "first.pdf", base / "second.pdf");
    const NewProjectOutcome made =
        Make("Damaged", base / "first.pdf", base / "second.pdf", {kDateOnPage1});
    ASSERT_TRUE(made.IsDone()) << made.message;
    const std::string list = ReadBytes(JoinPath(made.folder, kProjectFileName));
    WriteBytes(JoinPath(made.folder, kMasksFileName), "1 115 15 185 45\n2 115 15 185\n");
    const RunOutcome outcome = Recompare(made.folder, std::nullopt);
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Failed);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].Find("line 2: expected PAGE X0 Y0 X1 Y1"), wxNOT_FOUND) << shown[0];
    EXPECT_EQ(ReadBytes(JoinPath(made.folder, kProjectFileName)), list);
    // New masks replace the damaged file.
    ASSERT_TRUE(Recompare(made.folder, std::vector<PageMask>{kDateEverywhere}).IsDone());
    EXPECT_EQ(ReadProjectMasks(made.folder).masks, std::vector<PageMask>{kDateEverywhere});
}
