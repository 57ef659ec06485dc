#include "settings/RendererSettings.h"

#include <optional>

#include <wx/confbase.h>

#include "settings/AppState.h"

namespace {

std::optional<RendererSettings>& Override()
{
    static std::optional<RendererSettings> value;
    return value;
}

} // namespace

RendererSettings ReadRendererSettings(const wxConfigBase* config)
{
    RendererSettings s;
    if (!config)
        return s;
    wxString text;
    long dpi = 0;
    if (config->Read("resolution", &text) && text.Trim().Trim(false).ToLong(&dpi) && dpi >= 1 &&
        dpi <= 2400)
        s.resolution = static_cast<int>(dpi);
    config->Read("pdfViewer", &s.pdfViewer);
    return s;
}

void WriteRendererSettings(wxConfigBase& config, const RendererSettings& s)
{
    config.Write("resolution", static_cast<long>(s.resolution));
    config.Write("pdfViewer", s.pdfViewer);
    config.Flush();
}

RendererSettings CurrentRendererSettings()
{
    if (Override())
        return *Override();
    return ReadRendererSettings(appConfig);
}

void SetRendererSettingsOverride(const RendererSettings* settings)
{
    if (settings)
        Override() = *settings;
    else
        Override().reset();
}
