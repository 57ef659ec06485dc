#include "conversion/PageText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include <poppler-document.h>
#include <poppler-page.h>

#include "conversion/PageRaster.h"

namespace {

// poppler gives a word as UTF-16. Its own conversion to UTF-8 opens an
// iconv converter for every word, which cost more than laying out the
// page; the decoding is done here instead. A lone surrogate becomes the
// replacement character.
wxString FromUtf16(const poppler::ustring& utf16)
{
    std::wstring text;
    text.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const unsigned unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            text.push_back(wchar_t(0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00)));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            text.push_back(wchar_t(0xFFFD));
        } else {
            text.push_back(wchar_t(unit));
        }
    }
    return wxString(text);
}

}  // namespace

// Pages read from one opening of a document before it is opened again.
constexpr int kPagesPerOpening = 192;

struct PdfTextReader::Open {
    wxString path;
    OpenedDocument opened;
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
            open->opened = OpenPdf(pdfPath);
        }
        open->pagesRead += int(pages.size());
        const OpenedDocument& opened = open->opened;
        if (!opened.document)
            return texts;
        const int count = opened.document->pages();
        for (size_t i = 0; i < pages.size(); ++i) {
            if (pages[i] < 1 || pages[i] > count)
                continue;
            std::unique_ptr<poppler::page> page(opened.document->create_page(pages[i] - 1));
            if (!page)
                continue;
            PdfPageText& text = texts[i];
            const PagePixelSize size = PagePixels(*page, dpi);
            text.widthPixels = size.width;
            text.heightPixels = size.height;
            // poppler lays the words out on the page as it is displayed:
            // crop box, page rotation, top-left origin, 72 units an inch,
            // in reading order.
            for (const poppler::text_box& box : page->text_list()) {
                const poppler::rectf r = box.bbox();
                PageWord word;
                word.x0 = r.left();
                word.y0 = r.top();
                word.x1 = r.right();
                word.y1 = r.bottom();
                word.text = FromUtf16(box.text());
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
