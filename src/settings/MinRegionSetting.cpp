/*
 * Parses, loads and stores the minimum region size. Typed and stored values pass through the same
 * parser, so both obey the same rules.
 */
#include "settings/MinRegionSetting.h"

#include <climits>

#include <wx/confbase.h>

#include "settings/AppSettings.h"

wxString ParseMinRegionPixelsText(const wxString& text, int& value)
{
    wxString trimmed = text;
    trimmed.Trim().Trim(false);
    long long number = 0;
    // Ten characters hold INT_MAX and keep the sum far below the long long limit. Leading zeros
    // count too: eleven characters are refused even for a small number.
    bool ok = !trimmed.empty() && trimmed.length() <= 10;
    for (const wxUniChar c : trimmed) {
        if (!ok)
            break;
        if (c < '0' || c > '9')
            ok = false;
        else
            number = number * 10 + (c.GetValue() - '0');
    }
    // Catches ten-digit values that are too large, such as 2147483648, before the cast to int.
    if (!ok || number > INT_MAX)
        return "The minimum region size must be a whole number of pixels from 0 to 2147483647, "
               "not '" +
               text + "'.";
    value = int(number);
    return {};
}

int ReadMinRegionPixels(const wxConfigBase* config)
{
    wxString text;
    int value = 0;
    // The parser's message is dropped here; a stored "-5" or "12px" simply gives 0.
    if (!config || !config->Read(kMinRegionPixelsKey, &text) ||
        !ParseMinRegionPixelsText(text, value).empty())
        return 0;
    return value;
}

void WriteMinRegionPixels(wxConfigBase& config, int minRegionPixels)
{
    config.Write(kMinRegionPixelsKey, static_cast<long>(minRegionPixels));
    FlushConfig(config);
}
