// Natural ordering: runs of decimal digits compare as numbers.
#pragma once

#include <vector>

#include <wx/string.h>

// Negative, 0 or positive. Not a strict ordering: a text that is a prefix
// of another compares equal to it.
int NaturalCompare(const wxString& a, const wxString& b);

// Sorts with NaturalCompare. Stable, and correct and in bounds although the
// comparison is not a strict ordering.
void NaturalSort(std::vector<wxString>& texts);
