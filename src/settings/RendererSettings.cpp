/*
 * Loads, checks and stores the renderer's resolution and viewer command, and decides which
 * settings apply now. CurrentRendererSettings returns the override if one is set, and otherwise
 * reads appConfig afresh on each call, so a written change takes effect at the next call. The
 * parser for typed text explains a refusal, while the reader for stored values falls back
 * silently.
 */
#include "settings/RendererSettings.h"

#include <optional>

#include <wx/confbase.h>

#include "settings/AppSettings.h"
#include "settings/AppState.h"

namespace {

// Empty until a front end sets it; every access shares this one static object.
std::optional<RendererSettings>& Override()
{
    static std::optional<RendererSettings> value;
    return value;
}

}  // namespace

RendererSettings ReadRendererSettings(const wxConfigBase* config)
{
    RendererSettings s;
    if (!config)
        return s;
    wxString text;
    long dpi = 0;
    // dpi is copied only after all checks pass, so a stored "abc", 5 or 1201 leaves the default
    // 72.
    if (config->Read("resolution", &text) && text.Trim().Trim(false).ToLong(&dpi) &&
        dpi >= kMinResolution && dpi <= kMaxResolution)
        s.resolution = static_cast<int>(dpi);
    // A missing key leaves the string empty, as constructed.
    config->Read("pdfViewer", &s.pdfViewer);
    return s;
}

wxString ParseResolutionText(const wxString& text, int& dpi)
{
    const wxString range = wxString::Format("a whole number of dots per inch from %d to %d",
                                            kMinResolution, kMaxResolution);
    // Trims a copy, because the first message quotes the text as typed.
    wxString trimmed = text;
    trimmed.Trim().Trim(false);
    long value = 0;
    // Digits only: ToLong would also take a sign, and "-72" or "+72" is not
    // a resolution anyone means.
    const bool digits =
        !trimmed.empty() && trimmed.find_first_not_of("0123456789") == wxString::npos;
    if (!digits)
        return "The resolution must be " + range + "; \"" + text + "\" is not a number.";
    // Too many digits for a long is out of range as well.
    if (!trimmed.ToLong(&value) || value < kMinResolution || value > kMaxResolution)
        return "The resolution must be " + range + "; " + trimmed + " is outside that range.";
    // The range check above makes this cast lossless; on refusal dpi keeps its old value.
    dpi = static_cast<int>(value);
    return {};
}

// The resolution is stored unchecked: 5 would be written, then read back as 72.
void WriteRendererSettings(wxConfigBase& config, const RendererSettings& s)
{
    config.Write("resolution", static_cast<long>(s.resolution));
    config.Write("pdfViewer", s.pdfViewer);
    FlushConfig(config);
}

RendererSettings CurrentRendererSettings()
{
    // A set override wins even when appConfig exists.
    if (Override())
        return *Override();
    return ReadRendererSettings(appConfig);
}

void SetRendererSettingsOverride(const RendererSettings* settings)
{
    // Copies the settings, so the caller's object need not outlive the call; null removes the
    // override.
    if (settings)
        Override() = *settings;
    else
        Override().reset();
}
