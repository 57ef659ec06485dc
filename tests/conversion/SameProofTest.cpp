// The same-page proof against the renderer on hostile documents: for each
// way a proof could go wrong, a pair of small PDFs written here; whenever
// the proof says "same", the real bridge must render both pages to the same
// pixels, and where the pixels differ the proof must not claim otherwise.
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include "RawPdf.h"
#include "conversion/PageRaster.h"
#include "conversion/SamePages.h"
#include "support/TestFiles.h"

namespace {

using rawpdf::Object;

// The page as the bridge renders it: size and packed RGB pixels; empty
// when it cannot be rendered.
std::vector<unsigned char> RenderFirstPage(const wxString& path)
{
    OpenedDocument opened = OpenPdf(path);
    if (!opened.document)
        return {};
    std::unique_ptr<poppler::page> page(opened.document->create_page(0));
    if (!page)
        return {};
    std::vector<unsigned char> pixels;
    wxString error;
    RenderPageRgb(*page, 72, error, [&](const RgbRows& rows) {
        for (int v : {rows.width, rows.height})
            pixels.insert(pixels.end(), reinterpret_cast<const unsigned char*>(&v),
                          reinterpret_cast<const unsigned char*>(&v) + sizeof v);
        for (int y = 0; y < rows.height; ++y) {
            const unsigned char* row = rows.data + size_t(y) * size_t(rows.stride);
            pixels.insert(pixels.end(), row, row + size_t(rows.width) * 3);
        }
        return true;
    });
    return pixels;
}

bool ProvedSame(const wxString& a, const wxString& b)
{
    SamePageFinder finder;
    const RenderedPage rendered{a, 0, 1, StampWithContentOf(a), "unused.tif"};
    return finder.Same(rendered, b, 0, 1, StampWithContentOf(b));
}

// A one-page document: catalog 1, page tree 2, page 3, content 4, then
// `extra` objects from 5 on.
std::vector<Object> OnePage(const std::string& catalogExtra, const std::string& pagesExtra,
                            const std::string& pageEntries, const std::string& content,
                            const std::vector<std::string>& extra = {})
{
    std::vector<Object> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pagesExtra + " >>"},
        {3, "<< /Type /Page " + pageEntries + " /Contents 4 0 R >>"},
        {4, rawpdf::Stream("", content)}};
    for (size_t i = 0; i < extra.size(); ++i)
        objects.push_back({int(5 + i), extra[i]});
    return objects;
}

const std::string kBox = "/Parent 2 0 R /MediaBox [0 0 100 100] ";
const std::string kLayer = "<< /Type /OCG /Name (Layer) >>";
const std::string kInLayer = "/OC /L BDC 0 0 1 rg 10 10 60 30 re f EMC";

std::string Form(const std::string& resources, const std::string& content)
{
    return rawpdf::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " + resources, content);
}

struct Case {
    const char* name;
    std::string first, second;
    int proved;        // what the proof must answer: 1 same, 0 not proved, -1 either
    int pixelsDiffer;  // whether the renderer draws the pages differently (-1: either)
};

std::vector<Case> Cases()
{
    using rawpdf::Classic;
    std::vector<Case> cases;
    const std::string properties = kBox + "/Resources << /Properties << /L 6 0 R >> >>";
    // Two optional content groups with equal dictionaries: the content
    // names the second; one document hides it, the other the first.
    cases.push_back(
        {"equal layers, the other one hidden",
         Classic(OnePage("/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] >> >>", "",
                         properties, kInLayer, {kLayer, kLayer})),
         Classic(OnePage("/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R] >> >>", "",
                         properties, kInLayer, {kLayer, kLayer})),
         false, true});
    cases.push_back({"equal layers, the other one named on",
                     Classic(OnePage("/OCProperties << /OCGs [5 0 R 6 0 R] /D << /BaseState /OFF "
                                     "/ON [5 0 R] >> >>",
                                     "", properties, kInLayer, {kLayer, kLayer})),
                     Classic(OnePage("/OCProperties << /OCGs [5 0 R 6 0 R] /D << /BaseState /OFF "
                                     "/ON [6 0 R] >> >>",
                                     "", properties, kInLayer, {kLayer, kLayer})),
                     false, true});
    const std::string membership = kBox + "/Resources << /Properties << /L 7 0 R >> >>";
    const std::string layers = "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] >> >>";
    cases.push_back({"membership of the other equal layer",
                     Classic(OnePage(layers, "", membership, kInLayer,
                                     {kLayer, kLayer, "<< /Type /OCMD /OCGs [5 0 R] >>"})),
                     Classic(OnePage(layers, "", membership, kInLayer,
                                     {kLayer, kLayer, "<< /Type /OCMD /OCGs [6 0 R] >>"})),
                     false, true});
    cases.push_back({"equal layers paired the same way",
                     Classic(OnePage(layers, "", membership, kInLayer,
                                     {kLayer, kLayer, "<< /Type /OCMD /OCGs [5 0 R] >>"})),
                     Classic(OnePage(layers, "", membership, kInLayer,
                                     {kLayer, kLayer, "<< /Type /OCMD /OCGs [5 0 R] >>"})),
                     true, false});

    // Forms that draw each other: two forms in turn, or one form drawing
    // itself; poppler stops at the first form met again.
    const std::string drawForm = kBox + "/Resources << /XObject << /Fx 5 0 R >> >>";
    const std::string step = "1 0 0 1 15 0 cm 0 0 1 rg 0 0 10 10 re f /Fx Do";
    const std::string pairOfForms =
        Classic(OnePage("", "", drawForm, "/Fx Do",
                        {Form("<< /XObject << /Fx 6 0 R >> >>", step),
                         Form("<< /XObject << /Fx 5 0 R >> >>", step)}));
    cases.push_back({"forms drawing each other against a form drawing itself", pairOfForms,
                     Classic(OnePage("", "", drawForm, "/Fx Do",
                                     {Form("<< /XObject << /Fx 5 0 R >> >>", step),
                                      Form("<< /XObject << /Fx 5 0 R >> >>", step)})),
                     false, true});
    cases.push_back({"forms drawing each other in both", pairOfForms, pairOfForms, true, false});

    // A link with a border, in a layer that is off, against the same link
    // outside any layer.
    const std::string hidden = "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>";
    const std::string linkPage = kBox + "/Annots [6 0 R]";
    const std::string link = "<< /Type /Annot /Subtype /Link /Rect [10 10 90 40] /Border [0 0 4] "
                             "/C [1 0 0] /P 3 0 R";
    cases.push_back({"link in a hidden layer",
                     Classic(OnePage(hidden, "", linkPage, "", {kLayer, link + " /OC 5 0 R >>"})),
                     Classic(OnePage(hidden, "", linkPage, "", {kLayer, link + " >>"})), false,
                     true});
    cases.push_back(
        {"link drawn alike, another destination",
         Classic(OnePage(hidden, "", linkPage, "", {kLayer, link + " /Dest [3 0 R /Fit] >>"})),
         Classic(
             OnePage(hidden, "", linkPage, "", {kLayer, link + " /A << /S /URI /URI (x) >> >>"})),
         true, false});

    // Inheritance: poppler inherits along /Kids from the root and ignores
    // a page's own invalid values.
    const std::string square = "0 0 1 rg 5 5 30 20 re f";
    cases.push_back({"page without /Parent over other inherited boxes",
                     Classic(OnePage("", "/MediaBox [0 0 100 100]", "", square)),
                     Classic(OnePage("", "/MediaBox [0 0 120 100]", "", square)), false, true});
    cases.push_back(
        {"/Parent that does not list the page",
         Classic(OnePage("", "/MediaBox [0 0 100 100]", "/Parent 5 0 R", square,
                         {"<< /Type /Pages /Kids [] /Count 0 /MediaBox [0 0 80 80] >>"})),
         Classic(OnePage("", "/MediaBox [0 0 120 100]", "/Parent 5 0 R", square,
                         {"<< /Type /Pages /Kids [] /Count 0 /MediaBox [0 0 80 80] >>"})),
         false, true});
    cases.push_back({"invalid own /MediaBox over other inherited boxes",
                     Classic(OnePage("", "/MediaBox [0 0 100 100]",
                                     "/Parent 2 0 R /MediaBox [0 0 0 0]", square)),
                     Classic(OnePage("", "/MediaBox [0 0 120 100]",
                                     "/Parent 2 0 R /MediaBox [0 0 0 0]", square)),
                     false, true});
    cases.push_back({"invalid own /Rotate over other inherited rotations",
                     Classic(OnePage("", "/Rotate 90", kBox + "/Rotate /Ninety", square)),
                     Classic(OnePage("", "/Rotate 0", kBox + "/Rotate /Ninety", square)), false,
                     true});
    cases.push_back(
        {"invalid own /Resources over other inherited resources",
         Classic(OnePage("", "/Resources << /XObject << /Fx 5 0 R >> >>", kBox + "/Resources 7",
                         "/Fx Do", {Form("<< >>", "0 0 1 rg 10 10 50 50 re f")})),
         Classic(OnePage("", "/Resources << /XObject << /Fx 5 0 R >> >>", kBox + "/Resources 7",
                         "/Fx Do", {Form("<< >>", "1 0 0 rg 10 10 50 50 re f")})),
         false, true});
    cases.push_back({"same page, other object numbers",
                     Classic(OnePage("", "", drawForm, "/Fx Do", {Form("<< >>", square)})),
                     Classic({{1, "<< /Type /Catalog /Pages 7 0 R >>"},
                              {7, "<< /Type /Pages /Kids [9 0 R] /Count 1 >>"},
                              {9, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 100 100] "
                                  "/Resources << /XObject << /Fx 2 0 R >> >> /Contents 3 0 R >>"},
                              {3, rawpdf::Stream("", "/Fx Do")},
                              {2, Form("<< >>", square)}}),
                     true, false});

    // The same content stream, once as it is, once hex-encoded (as a tool
    // that encodes streams writes it): the same bytes for the renderer.
    std::string hex;
    for (unsigned char c : square) {
        const char* digits = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    std::vector<Object> encoded = OnePage("", "", kBox, square);
    encoded[3].body = rawpdf::Stream("/Filter /ASCIIHexDecode", hex + ">");
    cases.push_back({"content stream encoded otherwise", Classic(OnePage("", "", kBox, square)),
                     Classic(encoded), true, false});
    std::vector<Object> other = OnePage("", "", kBox, square);
    other[3].body =
        rawpdf::Stream("/Filter /ASCIIHexDecode", hex.substr(0, hex.size() - 2) + "31>");
    cases.push_back({"content stream encoded otherwise, one byte changed",
                     Classic(OnePage("", "", kBox, square)), Classic(other), false, true});

    // The content parser reads "N G R" as a reference to object N of the
    // document: here an inline image's decode array, inverted in the
    // second document. The stream bytes are equal; the object walk never
    // meets object 5.
    const std::string inlineImage = "q 50 0 0 50 10 10 cm BI /W 2 /H 2 /BPC 8 /CS /RGB /D 5 0 R "
                                    "/F /AHx ID 0000FF0000FF0000FF0000FF> EI Q";
    const std::string plainDecode = "[0 1 0 1 0 1]", invertedDecode = "[1 0 1 0 1 0]";
    cases.push_back({"reference inside a content stream",
                     Classic(OnePage("", "", kBox, inlineImage, {plainDecode})),
                     Classic(OnePage("", "", kBox, inlineImage, {invertedDecode})), false, true});
    cases.push_back({"reference inside a content stream, in both",
                     Classic(OnePage("", "", kBox, inlineImage, {plainDecode})),
                     Classic(OnePage("", "", kBox, inlineImage, {plainDecode})), false, false});
    // Contents that are neither a stream nor an array of streams draw
    // nothing; they must not trip the reader of content streams.
    std::vector<Object> weird = OnePage("", "", kBox, square);
    weird[2].body = "<< /Type /Page " + kBox + " /Contents 5 0 R >>";
    weird.push_back({5, "42"});
    std::vector<Object> weirdArray = OnePage("", "", kBox, square);
    weirdArray[2].body = "<< /Type /Page " + kBox + " /Contents [4 0 R 5 0 R] >>";
    weirdArray.push_back({5, "<< /A 1 >>"});
    cases.push_back({"contents that are a number", Classic(weird), Classic(weird), -1, false});
    cases.push_back(
        {"contents holding a dictionary", Classic(weirdArray), Classic(weirdArray), -1, false});
    const std::string formWithImage = kBox + "/Resources << /XObject << /Fx 6 0 R >> >>";
    cases.push_back({"reference inside a form's content stream",
                     Classic(OnePage("", "", formWithImage, "/Fx Do",
                                     {plainDecode, Form("<< >>", inlineImage)})),
                     Classic(OnePage("", "", formWithImage, "/Fx Do",
                                     {invertedDecode, Form("<< >>", inlineImage)})),
                     false, true});

    // A reference to an object the table marks free: poppler rebuilds the
    // table on the first fetch and finds the object further on in the file.
    const std::string freedForm = Classic(
        OnePage("", "", drawForm, "/Fx Do", {Form("<< >>", "0 0 1 rg 10 10 50 50 re f")}), "", {5});
    cases.push_back({"dangling reference to an object in the file", freedForm,
                     Classic(OnePage("", "", drawForm, "/Fx Do", {"null"}), "", {5}), false, true});
    cases.push_back({"dangling reference in both", freedForm, freedForm, false, false});

    // Object streams: a number packed twice, the table naming the second.
    auto packedTwice = [&](int chosen) {
        return rawpdf::Packed({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                               {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                               {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
                                   "/Resources << /ExtGState << /G 5 0 R >> >> /Contents 4 0 R >>"},
                               {4, rawpdf::Stream("", "/G gs 0 0 1 rg 10 10 50 50 re f")}},
                              {{5, "<< /CA 1 /ca 1 >>"}, {5, "<< /CA 0.2 /ca 0.2 >>"}},
                              {{5, chosen}});
    };
    cases.push_back(
        {"object stream with a repeated number", packedTwice(0), packedTwice(1), false, true});
    cases.push_back({"object stream, same choice", packedTwice(1), packedTwice(1), true, false});

    // A hybrid file whose table frees the object its /XRefStm defines in an
    // object stream, against the same with the object in the table.
    const std::vector<Object> hybridPlain = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
            "/Resources << /ExtGState << /G 5 0 R >> >> /Contents 4 0 R >>"},
        {4, rawpdf::Stream("", "/G gs 0 0 1 rg 10 10 50 50 re f")}};
    std::vector<Object> withPlainFive = hybridPlain;
    withPlainFive.push_back({5, "<< /CA 1 /ca 1 >>"});
    cases.push_back({"hybrid file, table freeing what /XRefStm defines",
                     rawpdf::Hybrid(hybridPlain, {{5, "<< /CA 0.2 /ca 0.2 >>"}}, {5}),
                     rawpdf::Hybrid(withPlainFive, {{6, "<< >>"}}, {}), 0, -1});
    const std::string hybrid = rawpdf::Hybrid(hybridPlain, {{5, "<< /CA 0.2 /ca 0.2 >>"}}, {});
    cases.push_back({"hybrid file against itself", hybrid, hybrid, 1, 0});

    // Resources leading into deeply nested arrays: no crash, either answer.
    std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const std::string nested =
        Classic(OnePage("", "", kBox + "/Resources << /Deep " + deep + " >>", square));
    cases.push_back({"100,000 nested arrays", nested, nested, -1, false});
    return cases;
}

class SameProofTest : public testing::Test {
protected:
    TempDir tmp;
};

TEST_F(SameProofTest, ProvedPagesRenderAlikeAndDifferentPagesAreNeverProved)
{
    for (const Case& c : Cases()) {
        const wxString a = tmp / "a.pdf", b = tmp / "b.pdf";
        WriteBytes(a, c.first);
        WriteBytes(b, c.second);
        const bool proved = ProvedSame(a, b);
        const std::vector<unsigned char> pixelsA = RenderFirstPage(a);
        const std::vector<unsigned char> pixelsB = RenderFirstPage(b);
        ASSERT_FALSE(pixelsA.empty()) << c.name;
        ASSERT_FALSE(pixelsB.empty()) << c.name;
        // The property: "same" only where the renderer agrees.
        if (proved) {
            EXPECT_TRUE(pixelsA == pixelsB) << c.name;
        }
        // The fixture shows what it means to.
        if (c.pixelsDiffer >= 0) {
            EXPECT_EQ(pixelsA != pixelsB, c.pixelsDiffer == 1) << c.name;
        }
        if (c.proved >= 0) {
            EXPECT_EQ(proved, c.proved == 1) << c.name;
        }
    }
}

// Every page of `path` as the bridge renders it (empty entries for pages
// it cannot render).
std::vector<std::vector<unsigned char>> RenderAllPages(const wxString& path)
{
    std::vector<std::vector<unsigned char>> pages;
    OpenedDocument opened = OpenPdf(path);
    if (!opened.document)
        return pages;
    for (int i = 0; i < opened.document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(opened.document->create_page(i));
        std::vector<unsigned char> pixels;
        wxString error;
        if (page)
            RenderPageRgb(*page, 36, error, [&](const RgbRows& rows) {
                pixels.push_back(static_cast<unsigned char>(rows.width));
                pixels.push_back(static_cast<unsigned char>(rows.height));
                for (int y = 0; y < rows.height; ++y) {
                    const unsigned char* row = rows.data + size_t(y) * size_t(rows.stride);
                    pixels.insert(pixels.end(), row, row + size_t(rows.width) * 3);
                }
                return true;
            });
        pages.push_back(std::move(pixels));
    }
    return pages;
}

// The fuzz target's property on a fixed set of mutations of its seed: object
// numbers and digits changed, bytes dropped and repeated, keys renamed.
TEST_F(SameProofTest, MutatedDocumentsAreNeverProvedWhereTheyRenderDifferently)
{
    const std::string seed = rawpdf::ProofSeed();
    const wxString a = tmp / "seed.pdf", b = tmp / "mutant.pdf";
    WriteBytes(a, seed);
    const std::vector<std::vector<unsigned char>> seedPixels = RenderAllPages(a);
    ASSERT_EQ(seedPixels.size(), 2u);
    unsigned state = 12345;
    auto next = [&state](unsigned bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    int proved = 0, differing = 0;
    for (int round = 0; round < 300; ++round) {
        std::string mutant = seed;
        for (int edits = 1 + int(next(3)); edits > 0; --edits) {
            const size_t at = next(unsigned(mutant.size()));
            switch (next(4)) {
            case 0:  // another digit: other object numbers, sizes, offsets
                if (mutant[at] >= '0' && mutant[at] <= '9')
                    mutant[at] = char('0' + next(10));
                else
                    mutant[at] = char('5' + next(3));
                break;
            case 1: mutant.erase(at, 1 + next(4)); break;
            case 2: mutant.insert(at, mutant.substr(at, 1 + next(6))); break;
            default: mutant[at] = "/ []<>R0 O"[next(10)]; break;
            }
        }
        WriteBytes(b, mutant);
        const std::vector<std::vector<unsigned char>> pixels = RenderAllPages(b);
        SamePageFinder finder;
        for (size_t i = 0; i < 2 && i < pixels.size(); ++i) {
            const RenderedPage rendered{a, int(i), 2, StampWithContentOf(a), "unused.tif"};
            const bool same =
                finder.Same(rendered, b, int(i), int(pixels.size()), StampWithContentOf(b));
            proved += same;
            differing += pixels[i] != seedPixels[i];
            if (same) {
                EXPECT_TRUE(pixels[i] == seedPixels[i]) << "round " << round << " page " << i;
            }
        }
    }
    // Both answers occur: mutations that leave the pages alone, and ones
    // that change them.
    EXPECT_GT(proved, 0);
    EXPECT_GT(differing, 0);
}

TEST_F(SameProofTest, AFileRewrittenInPlaceWithItsTimeSetBackIsNoticed)
{
    const wxString path = tmp / "doc.pdf";
    WriteBytes(path, rawpdf::Classic(OnePage("", "", kBox, "0 0 1 rg 5 5 30 20 re f")));
    struct stat before {};
    ASSERT_EQ(stat(path.fn_str(), &before), 0);
    const FileStamp plain = StampOf(path), hashed = StampWithContentOf(path);
    ASSERT_TRUE(plain.valid && hashed.valid && hashed.hashed);

    // Same size, same inode, modification time put back.
    std::string bytes = ReadBytes(path);
    bytes[bytes.find("0 0 1 rg")] = '1';
    WriteBytes(path, bytes);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.fn_str(), times, 0), 0);
    const FileStamp plainAfter = StampOf(path), hashedAfter = StampWithContentOf(path);
    EXPECT_EQ(plainAfter.size, plain.size);
    EXPECT_EQ(plainAfter.modifiedNs, plain.modifiedNs);
    EXPECT_FALSE(plainAfter == plain);
    EXPECT_FALSE(hashedAfter == hashed);
    EXPECT_NE(hashedAfter.contentHash, hashed.contentHash);
}

}  // namespace
