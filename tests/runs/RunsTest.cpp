// The run layer: a new project from real PDFs, made, cancelled or failed,
// as every front end starts it.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "conversion/Pagimo.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "projects/PageWords.h"
#include "runs/ChangeWordsStep.h"
#include "runs/Runs.h"
#include "settings/AppState.h"
#include "support/PdfFixtures.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"

namespace {

class NewProjectRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        AppSettings.baseDir = base.Path();
        request.name = "Real";
        services.showError = [this](const wxString& text) { shown.push_back(text); };
    }
    void TearDown() override { ResetGlobals(); }

    NewProjectOutcome Run() { return NewProjectRun(request, progress, services); }
    std::vector<wxString> Lines(const wxString& path) const
    {
        TextFile file;
        (void)file.Load(path);
        return file.Lines();
    }

    TempDir base;
    NewProjectRequest request;
    RunServices services;
    ProgressRecorder progress;
    std::vector<wxString> shown;
};

}  // namespace

TEST_F(NewProjectRunTest, ANewProjectFromTwoRealPdfsHeadless)
{
    // Two documents of 3 pages that differ on every page (the bar moves),
    // and a third pair that is the same document twice.
    const wxString firstPdf = base / "first.pdf", secondPdf = base / "second.pdf";
    ASSERT_TRUE(WriteSimplePdf(firstPdf, 3, 0));
    ASSERT_TRUE(WriteSimplePdf(secondPdf, 3, 1));
    request.firstFiles = {firstPdf, firstPdf};
    request.secondFiles = {secondPdf, firstPdf};
    request.reduceErrors = true;
    const NewProjectOutcome made = Run();
    ASSERT_TRUE(made.IsDone()) << made.message;
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(made.firstPageImages.size(), 6u);
    ASSERT_EQ(made.secondPageImages.size(), 6u);
    const wxString projectDir = made.folder;
    EXPECT_EQ(projectDir, base / "Real.cmp");
    EXPECT_FALSE(IsProjectIncomplete(projectDir));
    EXPECT_EQ(ReadBytes(base / "projects.txt"), (projectDir + "\r\n").utf8_string());

    const std::vector<wxString> lines = Lines(projectDir + "/project.txt");
    ASSERT_EQ(lines.size(), 18u);
    for (size_t page = 0; page < 6; ++page) {
        const wxString diffName = lines[3 * page].AfterLast('/');
        SCOPED_TRACE(diffName.utf8_string());
        for (size_t k = 0; k < 3; ++k)
            EXPECT_TRUE(wxFileExists(lines[3 * page + k])) << lines[3 * page + k];
        const int doc = int(page / 3), pageNo = int(page % 3) + 1;
        const wxString stem = wxString::Format("%d__Page_%d", doc, pageNo);
        EXPECT_EQ(lines[3 * page + 1], projectDir + "/1/" + stem + ".png");
        EXPECT_EQ(lines[3 * page + 2], projectDir + "/2/" + stem + ".png");
        EXPECT_TRUE(diffName.EndsWith("-DIFF " + stem + "---" + stem + ".png"));
        // The moved bar shows; the same document twice does not.
        EXPECT_EQ(diffName.StartsWith("00.00-DIFF"), doc == 1);
    }
    EXPECT_TRUE(Lines(projectDir + "/warnings.txt").empty());
}

TEST_F(NewProjectRunTest, CancelAndFailureDiscardTheProjectAndSayWhichItWas)
{
    ASSERT_TRUE(WriteSimplePdf(base / "a.pdf", 2));
    request.firstFiles = {base / "a.pdf"};
    request.secondFiles = {base / "a.pdf"};

    // Cancelled at the second document: no message, nothing left.
    progress.cancelAtValue = 1;
    NewProjectOutcome made = Run();
    EXPECT_EQ(made.kind, RunOutcome::Kind::Cancelled);
    EXPECT_TRUE(made.message.empty());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(runCancelled);
    EXPECT_FALSE(wxDirExists(made.folder));
    EXPECT_EQ(ReadBytes(base / "projects.txt"), "");

    // A document that cannot be converted: failed, with the message shown
    // once, and again nothing left.
    progress = ProgressRecorder();
    WriteBytes(base / "broken.pdf", "not a pdf");
    request.secondFiles = {base / "broken.pdf"};
    made = Run();
    EXPECT_EQ(made.kind, RunOutcome::Kind::Failed);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(made.message, shown[0]);
    EXPECT_TRUE(made.message.StartsWith("Error reading file - " + base / "broken.pdf"));
    EXPECT_FALSE(wxDirExists(made.folder));
    EXPECT_EQ(ReadBytes(base / "projects.txt"), "");

    // Then a run that succeeds takes the name again.
    progress = ProgressRecorder();
    request.secondFiles = {base / "a.pdf"};
    made = Run();
    EXPECT_TRUE(made.IsDone());
    EXPECT_EQ(made.name, "Real");
}

// A project that cannot be listed on a full disk says that the disk is full
// (and how much is free), not only that the list was not written; nothing
// of it is left behind.
TEST_F(NewProjectRunTest, AFullDiskIsNamedWhenTheProjectCannotBeListed)
{
    const wxString pdf = base / "a.pdf";
    ASSERT_TRUE(WriteSimplePdf(pdf, 1, 0));
    request.firstFiles = {pdf};
    request.secondFiles = {pdf};
    request.requireListing = true;
    // The list cannot be locked (a FIFO where the lock file belongs) and
    // the disk has almost nothing free.
    ASSERT_EQ(::mkfifo((base / "projects.lock").fn_str(), 0644), 0);
    services.comparison.freeDiskSpace = [](const wxString&) { return 4096LL; };
    const NewProjectOutcome made = Run();
    EXPECT_FALSE(made.IsDone());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Contains("Disk is almost full")) << shown[0];
    EXPECT_TRUE(shown[0].Contains("4096 bytes free")) << shown[0];
    EXPECT_FALSE(wxDirExists(base / "Real.cmp"));
    // With room on the disk, the lock itself is what is named.
    services.comparison.freeDiskSpace = [](const wxString&) { return 1LL << 40; };
    shown.clear();
    EXPECT_FALSE(Run().IsDone());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Contains("projects.lock")) << shown[0];
}

// The words are read after the project is complete: Cancel while they are
// read keeps the project, whose words then read as not recorded.
TEST_F(NewProjectRunTest, CancelWhileReadingWordsKeepsTheProject)
{
    class CancelReadingText final : public ProgressReporter {
    public:
        void Begin(const wxString& title, int) override { reading = title == kReadingTextTitle; }
        bool Update(int, const wxString&) override { return !(asked = asked || reading); }
        bool Pulse(const wxString&) override { return true; }
        bool KeepAlive() override { return true; }
        void End() override {}
        bool reading = false, asked = false;
    } cancelling;
    const wxString firstPdf = base / "first.pdf", secondPdf = base / "second.pdf";
    ASSERT_TRUE(WriteSimplePdf(firstPdf, 3, 0));
    ASSERT_TRUE(WriteSimplePdf(secondPdf, 3, 1));
    request.firstFiles = {firstPdf};
    request.secondFiles = {secondPdf};
    const NewProjectOutcome made = NewProjectRun(request, cancelling, services);
    ASSERT_TRUE(made.IsDone()) << made.message;
    EXPECT_TRUE(cancelling.asked);
    EXPECT_TRUE(wxDirExists(made.folder));
    EXPECT_FALSE(IsProjectIncomplete(made.folder));
    EXPECT_TRUE(ReadPageWordsFile(made.folder).empty());

    // Without Cancel all six page images of the changed pages are read.
    RecompareJob job;
    job.projectDir = made.folder;
    job.threshold = 45;
    ASSERT_TRUE(RecompareRun(job, progress, services).IsDone());
    EXPECT_EQ(ReadPageWordsFile(made.folder).size(), 6u);
    EXPECT_NE(std::find(progress.events.begin(), progress.events.end(),
                        std::string("Begin ") + kReadingTextTitle + " 6"),
              progress.events.end());
}

namespace {

// Every file of a project folder by its path inside it, text files with the
// folder's own path taken out, so that two projects made from the same
// documents compare whole.
std::map<std::string, std::string> FolderContents(const wxString& folder)
{
    std::map<std::string, std::string> files;
    const std::string root = folder.utf8_string();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().string().substr(root.size());
        std::string bytes = ReadBytes(wxString::FromUTF8(entry.path().string()));
        if (name.ends_with(".txt"))
            for (size_t at; (at = bytes.find(root)) != std::string::npos;)
                bytes.replace(at, root.size(), "<project>");
        files[name] = std::move(bytes);
    }
    return files;
}

// Pages of several sizes with text-like rows; `variant` changes the rows of
// the third page and the size of the fourth.
std::vector<PdfPage> MixedPages(int variant)
{
    auto text = [](unsigned seed, double w, double h) {
        return [=](cairo_t* cr) { DrawTextLikeContent(cr, w, h, seed); };
    };
    return {
        {612, 792, text(1, 612, 792)},
        {842, 595, text(2, 842, 595)},
        {200, 300, text(variant ? 9 : 3, 200, 300)},
        {variant ? 300.0 : 250.0, 260, text(4, 250, 260)},
        {612, 792, text(5, 612, 792)},
    };
}

}  // namespace

// The one pass (each pair rendered and compared from memory, proved pairs
// not compared, buffers kept from page to page of other sizes) writes the
// very files of the step-by-step run (all pages rendered, then compared
// from their files): page images, difference images, lists, regions and
// warnings, for pairs proved the same, pairs that differ, pages of another
// size in the pair, a threshold below 0 and masks.
TEST_F(NewProjectRunTest, TheOnePassWritesTheFilesOfTheStepByStepRun)
{
    ASSERT_TRUE(WritePdf(base / "a.pdf", MixedPages(0)));
    ASSERT_TRUE(WritePdf(base / "b.pdf", MixedPages(1)));
    ASSERT_TRUE(wxCopyFile(base / "a.pdf", base / "copy.pdf"));
    struct Case {
        const char* second;
        int threshold;
        bool reduce;
        bool masked;
    };
    const Case cases[] = {
        {"copy.pdf", 45, true, false},
        {"copy.pdf", -1, false, true},
        {"b.pdf", 45, true, true},
        {"b.pdf", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second << " threshold " << c.threshold);
        request.firstFiles = {base / "a.pdf"};
        request.secondFiles = {base / c.second};
        request.threshold = c.threshold;
        request.reduceErrors = c.reduce;
        request.masks.clear();
        if (c.masked)
            request.masks = {{kEveryPage, 0, 0, 100, 40}, {2, 10, 10, 400, 300}};
        services.makeBridge = nullptr;
        request.name = "Pass";
        const NewProjectOutcome pass = Run();
        // A bridge of the caller's own makes the run go step by step.
        services.makeBridge = [] { return IPagimo::CreateInstance(); };
        request.name = "Steps";
        const NewProjectOutcome steps = Run();
        ASSERT_TRUE(pass.IsDone()) << pass.message;
        ASSERT_TRUE(steps.IsDone()) << steps.message;
        EXPECT_EQ(pass.reusedPages, steps.reusedPages);
        if (c.second == std::string("copy.pdf")) {
            EXPECT_EQ(pass.reusedPages, 5);
        }
        const auto passFiles = FolderContents(pass.folder);
        const auto stepFiles = FolderContents(steps.folder);
        std::vector<std::string> names, stepNames;
        for (const auto& [name, bytes] : passFiles)
            names.push_back(name);
        for (const auto& [name, bytes] : stepFiles)
            stepNames.push_back(name);
        EXPECT_EQ(names, stepNames);
        for (const auto& [name, bytes] : passFiles) {
            const auto other = stepFiles.find(name);
            if (other != stepFiles.end()) {
                EXPECT_TRUE(bytes == other->second) << name << " differs";
            }
        }
        EXPECT_TRUE(shown.empty());
        DiscardProject(AppSettings.baseDir, pass.folder);
        DiscardProject(AppSettings.baseDir, steps.folder);
    }
}

// Cancel while pairs are being rendered and compared, at a page or while
// the display is only kept alive: the run says it was cancelled, its
// threads are done, and nothing of the project is left; the next run works.
TEST_F(NewProjectRunTest, CancelDuringTheOnePassLeavesNothing)
{
    ASSERT_TRUE(WriteSimplePdf(base / "a.pdf", 8, 0));
    ASSERT_TRUE(WriteSimplePdf(base / "b.pdf", 8, 1));
    request.firstFiles = {base / "a.pdf"};
    request.secondFiles = {base / "b.pdf"};
    for (const bool atAPage : {true, false}) {
        progress = ProgressRecorder();
        if (atAPage)
            progress.cancelAtValue = 3;  // "File 4 of 8" of the pairs
        else
            progress.cancelAfterKeepAlives = 2;
        const NewProjectOutcome made = Run();
        EXPECT_EQ(made.kind, RunOutcome::Kind::Cancelled);
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(runCancelled);
        EXPECT_FALSE(wxDirExists(made.folder));
        EXPECT_EQ(ReadBytes(base / "projects.txt"), "");
        EXPECT_EQ(progress.begins, progress.ends);
    }
    progress = ProgressRecorder();
    const NewProjectOutcome made = Run();
    ASSERT_TRUE(made.IsDone()) << made.message;
    EXPECT_EQ(Lines(made.folder + "/project.txt").size(), 24u);
}
