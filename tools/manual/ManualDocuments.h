// The example documents of the user manual, drawn as real PDFs with cairo:
// a price list in two versions and with an inserted page, and a page whose
// words change only their colour.
#pragma once

#include <wx/string.h>

// Three Letter pages: prices, terms of delivery, contact. The revised
// version has a new date, one changed price and a red stamp on page 1, and
// its terms moved down by one line on page 2; page 3 is the same.
bool WritePriceListPdf(const wxString& path, bool revised);

// The price list of WritePriceListPdf (not revised) with a page of new
// products inserted after the prices: four pages.
bool WritePriceListWithNewPagePdf(const wxString& path);

// One Letter page with a short invoice; in the recoloured version the total
// line is red instead of black, every letter in the same place.
bool WriteRecolouredTotalPdf(const wxString& path, bool recoloured);
