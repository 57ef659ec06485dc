/*
 * Keeps one flag that counts as on unless the configuration holds a number equal to zero.
 */
#include "settings/ReusePagesSetting.h"

#include <wx/confbase.h>

#include "settings/AppSettings.h"

bool ReadReusePages(const wxConfigBase* config)
{
    wxString text;
    long value = 0;
    if (!config || !config->Read(kReusePagesKey, &text) || !text.Trim().Trim(false).ToLong(&value))
        return true;
    return value != 0;
}

void WriteReusePages(wxConfigBase& config, bool reusePages)
{
    // The flag is stored as 1 or 0, which ReadReusePages parses as a number.
    config.Write(kReusePagesKey, reusePages);
    FlushConfig(config);
}
