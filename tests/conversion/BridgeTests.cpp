// The poppler bridge on real PDFs drawn by the tests: page images, page
// counts, bad documents, awkward paths, and the viewer command.
#include <cairo.h>
#include <memory>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include "engine/PageImageFiles.h"
#include <wx/utils.h>

#include "HandPdf.h"
#include "conversion/PageRaster.h"
#include "conversion/Pagimo.h"
#include "conversion/ViewerLauncher.h"
#include "settings/RendererSettings.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

// Sets the rendering resolution for one test.
class ScopedResolution {
public:
    // Puts the settings in force for as long as the object lives, so it must be created before the
    // bridge call that should see them.
    explicit ScopedResolution(int dpi, const wxString& viewer = {})
    {
        RendererSettings s;
        s.resolution = dpi;
        s.pdfViewer = viewer;
        SetRendererSettingsOverride(&s);
    }
    // Passes null and not an earlier override, because the constructor keeps none. Two of these in
    // nested scopes would not bring the outer one back.
    ~ScopedResolution() { SetRendererSettingsOverride(nullptr); }
};

// Returns bare names without the folder; `ext` includes its dot. Hidden files are listed too, so a
// leftover with a leading dot counts as an image in the tests that expect none.
std::vector<wxString> FilesWithExt(const wxString& folder, const wxString& ext)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, "*" + ext, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        names.push_back(name);
    // The directory gives no fixed order. Sorting compares characters, so it matches page order
    // only while page numbers have equal width: "temp_10" would come before "temp_2".
    std::sort(names.begin(), names.end());
    return names;
}

// What poppler renders for page `index` of `pdf` at `dpi`, as an image.
RgbImage Reference(const wxString& pdf, int index, int dpi)
{
    OpenedDocument opened = OpenPdf(pdf);
    EXPECT_TRUE(opened.document) << opened.error;
    // EXPECT_TRUE records a failure but does not leave the function, so this test keeps a null
    // document from being used. The empty image returned then fails in SamePixels.
    if (!opened.document)
        return {};
    // create_page hands over ownership, so the page is held in a unique_ptr, declared after
    // `opened` and thus destroyed before the document.
    std::unique_ptr<poppler::page> page(opened.document->create_page(index));
    RgbImage image;
    wxString error;
    // The rows may have padding at their end (stride larger than width * 3) while the image has
    // none, so they are copied line by line and not as one block.
    EXPECT_TRUE(RenderPageRgb(*page, dpi, error, [&](const RgbRows& rows) {
        image.Create(rows.width, rows.height, false);
        for (int y = 0; y < rows.height; ++y)
            memcpy(image.GetData() + static_cast<size_t>(y) * rows.width * 3,
                   rows.data + static_cast<size_t>(y) * rows.stride,
                   static_cast<size_t>(rows.width) * 3);
        return true;
    })) << error;
    return image;
}

bool SamePixels(const RgbImage& a, const RgbImage& b)
{
    // The order matters: memcmp runs only once both images are valid and equal in size, so it
    // stays inside both buffers. Two images that failed to load count as different, which keeps a
    // double failure from passing.
    return a.IsOk() && b.IsOk() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           memcmp(a.GetData(), b.GetData(),
                  static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

bool IsDark(const RgbImage& image, int x, int y)
{
    // Leaves some room for smoothing and colour rounding, while IsWhite demands exactly 255. A
    // middle gray is neither, so a false result from one does not imply the other.
    return image.GetRed(x, y) < 64 && image.GetGreen(x, y) < 64 && image.GetBlue(x, y) < 64;
}
bool IsWhite(const RgbImage& image, int x, int y)
{
    return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
}

// Pages of mixed sizes: Letter portrait with text-like content, A4
// landscape, a small page with an embedded photo-like image.
std::vector<PdfPage> MixedPages()
{
    std::vector<PdfPage> pages;
    // Keeps the default page size, which ConvertsEveryPageAtTheResolutionInPageOrder expects to be
    // 612 x 792 points.
    PdfPage letter;
    letter.draw = [](cairo_t* cr) { DrawTextLikeContent(cr, 612, 792, 1); };
    pages.push_back(letter);
    PdfPage landscape{842, 595, [](cairo_t* cr) {
                          cairo_set_source_rgb(cr, 0, 0, 0);
                          cairo_rectangle(cr, 0, 0, 421, 595);  // left half black
                          cairo_fill(cr);
                      }};
    pages.push_back(landscape);
    PdfPage picture{200, 150, [](cairo_t* cr) {
                        cairo_surface_t* img =
                            cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 48);
                        unsigned char* data = cairo_image_surface_get_data(img);
                        const int stride = cairo_image_surface_get_stride(img);
                        for (int y = 0; y < 48; ++y)
                            for (int x = 0; x < 64; ++x) {
                                // The stride is in bytes, so the row offset is added before the
                                // cast to 32-bit pixels. RGB24 keeps red in bits 16 to 23, green
                                // in 8 to 15 and blue in 0 to 7. The largest values, 63 * 4 = 252
                                // and 47 * 5 = 235, fit without spilling into the next channel.
                                auto* px = reinterpret_cast<uint32_t*>(data + y * stride) + x;
                                *px = (static_cast<uint32_t>(x * 4) << 16) |
                                      (static_cast<uint32_t>(y * 5) << 8) | 0x80u;
                            }
                        // Cairo has to be told that the pixels were changed behind its back before
                        // the surface is used as a source.
                        cairo_surface_mark_dirty(img);
                        // Both factors are 3.125, so the picture fills the page without
                        // distortion.
                        cairo_scale(cr, 200.0 / 64, 150.0 / 48);
                        cairo_set_source_surface(cr, img, 0, 0);
                        cairo_paint(cr);
                        // Drops this function's reference; the context holds its own for as long
                        // as the surface is its source.
                        cairo_surface_destroy(img);
                    }};
    pages.push_back(picture);
    return pages;
}

class BridgeTest : public testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    // Runs even when an ASSERT ends the test early, so no override leaks into the next test.
    void TearDown() override { SetRendererSettingsOverride(nullptr); }
    TempDir tmp;
};

TEST_F(BridgeTest, RendererIsUsable)
{
    EXPECT_EQ(PopplerRendererStatus(), RendererStatus::Usable);
}

TEST_F(BridgeTest, ConvertsEveryPageAtTheResolutionInPageOrder)
{
    const wxString pdf = tmp / "mixed.pdf";
    ASSERT_TRUE(WritePdf(pdf, MixedPages()));
    for (int dpi : {72, 150}) {
        ScopedResolution resolution(dpi);
        // Each resolution gets its own folder, so the listing below cannot pick up pages of the
        // other pass. The folders are not made here: the conversion has to create them.
        const wxString folder = tmp / wxString::Format("out%d", dpi);
        PagimoPtr bridge = MakePagimo();
        EXPECT_EQ(CountPages(*bridge, pdf), 3);
        ASSERT_TRUE(bridge->ConvertToTiff(pdf, folder + "/temp/temp.tif")) << bridge->LastError();

        const std::vector<wxString> files = FilesWithExt(folder + "/temp", ".tif");
        ASSERT_EQ(files, (std::vector<wxString>{"temp_1.tif", "temp_2.tif", "temp_3.tif"}));
        const PagePixelSize expected[] = {PagePixels(612, 792, dpi), PagePixels(842, 595, dpi),
                                          PagePixels(200, 150, dpi)};
        for (int i = 0; i < 3; ++i) {
            RgbImage page = LoadTiffImage(folder + "/temp/" + files[i]);
            ASSERT_TRUE(page.IsOk());
            EXPECT_EQ(page.GetWidth(), expected[i].width) << files[i];
            EXPECT_EQ(page.GetHeight(), expected[i].height) << files[i];
            // The reference comes from the same RenderPageRgb, so this proves that each file holds
            // the right page without loss, not that the drawing is right. The colour checks below
            // cover the content.
            EXPECT_TRUE(SamePixels(page, Reference(pdf, i, dpi))) << files[i] << " at " << dpi;
        }
        RgbImage landscape = LoadTiffImage(folder + "/temp/temp_2.tif");
        // At 72 dpi the page is 842 wide and black up to column 421: column 210 must be dark and
        // column 631 white.
        EXPECT_TRUE(IsDark(landscape, expected[1].width / 4, expected[1].height / 2));
        EXPECT_TRUE(IsWhite(landscape, expected[1].width * 3 / 4, expected[1].height / 2));
        RgbImage picture = LoadTiffImage(folder + "/temp/temp_3.tif");
        // The photo spans the page: colour, neither white nor black.
        const int cx = expected[2].width * 3 / 4, cy = expected[2].height / 2;
        // At 72 dpi cx is 150, which is column 150 / 3.125 = 48 of the drawn image, with red 48 *
        // 4 = 192. Blue is 0x80 throughout; the tolerance allows for smoothing.
        EXPECT_GT(picture.GetRed(cx, cy), 100);
        EXPECT_LT(picture.GetRed(cx, cy), 255);
        EXPECT_NEAR(picture.GetBlue(cx, cy), 0x80, 8);
    }
    // The sizes expected above come from PagePixels itself, so it is pinned to fixed numbers here:
    // 792 points at 150 dpi are 792 * 150 / 72 = 1650 pixels.
    EXPECT_EQ(PagePixels(612, 792, 72).width, 612);
    EXPECT_EQ(PagePixels(612, 792, 150).height, 1650);
}

TEST_F(BridgeTest, OneAndTwoRenderingThreadsWriteTheSameFiles)
{
    const wxString pdf = tmp / "mixed.pdf";
    std::vector<PdfPage> pages = MixedPages();
    for (PdfPage page : MixedPages())
        pages.push_back(page);  // six pages
    ASSERT_TRUE(WritePdf(pdf, pages));
    for (int threads : {1, 2}) {
        PagimoPtr bridge = MakePagimo();
        bridge->SetRenderingThreads(threads);
        EXPECT_TRUE(bridge->ConvertToTiff(pdf, tmp / wxString::Format("t%d/p.tif", threads)));
    }
    const std::vector<wxString> one = FilesWithExt(tmp / "t1", ".tif");
    ASSERT_EQ(one.size(), 6u);
    // Equal name lists come first, so that the loop below compares files that exist on both sides.
    EXPECT_EQ(FilesWithExt(tmp / "t2", ".tif"), one);
    for (const wxString& name : one)
        EXPECT_EQ(ReadBytes(tmp / "t1/" + name), ReadBytes(tmp / "t2/" + name)) << name;
}

TEST_F(BridgeTest, ManyPagesSortInPageOrderAndAreEachTheirOwnPage)
{
    const wxString pdf = tmp / "twelve.pdf";
    ASSERT_TRUE(WriteSimplePdf(pdf, 12));
    PagimoPtr bridge = MakePagimo();
    ASSERT_TRUE(bridge->ConvertToTiff(pdf, tmp / "out/temp.tif"));
    const std::vector<wxString> files = FilesWithExt(tmp / "out", ".tif");
    ASSERT_EQ(files.size(), 12u);
    // With twelve pages the number is padded to two digits, unlike temp_1.tif for three pages.
    // That is what makes sorted names follow page order.
    EXPECT_EQ(files.front(), "temp_01.tif");
    EXPECT_EQ(files.back(), "temp_12.tif");
    // Page i has its bar at x = 50 + 20 i: the first dark column tells the page.
    for (int i = 0; i < 12; ++i) {
        RgbImage page = LoadTiffImage(tmp / "out/" + files[i]);
        ASSERT_TRUE(page.IsOk());
        int firstDark = -1;
        // Stops at the first dark pixel of row 120; -1 remains if there is none, which matches no
        // expected column.
        for (int x = 0; x < page.GetWidth() && firstDark < 0; ++x)
            if (IsDark(page, x, 120))
                firstDark = x;
        // Points equal pixels only at 72 dpi, so this relies on the settings left by ResetGlobals.
        // Page 0 gives column 50 and page 11 gives column 270.
        EXPECT_EQ(firstDark, 50 + 20 * i) << files[i];
    }
}

TEST_F(BridgeTest, OnePageGoesExactlyToTheTargetAndStalePagesGo)
{
    const wxString three = tmp / "three.pdf", one = tmp / "one.pdf";
    ASSERT_TRUE(WriteSimplePdf(three, 3));
    ASSERT_TRUE(WriteSimplePdf(one, 1));
    ASSERT_TRUE(MakeFolders(tmp / "out"));
    WriteBytes(tmp / "out/other.tif", "not ours");  // someone else's file stays
    PagimoPtr bridge = MakePagimo();
    ASSERT_TRUE(bridge->ConvertToTiff(three, tmp / "out/test.tif"));
    EXPECT_EQ(FilesWithExt(tmp / "out", ".tif"),
              (std::vector<wxString>{"other.tif", "test_1.tif", "test_2.tif", "test_3.tif"}));
    ASSERT_TRUE(bridge->ConvertToTiff(one, tmp / "out/test.tif"));
    // A single page gets the target name without a number, and the three numbered pages of the
    // earlier run must be gone. Otherwise a reader of the folder would mix two documents.
    EXPECT_EQ(FilesWithExt(tmp / "out", ".tif"), (std::vector<wxString>{"other.tif", "test.tif"}));
    RgbImage page = LoadTiffImage(tmp / "out/test.tif");
    EXPECT_EQ(page.GetWidth(), 612);
    EXPECT_EQ(page.GetHeight(), 792);
}

TEST_F(BridgeTest, HonoursRotationAndCropBox)
{
    // A 200 x 100 page whose left quarter is black, rotated by 90 degrees
    // clockwise: 100 wide, 200 high, with the black part on top.
    const wxString rotated = tmp / "rotated.pdf";
    WriteBytes(rotated,
               OnePagePdf("/MediaBox [0 0 200 100] /Rotate 90", "0 0 0 rg 0 0 50 100 re f"));
    // A 300 x 300 page cropped to 100 x 150 from (100, 100), black in the
    // left half of the crop box.
    const wxString cropped = tmp / "cropped.pdf";
    WriteBytes(cropped, OnePagePdf("/MediaBox [0 0 300 300] /CropBox [100 100 200 250]",
                                   "0 0 0 rg 100 100 50 150 re f"));
    PagimoPtr bridge = MakePagimo();
    ASSERT_TRUE(bridge->ConvertToTiff(rotated, tmp / "r.tif")) << bridge->LastError();
    ASSERT_TRUE(bridge->ConvertToTiff(cropped, tmp / "c.tif")) << bridge->LastError();

    RgbImage r = LoadTiffImage(tmp / "r.tif");
    ASSERT_EQ(r.GetSize(), IntSize(100, 200));
    // The black quarter is 50 of 200 points, so after the turn it covers rows 0 to 49: row 20 is
    // inside it and row 150 is outside.
    EXPECT_TRUE(IsDark(r, 50, 20));
    EXPECT_TRUE(IsWhite(r, 50, 150));
    RgbImage c = LoadTiffImage(tmp / "c.tif");
    ASSERT_EQ(c.GetSize(), IntSize(100, 150));
    // Black runs from x = 100 to 150 on the page. The crop box starts at 100, so that becomes
    // columns 0 to 49 of the image.
    EXPECT_TRUE(IsDark(c, 20, 75));
    EXPECT_TRUE(IsWhite(c, 80, 75));
}

TEST_F(BridgeTest, BadDocumentsCountNoPagesAndLeaveNoImages)
{
    const wxString good = tmp / "good.pdf";
    ASSERT_TRUE(WriteSimplePdf(good, 4));
    // Half of these bytes make the truncated case, which loses the end of the file, where a PDF
    // keeps its trailer.
    const std::string goodBytes = ReadBytes(good);

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"zero.pdf", ""},
        {"text.pdf", "This is a plain text file, renamed.\n"},
        {"truncated.pdf", goodBytes.substr(0, goodBytes.size() / 2)},
        {"password.pdf", UserPasswordPdf()},
    };
    for (const Case& c : cases)
        WriteBytes(tmp / c.name, c.bytes);
    // 200 x 200 inches: over 200 megapixels at 72 dpi.
    ASSERT_TRUE(WritePdf(tmp / "huge.pdf", {PdfPage{14400, 14400, {}}}));
    std::vector<wxString> names = {"missing.pdf", "huge.pdf"};
    for (const Case& c : cases)
        names.push_back(c.name);

    for (const wxString& name : names) {
        // A new bridge for each name, so LastError cannot still hold the message of the previous
        // document.
        PagimoPtr bridge = MakePagimo();
        // Accepts both 0 and -1, since CountPages can return either when there is no usable count.
        EXPECT_LE(CountPages(*bridge, tmp / name), 0) << name;
        EXPECT_FALSE(bridge->LastError().empty()) << name;
        EXPECT_FALSE(bridge->ConvertToTiff(tmp / name, tmp / ("out/" + name + ".tif"))) << name;
        EXPECT_TRUE(bridge->LastError().Contains(name)) << bridge->LastError();
        // The output folder is shared by all names, so an image left by any of them would show up
        // here.
        EXPECT_TRUE(FilesWithExt(tmp / "out", ".tif").empty()) << name;
    }
    // The bridge still works after all that.
    PagimoPtr bridge = MakePagimo();
    EXPECT_EQ(CountPages(*bridge, good), 4);
}

TEST_F(BridgeTest, HugePageIsAcceptedAtALowerResolution)
{
    // 50 x 50 inches is 13 megapixels at 72 dpi but 225 at 300 dpi.
    const wxString pdf = tmp / "poster.pdf";
    ASSERT_TRUE(WritePdf(pdf, {PdfPage{3600, 3600, {}}}));
    {
        // The inner block ends this override before the second bridge is made, which then counts
        // the same file at the default resolution.
        ScopedResolution resolution(300);
        PagimoPtr bridge = MakePagimo();
        // The size limit already applies to counting, before a conversion is tried.
        EXPECT_LE(CountPages(*bridge, pdf), 0);
        EXPECT_TRUE(bridge->LastError().Contains("too large")) << bridge->LastError();
    }
    PagimoPtr bridge = MakePagimo();
    EXPECT_EQ(CountPages(*bridge, pdf), 1);
}

TEST_F(BridgeTest, AwkwardPathsConvert)
{
    // Spaces, commas, brackets, percent signs, non-Latin letters and leading dashes each break
    // code that treats a path as a pattern, a format string or a piece of a command line.
    const wxString names[] = {"with space/a b.pdf",
                              "a,b/x,y.pdf",
                              "[br]/[1].pdf",
                              "pct/100% 50%d %s.pdf",
                              wxString::FromUTF8("ünï/Ĳ δοκιμή 文书.pdf"),
                              "-dash/-p 3.pdf"};
    for (const wxString& name : names) {
        const wxString pdf = tmp / name;
        ASSERT_TRUE(MakeFolders(wxFileName(pdf).GetPath()));
        ASSERT_TRUE(WriteSimplePdf(pdf, 2)) << name;
        PagimoPtr bridge = MakePagimo();
        EXPECT_EQ(CountPages(*bridge, pdf), 2) << name;
        // The folder name holds a literal %d, which must survive although page numbers are put
        // into the file names.
        const wxString target = wxFileName(pdf).GetPath() + "/out %d/temp.tif";
        EXPECT_TRUE(bridge->ConvertToTiff(pdf, target)) << bridge->LastError();
        EXPECT_EQ(FilesWithExt(wxFileName(pdf).GetPath() + "/out %d", ".tif").size(), 2u) << name;
    }
}

TEST_F(BridgeTest, PageHookCanAbandonTheConversion)
{
    const wxString pdf = tmp / "six.pdf";
    ASSERT_TRUE(WriteSimplePdf(pdf, 6));
    PagimoPtr bridge = MakePagimo();
    int calls = 0;
    // Returns true for the first call (1 < 2) and false for the second (2 < 2), which abandons the
    // conversion. The count of exactly 2 below shows that the hook is not asked again after a
    // refusal.
    bridge->SetPageHook([&] { return ++calls < 2; });
    EXPECT_FALSE(bridge->ConvertToTiff(pdf, tmp / "out/temp.tif"));
    EXPECT_EQ(calls, 2);
    // The page allowed by the first call must not be left behind either.
    EXPECT_TRUE(FilesWithExt(tmp / "out", ".tif").empty());

    calls = 0;
    bridge->SetPageHook([&] { return ++calls > 0; });
    EXPECT_TRUE(bridge->ConvertToTiff(pdf, tmp / "out/temp.tif"));
    EXPECT_GE(calls, 3);  // the pages this thread rendered
    EXPECT_EQ(FilesWithExt(tmp / "out", ".tif").size(), 6u);
}

// A bridge whose page counts come from a script of answers.
class ScriptedBridge final : public IPagimo {
public:
    explicit ScriptedBridge(std::vector<int> script) : answers(std::move(script)) {}
    bool ConvertToTiff(const wxString&, const wxString&) override { return false; }
    bool OpenAtPage(const wxString&, int) override { return false; }
    int GetPageCount(const wxString&) override
    {
        // The call is counted before the answer is looked at, so one that throws counts too. at()
        // throws when the script runs out instead of reading past its end.
        const int answer = answers.at(calls++);
        if (answer == kThrow)
            throw PagimoError("failed");
        return answer;
    }
    wxString LastError() const override { return {}; }

    // Marks an answer that throws; it differs from the -1 that CountPages returns on failure, so
    // the two cannot be confused in the cases.
    static constexpr int kThrow = -1000;
    std::vector<int> answers;
    size_t calls = 0;
};

TEST(CountPagesTest, AsksTwiceAndKeepsTheLastAnswer)
{
    struct Case {
        std::vector<int> answers;
        int expected;
    };
    // When the second call throws, the first answer stands: 4 stays 4. When both succeed the
    // second wins, as in 3 then 5.
    const Case cases[] = {
        {{3, 5}, 5},
        {{ScriptedBridge::kThrow, 5}, -1},  // the first call threw: -1, no second call
        {{4, ScriptedBridge::kThrow}, 4},
        {{0, 0}, 0},
    };
    for (const Case& c : cases) {
        ScriptedBridge bridge(c.answers);
        EXPECT_EQ(CountPages(bridge, "x.pdf"), c.expected);
        EXPECT_EQ(bridge.calls, c.answers[0] == ScriptedBridge::kThrow ? 1u : 2u);
    }
    EXPECT_EQ(kCountPagesPauseMs, 0);
}

TEST(ViewerCommandTest, BuildsArgumentListsWithoutAShell)
{
    // Installed: okular, mupdf and xdg-open, in /usr/bin.
    const ProgramFinder finder = [](const wxString& name) -> wxString {
        if (name == "okular" || name == "mupdf" || name == "xdg-open" || name == "myviewer")
            return "/usr/bin/" + name;
        if (name == "/opt/v/evince")
            return name;
        return {};
    };
    // The name would fall apart in a shell, and its own %p must not be replaced by the page
    // number. Each expected list holds it unchanged as one argument.
    const wxString pdf = "/p/a b; rm -rf ~ $(x) %p.pdf";
    struct Case {
        wxString configured;
        std::vector<wxString> expected;
    };
    // With no setting or a missing program the choice falls to okular. A bare known viewer gets
    // its own page syntax, chosen by base name even for a full path such as /opt/v/evince. In a
    // custom command %p, %f and %% are replaced, and the file is appended when %f is absent.
    const Case cases[] = {
        {"", {"/usr/bin/okular", "-p", "7", pdf}},
        {"mupdf", {"/usr/bin/mupdf", pdf, "7"}},
        {"/opt/v/evince", {"/opt/v/evince", "--page-index=7", pdf}},
        {"myviewer --page %p \"%f\"", {"/usr/bin/myviewer", "--page", "7", pdf}},
        {"myviewer --fit", {"/usr/bin/myviewer", "--fit", pdf}},
        {"myviewer 100%% %f", {"/usr/bin/myviewer", "100%", pdf}},
        {"notinstalled %f", {"/usr/bin/okular", "-p", "7", pdf}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildViewerCommand(pdf, 7, c.configured, finder), c.expected) << c.configured;

    // A relative name with a leading dash gets "./" in front, or the viewer would read it as an
    // option.
    EXPECT_EQ(BuildViewerCommand("-x.pdf", 2, "", finder),
              (std::vector<wxString>{"/usr/bin/okular", "-p", "2", "./-x.pdf"}));
    const ProgramFinder onlyOpener = [](const wxString& name) -> wxString {
        return name == "xdg-open" ? "/usr/bin/xdg-open" : "";
    };
    // xdg-open has no argument for a page, so page 3 is dropped and the document still opens.
    EXPECT_EQ(BuildViewerCommand(pdf, 3, "", onlyOpener),
              (std::vector<wxString>{"/usr/bin/xdg-open", pdf}));
    // An empty list is the answer when no program at all is found.
    EXPECT_TRUE(BuildViewerCommand(pdf, 3, "", [](const wxString&) { return wxString(); }).empty());
}

TEST(ViewerCommandTest, FindsProgramsInPathOnly)
{
    EXPECT_FALSE(FindProgramInPath("sh").empty());
    EXPECT_TRUE(FindProgramInPath("no-such-program-here").empty());
    EXPECT_TRUE(FindProgramInPath("/no/such/program").empty());
}

TEST(ViewerCommandTest, OpenAtPageStartsTheConfiguredViewer)
{
    TempDir tmp;
    // A viewer that records its arguments, one a line.
    const wxString script = tmp / "viewer.sh";
    const wxString record = tmp / "args.txt";
    // The script writes to a .part file and renames it when done. The test waits for the final
    // name, so it cannot read a half-written record.
    WriteBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                           record.utf8_string() + ".part\"\nmv \"" + record.utf8_string() +
                           ".part\" \"" + record.utf8_string() + "\"\n");
    chmod(script.utf8_string().c_str(), 0755);
    // No file is created under this name: the script records the path without opening it.
    const wxString pdf = tmp / "a $b `c` 'd'.pdf";
    // The script path is quoted in the setting so that a space in the temporary folder would not
    // split it.
    ScopedResolution settings(72, "\"" + script + "\" -n %p %f");
    PagimoPtr bridge = MakePagimo();
    ASSERT_TRUE(bridge->OpenAtPage(pdf, 4)) << bridge->LastError();
    // The viewer runs on its own after OpenAtPage returns, so the record is polled for about 5
    // seconds at most (500 * 10 ms). If it does not appear, the comparison below fails.
    for (int i = 0; i < 500 && !wxFileExists(record); ++i)
        wxMilliSleep(10);
    EXPECT_EQ(ReadBytes(record), "-n\n4\n" + pdf.utf8_string() + "\n");

    wxString error;
    // A program that cannot be started has to be reported to the caller, with a message, even
    // though the launch is detached.
    EXPECT_FALSE(LaunchDetached({"/no/such/viewer"}, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
