/*
 * Keeps one on/off switch in the configuration as 1 or 0 and lets an override held in a
 * function-local static take precedence when the viewer asks for it.
 */
#include "settings/ViewerSettings.h"

#include <optional>

#include <wx/confbase.h>

#include "settings/AppSettings.h"
#include "settings/AppState.h"

namespace {

std::optional<bool>& Override()
{
    static std::optional<bool> value;
    return value;
}

}  // namespace

bool ReadCentreOnChange(const wxConfigBase* config)
{
    wxString text;
    long value = 1;
    // Any whole number other than 0, such as 2 or -1, counts as on.
    if (!config || !config->Read(kCentreOnChangeKey, &text) || !text.ToLong(&value))
        return true;
    return value != 0;
}

void WriteCentreOnChange(wxConfigBase& config, bool on)
{
    config.Write(kCentreOnChangeKey, on ? 1L : 0L);
    FlushConfig(config);
}

bool CentreOnChange()
{
    // Tests whether an override exists, not its value, so an override of false still wins.
    if (Override())
        return *Override();
    return ReadCentreOnChange(appConfig);
}

void SetCentreOnChangeOverride(const bool* on)
{
    if (on)
        Override() = *on;
    else
        Override().reset();
}
