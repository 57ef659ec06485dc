// Whether a new project copies the image of a second-set page that provably
// renders as its first-set partner instead of rendering it again: kept in
// the same configuration as the other settings under "reusePages" (a flag,
// default on). The Preferences show it; the command line reads it
// (--reuse-pages and --no-reuse-pages override it for one run).
#pragma once

class wxConfigBase;

inline constexpr const char* kReusePagesKey = "reusePages";

// The stored option; on for a null config, a missing value or one that is
// not a number.
bool ReadReusePages(const wxConfigBase* config);

// Stores the option and writes the configuration file.
void WriteReusePages(wxConfigBase& config, bool reusePages);
