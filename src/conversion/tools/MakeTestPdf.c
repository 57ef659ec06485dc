/* Writes the test document of the resolution check: one page of 20.4 x 20.4
 * points. The renderer sizes a page as (int)(points * dpi / 72 + 0.5), so
 * the page is 20 pixels wide at 72 dpi and 21 or more at any higher
 * resolution (20.4 * 73 / 72 = 20.68, rounded to 21).
 *
 *   cc MakeTestPdf.c $(pkg-config --cflags --libs cairo) -o make-test-pdf
 *   ./make-test-pdf data/test.pdf
 */
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    const double size = 20.4;
    cairo_surface_t* surface = cairo_pdf_surface_create(argv[1], size, size);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Sidora resolution test");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2026-12-14T00:00:00Z");
    cairo_t* cr = cairo_create(surface);
    /* A black frame with a cross, so the page is never blank. */
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 2.5, 2.5, size - 5, size - 5);
    cairo_move_to(cr, 2.5, 2.5);
    cairo_line_to(cr, size - 2.5, size - 2.5);
    cairo_move_to(cr, size - 2.5, 2.5);
    cairo_line_to(cr, 2.5, size - 2.5);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_show_page(surface);
    cairo_surface_finish(surface);
    const int ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok ? 0 : 1;
}
