// The minimum size of a changed region that makes a page different, in
// pixels at 72 dpi (scaled with the page images' resolution when used):
// kept in the same configuration as the other settings under
// "minRegionPixels" (a whole number, default 0: every region counts). The
// Preferences show it; new projects record it; the command line reads it
// (--min-region-pixels overrides it for one run).
#pragma once

#include <wx/string.h>

class wxConfigBase;

inline constexpr const char* kMinRegionPixelsKey = "minRegionPixels";

// Reads a minimum region size as typed: blanks around a whole number from 0
// to 2147483647 (digits only, no sign). Empty, with `value` set, when it
// reads; otherwise the message that refuses it, `value` untouched.
wxString ParseMinRegionPixelsText(const wxString& text, int& value);

// The stored value; 0 for a null config, a missing value or one that does
// not read.
int ReadMinRegionPixels(const wxConfigBase* config);

// Stores the value and writes the configuration file.
void WriteMinRegionPixels(wxConfigBase& config, int minRegionPixels);
