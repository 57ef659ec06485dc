#include "conversion/PageText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>
#include <poppler-rectangle.h>

#include "conversion/PageRaster.h"
#include "projects/ProjectFiles.h"

std::wstring DecodeWordText(const char* utf8)
{
    std::wstring text;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        const unsigned lead = p[0];
        unsigned code = 0;
        unsigned least = 0;
        int length = 0;
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F;
            length = 2;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F;
            length = 3;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07;
            length = 4;
            least = 0x10000;
        } else {
            break;
        }
        int i = 1;
        // A NUL is no continuation byte: the loop never reads past it.
        for (; i < length && (p[i] & 0xC0) == 0x80; ++i)
            code = (code << 6) | (p[i] & 0x3F);
        if (i < length || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            break;
        text.push_back(wchar_t(code));
        p += length;
    }
    return text;
}

namespace {

// The displayed page's size in pixels, as PagePixels gives it for the page
// opened through poppler's document interface: the crop box taken through
// the same rectangle type, so that the rounding is the same to the last bit.
PagePixelSize PagePixelsOf(Page& page, int dpi)
{
    const PDFRectangle* crop = page.getCropBox();
    const poppler::rectf box(crop->x1, crop->y1, crop->x2 - crop->x1, crop->y2 - crop->y1);
    PagePixelSize size = PagePixels(box.width(), box.height(), dpi);
    if (page.getRotate() == 90 || page.getRotate() == 270)
        std::swap(size.width, size.height);
    return size;
}

}  // namespace

// Pages read from one opening of a document before it is opened again.
constexpr int kPagesPerOpening = 192;

// The document a reading thread keeps open. poppler's parser state lives
// while any document of the process is open; it is made before the
// document and let go after it.
struct PdfTextReader::Open {
    wxString path;
    GlobalParamsIniter parser{[](ErrorCategory, Goffset, const char*) {}};
    std::unique_ptr<PDFDoc> document;  // null when it cannot be read
    int pagesRead = 0;
};

PdfTextReader::PdfTextReader() = default;
PdfTextReader::~PdfTextReader() = default;

std::vector<PdfPageText> ReadPdfPagesText(const wxString& pdfPath, const std::vector<int>& pages,
                                          int dpi)
{
    return PdfTextReader().Read(pdfPath, pages, dpi);
}

std::vector<PdfPageText> PdfTextReader::Read(const wxString& pdfPath, const std::vector<int>& pages,
                                             int dpi)
{
    std::vector<PdfPageText> texts(pages.size());
    try {
        if (!open || open->path != pdfPath || open->pagesRead >= kPagesPerOpening) {
            open.reset();  // the old document goes before the new one is read
            open = std::make_unique<Open>();
            open->path = pdfPath;
            QuietPopplerMessages();
            // Only a regular file is opened: a FIFO named like a PDF would
            // block the program for good. A document that needs a password
            // is not ok.
            if (IsRegularFile(pdfPath)) {
                auto document = std::make_unique<PDFDoc>(
                    std::make_unique<GooString>(std::string(pdfPath.fn_str())), GooString(),
                    GooString());
                if (document->isOk() && document->getNumPages() > 0)
                    open->document = std::move(document);
            }
        }
        open->pagesRead += int(pages.size());
        PDFDoc* document = open->document.get();
        if (!document)
            return texts;
        const int count = document->getNumPages();
        for (size_t i = 0; i < pages.size(); ++i) {
            if (pages[i] < 1 || pages[i] > count)
                continue;
            Page* page = document->getPage(pages[i]);
            if (!page)
                continue;
            PdfPageText& text = texts[i];
            const PagePixelSize size = PagePixelsOf(*page, dpi);
            text.widthPixels = size.width;
            text.heightPixels = size.height;
            // poppler lays the words out on the page as it is displayed:
            // crop box, page rotation, top-left origin, 72 units an inch,
            // in reading order. These are the settings of poppler's own
            // word list for a page (its document interface's text_list),
            // without the boxes of single characters and the font facts
            // made there for every word. The document is this thread's
            // alone, so its cross-reference table is used as it is rather
            // than copied for the page: a copy would unpack the document's
            // object streams again for every page.
            TextOutputDev output(nullptr, false, 0, false, false, false);
            if (!output.isOk())
                continue;
            document->displayPageSlice(&output, pages[i], 72, 72, 0, false, false, false, -1, -1,
                                       -1, -1, nullptr, nullptr, nullptr, nullptr, false);
            const std::unique_ptr<TextWordList> list = output.makeWordList();
            const int words = list ? list->getLength() : 0;
            text.words.reserve(size_t(words));
            for (int w = 0; w < words; ++w) {
                const TextWord* found = list->get(w);
                double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
                found->getBBox(&xMin, &yMin, &xMax, &yMax);
                // Taken through poppler's rectangle type, as its word list
                // hands the box on (left, top, width, height): the right
                // and bottom edges are rounded as they always were.
                const poppler::rectf r(xMin, yMin, xMax - xMin, yMax - yMin);
                PageWord word;
                word.x0 = r.left();
                word.y0 = r.top();
                word.x1 = r.right();
                word.y1 = r.bottom();
                const std::unique_ptr<GooString> utf8(found->getText());
                word.text = wxString(DecodeWordText(utf8->c_str()));
                word.text.Trim(true).Trim(false);
                if (word.text.empty() || !std::isfinite(word.x0) || !std::isfinite(word.y0) ||
                    !std::isfinite(word.x1) || !std::isfinite(word.y1))
                    continue;
                // A box far off the page (a stray glyph) is kept at the
                // edge of what the words file holds.
                for (double* v : {&word.x0, &word.y0, &word.x1, &word.y1})
                    *v = std::clamp(*v, -10000.0, 10000.0);
                if (word.x1 < word.x0)
                    std::swap(word.x0, word.x1);
                if (word.y1 < word.y0)
                    std::swap(word.y0, word.y1);
                text.words.push_back(std::move(word));
            }
            text.ok = true;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the pages not read stay unknown, and the document
        // is let go.
        open.reset();
    }
    return texts;
}
