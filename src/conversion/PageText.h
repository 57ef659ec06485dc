// The words poppler finds on pages of a PDF, with their boxes, for the
// words of each change. Only pages with changed regions are read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "projects/PageWords.h"

// The words of one page, or why there are none.
struct PdfPageText {
    bool ok = false;  // read; `words` may still be empty
    // The displayed page's size in pixels at the resolution asked for
    // (crop box, rotation), to be held against the page image.
    int widthPixels = 0;
    int heightPixels = 0;
    // In reading order, boxes in points of the displayed page from its
    // top-left corner (the frame the page images are rendered in).
    std::vector<PageWord> words;
};

// Reads the words of `pages` (from 1) of the PDF at `pdfPath`, opening it
// once. A page that cannot be read, or a document that cannot, gives
// entries that are not ok. `dpi` only sets the pixel sizes.
std::vector<PdfPageText> ReadPdfPagesText(const wxString& pdfPath, const std::vector<int>& pages,
                                          int dpi);

// As ReadPdfPagesText, for one thread reading pages of PDFs batch after
// batch: the last document stays open while the same PDF is asked for
// again, since opening one loads its fonts anew, which costs as much as
// laying out a few pages. It is opened again after some hundred pages, as
// poppler keeps what it parsed of an open document.
class PdfTextReader {
public:
    PdfTextReader();
    ~PdfTextReader();
    PdfTextReader(const PdfTextReader&) = delete;
    PdfTextReader& operator=(const PdfTextReader&) = delete;
    std::vector<PdfPageText> Read(const wxString& pdfPath, const std::vector<int>& pages, int dpi);

private:
    struct Open;
    std::unique_ptr<Open> open;
};

// The text of a word as poppler writes it (UTF-8, one code point at a time
// from the font's mapping), decoded as poppler's document interface decoded
// it for its word list, so that the words read are the same to the last
// character: the text ends at a NUL or at the first sequence that is not
// UTF-8, such as an encoded surrogate half.
std::wstring DecodeWordText(const char* utf8);
