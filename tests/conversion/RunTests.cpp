// The conversion run of a new project and the resolution check, headless,
// on real PDFs and real folders.
#include <string>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include "engine/PageImageFiles.h"

#include "../projects/LogCapture.h"
#include "conversion/ConversionRun.h"
#include "projects/FileLists.h"
#include "conversion/PageRaster.h"
#include "conversion/ResolutionCheck.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/DataFiles.h"
#include "settings/Progress.h"
#include "settings/RendererSettings.h"
#include "support/PdfFixtures.h"
#include "settings/Services.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"

namespace {

using RecordingProgress = ProgressRecorder;

// The real bridge, remembering which PDF paths it was given.
class WatchedBridge final : public IPagimo {
public:
    // Keeps a reference to the caller's list, so the list must outlive the bridge. Bridges made
    // one after another for the same test add to the same list.
    explicit WatchedBridge(std::vector<wxString>& seenPaths) : real(MakePagimo()), seen(seenPaths)
    {
    }
    bool ConvertToTiff(const wxString& pdf, const wxString& tiff) override
    {
        // Recorded before the conversion starts, so a document whose conversion fails or is
        // cancelled still appears in the list.
        seen.push_back(pdf);
        // SetPageHook only stores the hook. It reaches the real bridge here, so the one set last
        // before a conversion is the one that applies.
        real->SetPageHook(hook);
        return real->ConvertToTiff(pdf, tiff);
    }
    bool OpenAtPage(const wxString& pdf, int page) override { return real->OpenAtPage(pdf, page); }
    int GetPageCount(const wxString& pdf) override { return real->GetPageCount(pdf); }
    wxString LastError() const override { return real->LastError(); }
    void SetPageHook(std::function<bool()> h) override { hook = std::move(h); }

private:
    PagimoPtr real;
    std::vector<wxString>& seen;
    std::function<bool()> hook;
};

// Drops the folders but keeps the order, so comparing the result also checks the order in which
// the images are listed.
std::vector<wxString> Names(const std::vector<wxString>& paths)
{
    std::vector<wxString> names;
    for (const wxString& p : paths)
        names.push_back(wxFileName(p).GetFullName());
    return names;
}

// A failed load marks the test as failed but does not stop it, so tests that index into the result
// first assert its size.
std::vector<wxString> Lines(const wxString& path)
{
    TextFile file;
    EXPECT_EQ(file.Load(path), TextFile::Status::Ok) << path;
    return file.Lines();
}

class ConversionRunTest : public testing::Test {
protected:
    // Global state such as runCancelled outlives a test, so it is reset first. The project folders
    // are made here because the tests call ConvertProject directly on an existing project.
    void SetUp() override
    {
        ResetGlobals();
        project = tmp / "projects/Report.cmp";
        MakeProjectFolders(tmp / "projects", project);
        job.projectDir = project;
        job.makeBridge = [this] { return new WatchedBridge(seen); };
    }
    // The name may contain folders, which are created first. Tests use this to put special
    // characters into the folder part of a path.
    wxString Pdf(const wxString& name, int pages, int variant = 0)
    {
        const wxString path = tmp / name;
        EXPECT_TRUE(MakeFolders(wxFileName(path).GetPath()));
        EXPECT_TRUE(WriteSimplePdf(path, pages, variant));
        return path;
    }
    std::vector<wxString> PageImages(const char* set)
    {
        return Names(ListPageImagesIn(JoinPath(project, set), ".tif"));
    }

    TempDir tmp;
    wxString project;
    ConversionJob job;
    std::vector<wxString> seen;
    RecordingProgress progress;
};

TEST_F(ConversionRunTest, ConvertsBothListsCountingFilesAcrossThem)
{
    // Each list adds up to five pages, 2 + 3 and 1 + 2 + 2, though the lists differ in their
    // number of files.
    job.firstFiles = {Pdf("a.pdf", 2), Pdf("b.pdf", 3)};
    job.secondFiles = {Pdf("c.pdf", 1, 1), Pdf("d.pdf", 2, 1), Pdf("e.pdf", 2, 1)};
    // ConvertProject returns false when the run goes through, and true when it was cancelled or
    // ended by an error.
    EXPECT_FALSE(ConvertProject(job, progress));
    EXPECT_FALSE(runCancelled);
    // The global pointer must be cleared by the end of the run, since the progress object it
    // pointed to belongs to the test and dies with it.
    EXPECT_EQ(currentProgress, nullptr);
    EXPECT_TRUE(progress.wasCurrent);
    // The leading number counts the documents already finished, so it is one less than the file
    // shown. Counting goes on across the lists: c.pdf, the first of the second list, is file 3 of
    // 5.
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"Begin Converting pdf to tiff 5", "0 File 1 of 5",
                                        "1 File 2 of 5", "2 File 3 of 5", "3 File 4 of 5",
                                        "4 File 5 of 5", "End"}));

    // A name holds the document's place in its own list, from 0, and the page number, from 1. The
    // second list starts again at 0, and only the folder keeps the two sets apart.
    EXPECT_EQ(PageImages("1"),
              (std::vector<wxString>{"0__Page_1.tif", "0__Page_2.tif", "1__Page_1.tif",
                                     "1__Page_2.tif", "1__Page_3.tif"}));
    EXPECT_EQ(PageImages("2"),
              (std::vector<wxString>{"0__Page_1.tif", "1__Page_1.tif", "1__Page_2.tif",
                                     "2__Page_1.tif", "2__Page_2.tif"}));
    EXPECT_TRUE(ListPageImagesIn(JoinPath(project, "1/temp"), ".tif").empty());

    const std::vector<wxString> lines = Lines(JoinPath(project, "PdfPaths.txt"));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], job.firstFiles[0]);
    EXPECT_EQ(lines[1], project + "/1/0__Page_1.png");
    EXPECT_EQ(lines[8], job.firstFiles[1]);
    EXPECT_EQ(lines[9], project + "/1/1__Page_3.png");
    EXPECT_EQ(lines[19], project + "/2/2__Page_2.png");
    EXPECT_TRUE(Lines(JoinPath(project, "project.txt")).empty());
    EXPECT_TRUE(Lines(JoinPath(project, "warnings.txt")).empty());

    // The page files carry their pages: page 2 of b.pdf has its bar at
    // x = 50 + 20 * 1.
    RgbImage page = LoadTiffImage(project + "/1/1__Page_2.tif");
    ASSERT_TRUE(page.IsOk());
    // The bar of page 2 starts at 70, so the samples lie on either side of its left edge: 75 is
    // dark and 65 still white. On page 3 the bar would start at 90 and leave 75 white.
    EXPECT_LT(page.GetRed(75, 120), 64);
    EXPECT_EQ(page.GetRed(65, 120), 255);
}

TEST_F(ConversionRunTest, PathsWithBracketsOrCommasGoThroughTheTemporaryCopy)
{
    job.firstFiles = {Pdf("a,b/x.pdf", 2), Pdf("plain/y.pdf", 1), Pdf("[draft]/z.pdf", 1)};
    job.secondFiles = {Pdf(wxString::FromUTF8("100% ünï/-w.pdf"), 4)};
    EXPECT_FALSE(ConvertProject(job, progress));
    const wxString copy = project + "/tmp.pdf";
    // Only the paths with a comma or a bracket are replaced by the copy, which uses the same name
    // each time. Spaces, percent signs, accented letters and a leading dash go to the bridge
    // unchanged.
    EXPECT_EQ(seen, (std::vector<wxString>{copy, job.firstFiles[1], copy, job.secondFiles[0]}));
    EXPECT_FALSE(wxFileExists(copy));
    const std::vector<wxString> lines = Lines(JoinPath(project, "PdfPaths.txt"));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], job.firstFiles[0]);
    EXPECT_EQ(lines[2], job.firstFiles[0]);
    EXPECT_EQ(lines[6], job.firstFiles[2]);
    EXPECT_EQ(PageImages("1").size(), 4u);
    EXPECT_EQ(PageImages("2").size(), 4u);
}

TEST_F(ConversionRunTest, TenthAndEleventhDocumentsSortAfterTheNinth)
{
    // Document 9 has twelve pages and the other ten have one each, 22 in all. Plain text order
    // would put 10__ before 1__ and Page_10 before Page_2, so both numbers in a name must be
    // compared as numbers.
    for (int i = 0; i < 11; ++i)
        job.firstFiles.push_back(Pdf(wxString::Format("doc%d.pdf", i), i == 9 ? 12 : 1));
    EXPECT_FALSE(ConvertProject(job, progress));
    const std::vector<wxString> pages = PageImages("1");
    ASSERT_EQ(pages.size(), 22u);
    EXPECT_EQ(pages[8], "8__Page_1.tif");
    EXPECT_EQ(pages[9], "9__Page_1.tif");
    EXPECT_EQ(pages[10], "9__Page_2.tif");
    EXPECT_EQ(pages[18], "9__Page_10.tif");
    EXPECT_EQ(pages[20], "9__Page_12.tif");
    EXPECT_EQ(pages[21], "10__Page_1.tif");
    // Event 0 is the Begin line, so event 11 belongs to the eleventh file.
    EXPECT_EQ(progress.events[11], "10 File 11 of 11");
}

TEST_F(ConversionRunTest, CancelBetweenDocumentsKeepsWhatWasDone)
{
    job.firstFiles = {Pdf("a.pdf", 2), Pdf("b.pdf", 3)};
    job.secondFiles = {Pdf("c.pdf", 1), Pdf("d.pdf", 1), Pdf("e.pdf", 1)};
    progress.cancelAtValue = 2;  // Cancel pressed while "File 3 of 5" shows
    EXPECT_TRUE(ConvertProject(job, progress));
    EXPECT_TRUE(runCancelled);
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"Begin Converting pdf to tiff 5", "0 File 1 of 5",
                                        "1 File 2 of 5", "2 File 3 of 5", "End"}));
    // Both documents of the first list were finished before the cancel, so their 2 + 3 pages stay,
    // with two lines for each in PdfPaths.txt.
    EXPECT_EQ(PageImages("1").size(), 5u);
    EXPECT_TRUE(PageImages("2").empty());
    EXPECT_EQ(Lines(JoinPath(project, "PdfPaths.txt")).size(), 10u);

    // Cancel at the second of five: the second list is not touched.
    ResetGlobals();
    // A fresh project is needed because the first one already holds images, which would be listed
    // along with those of this run.
    TempDir other;
    ConversionJob second = job;
    second.projectDir = other / "P.cmp";
    MakeProjectFolders(other.Path(), second.projectDir);
    RecordingProgress cancelling;
    cancelling.cancelAtValue = 1;
    EXPECT_TRUE(ConvertProject(second, cancelling));
    EXPECT_EQ(Names(ListPageImagesIn(second.projectDir + "/1", ".tif")),
              (std::vector<wxString>{"0__Page_1.tif", "0__Page_2.tif"}));
    EXPECT_TRUE(ListPageImagesIn(second.projectDir + "/2", ".tif").empty());
}

TEST_F(ConversionRunTest, CancelDuringALongDocumentEndsTheRun)
{
    job.firstFiles = {Pdf("long.pdf", 8), Pdf("next.pdf", 1)};
    // The cancel comes at a keep-alive while long.pdf is still being converted, not between two
    // documents.
    progress.cancelAfterKeepAlives = 1;
    EXPECT_TRUE(ConvertProject(job, progress));
    EXPECT_TRUE(runCancelled);
    // Unlike a cancel between documents, this one leaves no images: pages of an unfinished
    // document do not reach the set folder.
    EXPECT_TRUE(PageImages("1").empty());
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(progress.events.back(), "End");
}

TEST_F(ConversionRunTest, ADocumentThatFailsEndsTheRunWithItsReason)
{
    // Equal page totals on both sides would hide lost pages: the run must
    // end, naming the file and the bridge's reason, instead of going on.
    const wxString broken = tmp / "broken.pdf";
    WriteBytes(broken, "not a pdf");
    job.firstFiles = {Pdf("a.pdf", 1), broken, Pdf("c.pdf", 2)};
    job.secondFiles = {Pdf("d.pdf", 4)};
    std::vector<wxString> shown;
    job.showError = [&shown](const wxString& text) { shown.push_back(text); };
    // A failure ends the run just as a cancel does, with true returned and runCancelled set. Only
    // the message shown tells the two apart.
    EXPECT_TRUE(ConvertProject(job, progress));
    EXPECT_TRUE(runCancelled);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].StartsWith("Error reading file - " + broken + "\n")) << shown[0];
    EXPECT_NE(shown[0].find("Cannot read the PDF document"), wxString::npos) << shown[0];
    // Nothing of the documents after it was converted.
    EXPECT_EQ(PageImages("1"), (std::vector<wxString>{"0__Page_1.tif"}));
    EXPECT_TRUE(PageImages("2").empty());
}

TEST_F(ConversionRunTest, AWriteFailureIsShownOnceAndNeverThroughTheErrorLog)
{
    // The page images cannot be written (a file stands where the work
    // folder should be): the run's own message is the only one.
    wxRmdir(JoinPath(project, "1/temp"));
    WriteBytes(JoinPath(project, "1/temp"), "in the way");
    job.firstFiles = {Pdf("a.pdf", 2)};
    std::vector<wxString> shown;
    job.showError = [&shown](const wxString& text) { shown.push_back(text); };
    // Must exist before the run starts, or errors logged during it would be missed.
    LogCapture log;
    EXPECT_TRUE(ConvertProject(job, progress));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].StartsWith("Error reading file - " + job.firstFiles[0] + "\n"))
        << shown[0];
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(ConversionRunTest, ARenderingFailureOnAFullDiskSaysSo)
{
    // Reports the same low figure for whatever path is asked. gone.pdf is never written, so its
    // conversion fails, and the message must then blame the disk instead of the file.
    AppServices().freeDiskSpace = [](const wxString&) { return 9'999'999LL; };
    job.firstFiles = {tmp / "gone.pdf"};
    std::vector<wxString> shown;
    job.showError = [&shown](const wxString& text) { shown.push_back(text); };
    EXPECT_TRUE(ConvertProject(job, progress));
    // Put back before the last expectation, so that the replaced service cannot affect later
    // tests.
    ResetServices();
    EXPECT_EQ(shown, std::vector<wxString>{"Disk is almost full! Cancelling."});
}

TEST_F(ConversionRunTest, EmptyListsStillOpenTheWindowAndMakeTheFiles)
{
    // Read back as raw bytes below, so even a changed line ending would show that the run rewrote
    // an existing warnings file.
    WriteBytes(JoinPath(project, "warnings.txt"), "kept line\r\n");
    EXPECT_FALSE(ConvertProject(job, progress));
    EXPECT_EQ(progress.events, (std::vector<std::string>{"Begin Converting pdf to tiff 0", "End"}));
    EXPECT_TRUE(wxFileExists(JoinPath(project, "PdfPaths.txt")));
    EXPECT_TRUE(wxFileExists(JoinPath(project, "project.txt")));
    EXPECT_EQ(ReadBytes(JoinPath(project, "warnings.txt")), "kept line\r\n");
}

// A bridge that writes a blank image of a fixed width, or nothing at all.
class FixedImageBridge final : public IPagimo {
public:
    // A positive number is the image width, 0 makes the conversion fail without a file, and a
    // negative number reports success but leaves a file that is no readable image.
    explicit FixedImageBridge(int imageWidth) : width(imageWidth) {}
    bool ConvertToTiff(const wxString&, const wxString& tiff) override
    {
        if (width == 0)
            return false;
        if (width < 0) {
            WriteBytes(tiff, "II*\0garbage");
            return true;
        }
        RgbImage image(width, 10);
        return SavePageTiff(tiff, image);
    }
    bool OpenAtPage(const wxString&, int) override { return false; }
    int GetPageCount(const wxString&) override { return 1; }
    wxString LastError() const override { return {}; }

private:
    int width;
};

const char* const kHighMessage =
    "Acrobat pdf to tiff settings are set to high resolution. Processing will be slow!\nContinue?";
const char* const kSettingsMessage =
    "Please, adjust pdf to tiff settings in the Acrobat preferences according to the manual.";

TEST(ResolutionCheckTest, OutcomeFollowsTheImageWidth)
{
    ResetGlobals();
    TempDir tmp;
    AppSettings.baseDir = tmp.Path();
    const wxString testImage = tmp / "test.tif";
    // The content does not matter because FixedImageBridge ignores the PDF it is given. The file
    // only has to be there.
    WriteBytes(tmp / "test.pdf", "any");
    struct Case {
        int width;  // 0: writes nothing; -1: writes an unreadable file
        int outcome;
        const char* message;
    };
    // The limit lies between 20 and 21 pixels. There is no lower limit, so a width of 1 is fine
    // too. "unchanged" stands for a message the check must not touch.
    const Case cases[] = {{20, kResolutionFine, "unchanged"},
                          {21, kResolutionHigh, kHighMessage},
                          {1, kResolutionFine, "unchanged"},
                          {0, kResolutionError, kSettingsMessage},
                          {-1, kResolutionError, kSettingsMessage}};
    for (const Case& c : cases) {
        // A passing image from an earlier check is there: it must not count.
        (void)SavePageTiff(testImage, RgbImage(20, 10));
        ResolutionCheckInputs inputs;
        inputs.testPdf = tmp / "test.pdf";
        inputs.makeBridge = [&] { return new FixedImageBridge(c.width); };
        wxString message = "unchanged";
        EXPECT_EQ(CheckConversionResolution(message, inputs), c.outcome) << c.width;
        EXPECT_EQ(message, wxString::FromUTF8(c.message)) << c.width;
    }
}

TEST(ResolutionCheckTest, MissingTestDocumentAsksForReinstall)
{
    ResetGlobals();
    TempDir tmp;
    AppSettings.baseDir = tmp.Path();
    ResolutionCheckInputs inputs;
    inputs.testPdf = tmp / "nowhere/test.pdf";
    wxString message;
    EXPECT_EQ(CheckConversionResolution(message, inputs), kResolutionError);
    EXPECT_EQ(message, "Please, reinstall Sidora!");
    wxArrayString left;
    // The search includes subfolders, so the check must not leave a file anywhere under the base
    // folder when it gives up early.
    wxDir::GetAllFiles(tmp.Path(), &left);
    EXPECT_TRUE(left.empty());
}

// The shipped test document through the real bridge: 20 pixels wide at the
// recommended 72 dpi, wider at every higher resolution.
TEST(ResolutionCheckTest, ShippedTestDocumentAtEachResolution)
{
    ResetGlobals();
    TempDir tmp;
    AppSettings.baseDir = tmp / "projects";
    ASSERT_FALSE(FindDataFile("test.pdf").empty()) << "test.pdf is not installed next to the tests";
    // 73 is the closest case above the limit: 20.4 * 73 / 72 is about 20.7, which must come out as
    // 21 pixels, while 20.4 at 72 dpi comes out as 20.
    for (int dpi : {72, 73, 96, 150, 300, 600}) {
        RendererSettings settings;
        settings.resolution = dpi;
        SetRendererSettingsOverride(&settings);
        wxString message;
        int width = 0;
        // testPdf and makeBridge are left at their defaults, which is what brings in the shipped
        // document and the real bridge.
        ResolutionCheckInputs inputs;
        inputs.testImageWidth = &width;
        const int outcome = CheckConversionResolution(message, inputs);
        // Taken back before settings goes out of scope at the end of the round, and before the
        // expectations.
        SetRendererSettingsOverride(nullptr);
        EXPECT_EQ(outcome, dpi == 72 ? kResolutionFine : kResolutionHigh) << dpi;
        EXPECT_EQ(width, PagePixels(20.4, 20.4, dpi).width) << dpi;
        if (dpi == 72)
            EXPECT_EQ(width, 20);
        else
            EXPECT_GE(width, 21);
    }
    // Each check removes its own image and no other.
    wxArrayString left;
    wxDir::GetAllFiles(AppSettings.baseDir, &left);
    EXPECT_TRUE(left.empty());
}

}  // namespace
