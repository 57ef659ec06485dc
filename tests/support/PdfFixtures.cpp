/*
 * Draws PDF files page by page through callbacks that receive a cairo context. The simple
 * documents are built as page lists and handed to the general writer, which owns the surface and
 * checks its status at both ends.
 */
#include "support/PdfFixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>

bool WritePdf(const wxString& path, const std::vector<PdfPage>& pages)
{
    if (pages.empty())
        return false;
    cairo_surface_t* surface =
        cairo_pdf_surface_create(path.utf8_string().c_str(), pages[0].widthPt, pages[0].heightPt);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    for (const PdfPage& page : pages) {
        // The size has to be set before anything is drawn on the page.
        cairo_pdf_surface_set_size(surface, page.widthPt, page.heightPt);
        cairo_t* cr = cairo_create(surface);
        if (page.draw)
            page.draw(cr);
        cairo_destroy(cr);
        cairo_surface_show_page(surface);
    }
    cairo_surface_finish(surface);
    // Finishing writes the rest of the file, so the status is read only after it.
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

bool WriteSimplePdf(const wxString& path, int count, int variant)
{
    std::vector<PdfPage> pages;
    for (int i = 0; i < count; ++i) {
        PdfPage page;
        page.draw = [i, variant](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            // Page index 1 of variant 1 starts at 50 + 20 + 40 = 110 points.
            cairo_rectangle(cr, 50 + 20 * i + 40 * variant, 100, 100, 40);
            cairo_fill(cr);
        };
        pages.push_back(page);
    }
    return WritePdf(path, pages);
}

void DrawTextLikeContent(cairo_t* cr, double width, double height, unsigned seed)
{
    // Unsigned arithmetic wraps, so a seed gives the same strokes on each run.
    unsigned state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (double y = 40; y + 10 < height - 40; y += 14) {
        double x = 40;
        while (x < width - 60) {
            const double word = 8 + next() % 40;
            // Words are 8 to 47 points wide and 7 or 8 high.
            cairo_rectangle(cr, x, y, word, 1 + next() % 2 + 6);
            x += word + 4;
        }
    }
    cairo_fill(cr);
}
