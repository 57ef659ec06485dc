// Pages rendered once: the proof that two pages render the same, and the
// conversion run that copies such pages, on real PDFs (drawn with cairo,
// re-saved and edited with qpdf).
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include "engine/PageImageFiles.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "conversion/ConversionRun.h"
#include "conversion/SamePages.h"
#include "engine/PageImageFiles.h"
#include "projects/FileLists.h"
#include "projects/ProjectFiles.h"
#include "settings/AppState.h"
#include "support/PdfFixtures.h"
#include "support/ProgressRecorder.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

namespace {

// Page `i` of a document: a bar whose place depends on `shift`.
PdfPage BarPage(int i, int shift = 0)
{
    PdfPage page;
    page.draw = [i, shift](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.1, 0.2, 0.7);
        cairo_rectangle(cr, 60 + 30 * i + shift, 120, 150, 50);
        cairo_fill(cr);
    };
    return page;
}

wxString WriteBars(const wxString& path, int count, int changedPage = -1)
{
    std::vector<PdfPage> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(BarPage(i, i == changedPage ? 25 : 0));
    EXPECT_TRUE(WritePdf(path, pages));
    return path;
}

// Opens `from` with qpdf, lets `edit` change it and writes it to `to` with
// object streams, so that every object number changes.
wxString Resave(const wxString& from, const wxString& to,
                const std::function<void(QPDF&, std::vector<QPDFPageObjectHelper>&)>& edit = {},
                const std::function<void(QPDFWriter&)>& configure = {})
{
    QPDF pdf;
    pdf.processFile(from.utf8_string().c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (edit)
        edit(pdf, pages);
    // The writer keeps the file name's pointer until it writes.
    const std::string target = to.utf8_string();
    QPDFWriter writer(pdf, target.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    if (configure)
        configure(writer);
    writer.write();
    return to;
}

int PageCount(const wxString& pdf)
{
    QPDF q;
    q.setSuppressWarnings(true);
    q.processFile(pdf.utf8_string().c_str());
    return int(QPDFPageDocumentHelper(q).getAllPages().size());
}

// Which pages of `b` the finder proves the same as the page at the same
// place in `a`.
std::vector<bool> SamePagesOf(const wxString& a, const wxString& b)
{
    SamePageFinder finder;
    const int countA = PageCount(a), countB = PageCount(b);
    std::vector<bool> same;
    for (int i = 0; i < countB; ++i) {
        const RenderedPage rendered{a, i, countA, StampWithContentOf(a), "unused.tif"};
        same.push_back(finder.Same(rendered, b, i, countB, StampWithContentOf(b)));
    }
    return same;
}

void AddLink(QPDF& pdf, QPDFPageObjectHelper& page, double x, const char* subtype = "/Link")
{
    QPDFObjectHandle annot = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype " + std::string(subtype) + " /Rect [" +
                                std::to_string(x) + " 100 200 130] /Border [0 0 2] /C [1 0 0] >>"));
    annot.replaceKey("/P", page.getObjectHandle());  // back to the page: a cycle
    page.getObjectHandle().replaceKey("/Annots", QPDFObjectHandle::newArray({annot}));
}

class SamePagesTest : public testing::Test {
protected:
    TempDir tmp;
};

TEST_F(SamePagesTest, ProvesPagesOfAResavedOrEditedCopy)
{
    const wxString original = WriteBars(tmp / "a.pdf", 3);
    // Re-saved: every object renumbered, nothing drawn differently.
    EXPECT_EQ(SamePagesOf(original, Resave(original, tmp / "resaved.pdf")),
              (std::vector<bool>{true, true, true}));
    // Written as other tools write: without object streams, linearised,
    // with another document information dictionary.
    EXPECT_EQ(
        SamePagesOf(original, Resave(original, tmp / "plain.pdf", {},
                                     [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_disable); })),
        (std::vector<bool>{true, true, true}));
    EXPECT_EQ(SamePagesOf(original, Resave(original, tmp / "linearised.pdf", {},
                                           [](QPDFWriter& w) { w.setLinearization(true); })),
              (std::vector<bool>{true, true, true}));
    EXPECT_EQ(SamePagesOf(original, Resave(original, tmp / "info.pdf",
                                           [](QPDF& pdf, auto&) {
                                               pdf.getTrailer().replaceKey(
                                                   "/Info",
                                                   pdf.makeIndirectObject(QPDFObjectHandle::parse(
                                                       "<< /Title (Other) >>")));
                                           })),
              (std::vector<bool>{true, true, true}));
    // Drawn again by cairo with the middle page changed.
    EXPECT_EQ(SamePagesOf(original, WriteBars(tmp / "changed.pdf", 3, 1)),
              (std::vector<bool>{true, false, true}));

    struct Case {
        const char* name;
        std::function<void(QPDF&, std::vector<QPDFPageObjectHelper>&)> edit;
        std::vector<bool> same;
    };
    const Case cases[] = {
        {"rotated",
         [](QPDF&, auto& pages) {
             pages[0].getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
         },
         {false, true, true}},
        {"cropped",
         [](QPDF&, auto& pages) {
             pages[1].getObjectHandle().replaceKey("/CropBox",
                                                   QPDFObjectHandle::parse("[0 0 300 300]"));
         },
         {true, false, true}},
        {"stream changed",
         [](QPDF&, auto& pages) {
             pages[2].addPageContents(
                 QPDFObjectHandle::newStream(&pages[2].getObjectHandle().getQPDF(),
                                             "0 0 1 rg 10 10 5 5 re f"),
                 false);
         },
         {true, true, false}},
        {"optional content",
         [](QPDF& pdf, auto&) {
             pdf.getRoot().replaceKey("/OCProperties",
                                      QPDFObjectHandle::parse("<< /OCGs [] /D << >> >>"));
         },
         {false, false, false}},
        {"a form field drawn",
         [](QPDF& pdf, auto& pages) { AddLink(pdf, pages[0], 50, "/Widget"); },
         {false, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamePagesOf(original, Resave(original, tmp / "edited.pdf", c.edit)), c.same)
            << c.name;
}

TEST_F(SamePagesTest, LinksAndCyclesAreFollowedButOtherAnnotationsAreNot)
{
    const wxString plain = WriteBars(tmp / "plain.pdf", 2);
    auto withLink = [&](const wxString& to, double x) {
        return Resave(plain, to, [x](QPDF& pdf, auto& pages) {
            AddLink(pdf, pages[0], x);
            // A resource that refers to itself must not send the walk round.
            QPDFObjectHandle self = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            self.replaceKey("/Self", self);
            pages[1]
                .getAttribute("/Resources", true)
                .replaceKey("/Properties", QPDFObjectHandle::parse("<< >>"));
            pages[1].getAttribute("/Resources", true).getKey("/Properties").replaceKey("/P0", self);
        });
    };
    const wxString a = withLink(tmp / "link-a.pdf", 50);
    EXPECT_EQ(SamePagesOf(a, withLink(tmp / "link-b.pdf", 50)), (std::vector<bool>{true, true}));
    EXPECT_EQ(SamePagesOf(a, withLink(tmp / "link-c.pdf", 70)), (std::vector<bool>{false, true}));
    // One side without the link.
    EXPECT_EQ(SamePagesOf(a, plain), (std::vector<bool>{false, false}));
}

TEST_F(SamePagesTest, NothingIsProvedOfADamagedOrChangedFile)
{
    const wxString a = WriteBars(tmp / "a.pdf", 2);
    const wxString b = WriteBars(tmp / "b.pdf", 2);
    ASSERT_EQ(SamePagesOf(a, b), (std::vector<bool>{true, true}));

    // A file that needs repair may be read otherwise by the renderer.
    std::string bytes = ReadBytes(b);
    const size_t xref = bytes.rfind("startxref");
    ASSERT_NE(xref, std::string::npos);
    bytes.replace(xref + 10, 3, "999");
    const wxString damaged = tmp / "damaged.pdf";
    WriteBytes(damaged, bytes);
    EXPECT_EQ(SamePagesOf(a, damaged), (std::vector<bool>{false, false}));

    // A stamp from before the file was rewritten, a wrong page count, a
    // page out of range.
    SamePageFinder finder;
    FileStamp old = StampWithContentOf(b);
    old.modifiedNs -= 1;
    const RenderedPage first{a, 0, 2, StampWithContentOf(a), "unused.tif"};
    EXPECT_FALSE(finder.Same(first, b, 0, 2, old));
    EXPECT_FALSE(finder.Same(first, b, 0, 3, StampWithContentOf(b)));
    EXPECT_FALSE(finder.Same(first, b, 2, 2, StampWithContentOf(b)));
    EXPECT_FALSE(
        finder.Same(first, tmp / "missing.pdf", 0, 2, StampWithContentOf(tmp / "missing.pdf")));
    EXPECT_TRUE(finder.Same(first, b, 0, 2, StampWithContentOf(b)));
}

// The real bridge, recording which pages its page source let it copy;
// `onChosen` (when given) is called with the document once the page source
// has chosen them, before any page is rendered.
class CountingBridge final : public IPagimo {
public:
    explicit CountingBridge(int& copiedPages,
                            std::function<void(const wxString& pdf)> chosen = nullptr)
        : real(MakePagimo()), copied(copiedPages), onChosen(std::move(chosen))
    {
    }
    bool ConvertToTiff(const wxString& pdf, const wxString& tiff) override
    {
        real->SetPageSource([this, pdf](int count) {
            std::vector<wxString> copies = source ? source(count) : std::vector<wxString>{};
            for (const wxString& c : copies)
                copied += !c.empty();
            if (source && onChosen)
                onChosen(pdf);
            return copies;
        });
        return real->ConvertToTiff(pdf, tiff);
    }
    bool OpenAtPage(const wxString& pdf, int page) override { return real->OpenAtPage(pdf, page); }
    int GetPageCount(const wxString& pdf) override { return real->GetPageCount(pdf); }
    wxString LastError() const override { return real->LastError(); }
    void SetPageSource(PageSource s) override { source = std::move(s); }
    int PagesCopied() const override { return real->PagesCopied(); }

private:
    PagimoPtr real;
    int& copied;
    std::function<void(const wxString& pdf)> onChosen;
    PageSource source;
};

// Only pages really copied count as copied: a copy that fails (its file
// is gone) is rendered instead and not counted.
TEST_F(SamePagesTest, AFailedCopyIsRenderedAndNotCounted)
{
    ResetGlobals();
    const wxString pdf = WriteBars(tmp / "bars.pdf", 2);
    PagimoPtr bridge(MakePagimo());
    ASSERT_TRUE(bridge->ConvertToTiff(pdf, tmp / "made/page.tif"));
    wxArrayString made;
    ASSERT_EQ(wxDir::GetAllFiles(tmp / "made", &made, "*.tif"), 2u);
    made.Sort();
    bridge->SetPageSource([&](int) { return std::vector<wxString>{tmp / "gone.tif", made[1]}; });
    ASSERT_TRUE(bridge->ConvertToTiff(pdf, tmp / "again/page.tif"));
    EXPECT_EQ(bridge->PagesCopied(), 1);
    wxArrayString again;
    EXPECT_EQ(wxDir::GetAllFiles(tmp / "again", &again, "*.tif"), 2u);
}

TEST_F(SamePagesTest, CopiedPagesAreThePixelsARenderingGives)
{
    ResetGlobals();
    ASSERT_TRUE(MakeFolders(tmp / "docs"));
    // The first set in one document, the second split over two, with the
    // fourth page changed and the second re-saved: pairs cross documents.
    const wxString first = WriteBars(tmp / "docs/first.pdf", 5);
    const wxString changed = WriteBars(tmp / "docs/changed.pdf", 5, 3);
    const wxString secondA = Resave(changed, tmp / "docs/second-a.pdf", [](QPDF& pdf, auto& pages) {
        for (size_t i = 2; i < pages.size(); ++i)
            QPDFPageDocumentHelper(pdf).removePage(pages[i]);
    });
    const wxString secondB = Resave(changed, tmp / "docs/second-b.pdf", [](QPDF& pdf, auto& pages) {
        for (size_t i = 0; i < 2; ++i)
            QPDFPageDocumentHelper(pdf).removePage(pages[i]);
    });

    auto convert = [&](const char* name, bool reuse, int& copied) {
        const wxString project = tmp / (wxString("projects/") + name);
        MakeProjectFolders(tmp / "projects", project);
        ConversionJob job;
        job.projectDir = project;
        job.firstFiles = {first};
        job.secondFiles = {secondA, secondB};
        job.reuseSamePages = reuse;
        job.makeBridge = [&copied] { return new CountingBridge(copied); };
        ProgressRecorder progress;
        EXPECT_FALSE(ConvertProject(job, progress));
        return ListPageImagesIn(JoinPath(project, kSecondSetFolder), ".tif");
    };
    int copiedReusing = 0, copiedRendering = 0;
    const std::vector<wxString> reused = convert("Reused.cmp", true, copiedReusing);
    const std::vector<wxString> rendered = convert("Rendered.cmp", false, copiedRendering);
    EXPECT_EQ(copiedReusing, 4);  // every page but the changed one
    EXPECT_EQ(copiedRendering, 0);
    ASSERT_EQ(reused.size(), 5u);
    ASSERT_EQ(rendered.size(), 5u);
    for (size_t i = 0; i < reused.size(); ++i) {
        const RgbImage a = LoadTiffImage(reused[i]), b = LoadTiffImage(rendered[i]);
        ASSERT_TRUE(a.IsOk() && b.IsOk()) << i;
        ASSERT_EQ(a.GetWidth() * a.GetHeight(), b.GetWidth() * b.GetHeight());
        EXPECT_EQ(0, memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3))
            << "page " << i;
    }
}

}  // namespace

namespace {

// Rewrites a document in place as an adversary would: same size, same
// inode, modification time put back.
void RewriteInPlace(const wxString& pdf)
{
    struct stat before {};
    EXPECT_EQ(stat(pdf.fn_str(), &before), 0);
    std::string bytes = ReadBytes(pdf);
    const size_t at = bytes.find("/Producer");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        bytes[at + 1] = 'p';
    WriteBytes(pdf, bytes);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    EXPECT_EQ(utimensat(AT_FDCWD, pdf.fn_str(), times, 0), 0);
}

TEST_F(SamePagesTest, ASecondDocumentRewrittenInPlaceWhileRenderedFailsTheRun)
{
    ResetGlobals();
    ASSERT_TRUE(MakeFolders(tmp / "docs"));
    const wxString first = WriteBars(tmp / "docs/first.pdf", 3);
    const wxString second = WriteBars(tmp / "docs/second.pdf", 3);
    const wxString project = tmp / "projects/Rewritten.cmp";
    MakeProjectFolders(tmp / "projects", project);
    int copied = 0;
    wxString shown;
    ConversionJob job;
    job.projectDir = project;
    job.firstFiles = {first};
    job.secondFiles = {second};
    job.makeBridge = [&copied] { return new CountingBridge(copied, RewriteInPlace); };
    job.showError = [&shown](const wxString& message) { shown = message; };
    ProgressRecorder progress;
    EXPECT_TRUE(ConvertProject(job, progress));
    EXPECT_EQ(copied, 3);
    EXPECT_NE(shown.find("The document changed while it was read"), wxString::npos) << shown;
}

}  // namespace
