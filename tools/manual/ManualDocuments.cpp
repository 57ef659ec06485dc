/*
 * Draws small fixed PDF documents with cairo, in variants that differ in known places: a changed
 * price, shifted text, an inserted page or another text colour. Each public writer passes a list
 * of page drawings to one shared routine, which owns the surface and runs them in order. A flag
 * picks the variant, and everything else is drawn by the same code, so the rest of the page stays
 * identical.
 */
#include "ManualDocuments.h"

#include <functional>
#include <string>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>

namespace {

// Cairo measures PDF pages in points, 72 to the inch: 612 / 72 = 8.5 and 792 / 72 = 11 inches.
constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;

using PageDrawing = std::function<void(cairo_t*)>;

bool WritePages(const wxString& path, const std::vector<PageDrawing>& pages)
{
    cairo_surface_t* surface =
        cairo_pdf_surface_create(path.utf8_string().c_str(), kLetterWidth, kLetterHeight);
    // On failure cairo returns an error surface rather than null, so it is still destroyed here.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    for (const PageDrawing& draw : pages) {
        // A new context for each page keeps colour and font settings from carrying over to the
        // next one.
        cairo_t* cr = cairo_create(surface);
        draw(cr);
        cairo_destroy(cr);
        cairo_surface_show_page(surface);
    }
    // Finishing writes out the rest of the file, so the status is read afterwards to catch late
    // write errors too.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// The y coordinate is the text's baseline, measured downwards from the top of the page.
void Text(cairo_t* cr, double x, double y, double size, const char* text, bool bold = false)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

struct PriceRow {
    const char* item;
    const char* price;
};

constexpr PriceRow kSpringPrices[] = {
    {"Garden chair, oak", "89.00"}, {"Garden table, oak", "249.00"},
    {"Parasol, 3 m", "59.90"},      {"Cushion, striped", "12.50"},
    {"Flower box, large", "24.90"}, {"Watering can, 10 l", "14.90"},
    {"Lantern, solar", "19.90"},    {"Deck chair", "79.00"},
};

void PricePage(cairo_t* cr, bool revised)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, 72, 96, 26, "Price list", true);
    Text(cr, 72, 124, 12, revised ? "Valid from 1 April" : "Valid from 1 March");
    double y = 180;
    for (const PriceRow& row : kSpringPrices) {
        // Only this row differs between the variants: 12.50 becomes 13.90.
        const bool changed = revised && std::string(row.item) == "Cushion, striped";
        Text(cr, 72, y, 13, row.item);
        Text(cr, 460, y, 13, changed ? "13.90" : row.price);
        y += 28;
    }
    cairo_set_source_rgb(cr, 0.2, 0.3, 0.7);
    // After eight rows y is 180 + 8 * 28 = 404, so the rule follows the table if rows are added.
    cairo_rectangle(cr, 72, y, 468, 2);
    cairo_fill(cr);
    if (revised) {
        cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
        Text(cr, 380, 110, 16, "NEW PRICES", true);
    }
}

void TermsPage(cairo_t* cr, bool revised)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, 72, 96, 20, "Terms of delivery", true);
    const char* lines[] = {
        "Orders received before noon are shipped on the same day.",
        "Delivery is free for orders above 100.00.",
        "Goods may be returned within 30 days in their original packing.",
        "Prices include value added tax.",
    };
    // The shift equals one line step: revised lines start at 160, where the second line stands
    // otherwise.
    double y = revised ? 160 : 140;
    for (const char* line : lines) {
        Text(cr, 72, y, 12, line);
        y += 20;
    }
}

void NewProductsPage(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, 72, 96, 26, "New this spring", true);
    const PriceRow rows[] = {
        {"Hammock, cotton", "69.00"}, {"Bird bath, stone", "44.50"}, {"Herb planter", "17.90"}};
    double y = 160;
    for (const PriceRow& row : rows) {
        Text(cr, 72, y, 13, row.item);
        Text(cr, 460, y, 13, row.price);
        y += 28;
    }
    cairo_set_source_rgb(cr, 0.1, 0.5, 0.2);
    // Three rows leave y at 160 + 3 * 28 = 244, so the block reaches down to 364.
    cairo_rectangle(cr, 72, y, 468, 120);
    cairo_fill(cr);
}

void ContactPage(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, 72, 96, 20, "Contact", true);
    Text(cr, 72, 140, 12, "Open Monday to Saturday, 9 to 18.");
}

void InvoicePage(cairo_t* cr, bool recoloured)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, 72, 96, 24, "Invoice 2024-117", true);
    Text(cr, 72, 150, 14, "Garden table, oak");
    Text(cr, 400, 150, 14, "249.00");
    Text(cr, 72, 176, 14, "Delivery");
    Text(cr, 400, 176, 14, "0.00");
    // The colour stays set in the context, so it applies to both the label and the amount below,
    // while the lines above remain black.
    if (recoloured)
        cairo_set_source_rgb(cr, 0.85, 0, 0);
    Text(cr, 72, 214, 16, "Total due", true);
    Text(cr, 400, 214, 16, "249.00", true);
}

}  // namespace

bool WritePriceListPdf(const wxString& path, bool revised)
{
    return WritePages(path, {[revised](cairo_t* cr) { PricePage(cr, revised); },
                             [revised](cairo_t* cr) { TermsPage(cr, revised); }, ContactPage});
}

bool WritePriceListWithNewPagePdf(const wxString& path)
{
    // The extra page goes in second, moving the unchanged terms and contact pages to third and
    // fourth place.
    return WritePages(path, {[](cairo_t* cr) { PricePage(cr, false); }, NewProductsPage,
                             [](cairo_t* cr) { TermsPage(cr, false); }, ContactPage});
}

bool WriteRecolouredTotalPdf(const wxString& path, bool recoloured)
{
    return WritePages(path, {[recoloured](cairo_t* cr) { InvoicePage(cr, recoloured); }});
}
