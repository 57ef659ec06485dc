// PDFs drawn by the tests with cairo, so that no binary fixture is needed.
#pragma once

#include <functional>
#include <vector>

#include <wx/string.h>

typedef struct _cairo cairo_t;

struct PdfPage {
    double widthPt = 612;  // Letter
    double heightPt = 792;
    // Draws the page content; the page starts white. May be empty.
    std::function<void(cairo_t*)> draw;
};

// Writes a PDF with the given pages. Returns false when cairo fails.
bool WritePdf(const wxString& path, const std::vector<PdfPage>& pages);

// A PDF of `count` Letter pages, each with a black bar whose position
// depends on the page number plus `variant`, so that documents with
// different variants differ on every page.
bool WriteSimplePdf(const wxString& path, int count, int variant = 0);

// Draws some text-like strokes (rows of small black rectangles).
void DrawTextLikeContent(cairo_t* cr, double width, double height, unsigned seed);
