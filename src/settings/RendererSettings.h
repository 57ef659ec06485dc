// The PDF renderer's own settings, kept in the same configuration as the
// rest: "resolution" (dots per inch, default 72) and "pdfViewer" (the
// command that opens a PDF at a page; empty: found automatically).
#pragma once

#include <wx/string.h>

class wxConfigBase;

inline constexpr int kDefaultResolution = 72;

struct RendererSettings {
    int resolution = kDefaultResolution;
    wxString pdfViewer;
};

// Reads both values from `config`; a null config, a missing value or a
// resolution that is not a number from 1 to 2400 gives the defaults.
RendererSettings ReadRendererSettings(const wxConfigBase* config);
void WriteRendererSettings(wxConfigBase& config, const RendererSettings& settings);

// The settings the bridge uses now: read from appConfig when it exists,
// otherwise the override set by a front end, otherwise the defaults.
RendererSettings CurrentRendererSettings();
// Used by front ends without a configuration object (and by tests).
void SetRendererSettingsOverride(const RendererSettings* settings);
