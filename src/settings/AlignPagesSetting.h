// The "Align inserted and deleted pages" option of new projects, kept in the
// same configuration as the other settings under "alignPages" (a flag,
// default off). The edit dialog shows it and writes it with the run
// settings when "Compare" is pressed; the command line reads it.
#pragma once

class wxConfigBase;

inline constexpr const char* kAlignPagesKey = "alignPages";

// The stored option; off for a null config, a missing value or one that is
// not a number.
bool ReadAlignPages(const wxConfigBase* config);

// Stores the option and writes the configuration file.
void WriteAlignPages(wxConfigBase& config, bool alignPages);
