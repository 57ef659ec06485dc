// The PDF renderer's own settings, kept in the same configuration as the
// rest: "resolution" (dots per inch, default 72) and "pdfViewer" (the
// command that opens a PDF at a page; empty: found automatically).
#pragma once

#include <wx/string.h>

class wxConfigBase;

inline constexpr int kDefaultResolution = 72;
// The resolutions the Preferences offer: below 10 dpi a page renders to a
// few pixels and any two pages compare alike; above 1200 a page takes
// hundreds of megabytes.
inline constexpr int kMinResolution = 10;
inline constexpr int kMaxResolution = 1200;

struct RendererSettings {
    int resolution = kDefaultResolution;
    wxString pdfViewer;
};

// Reads both values from `config`; a null config, a missing value or a
// resolution that is not a number from kMinResolution to kMaxResolution
// gives the defaults.
RendererSettings ReadRendererSettings(const wxConfigBase* config);
// Reads the resolution as typed into the Preferences: a whole number of dots
// per inch from kMinResolution to kMaxResolution, blanks around it allowed.
// Returns an empty text and sets `dpi`, or returns why the text is refused.
wxString ParseResolutionText(const wxString& text, int& dpi);

void WriteRendererSettings(wxConfigBase& config, const RendererSettings& settings);

// The settings the bridge uses now: read from appConfig when it exists,
// otherwise the override set by a front end, otherwise the defaults.
RendererSettings CurrentRendererSettings();
// Used by front ends without a configuration object (and by tests).
void SetRendererSettingsOverride(const RendererSettings* settings);
