// The rule of the recompare dialog's threshold value box, without a window.
#pragma once

#include <wx/string.h>

inline constexpr int kMinThreshold = 0;
inline constexpr int kMaxThreshold = 100;

// Reads the text as the C library's atoi does (leading blanks, an optional
// sign, decimal digits; 0 without digits) and keeps the result within 0 to
// 100. Numbers too long for an int count as very large or very small.
int ThresholdFromText(const wxString& text);
