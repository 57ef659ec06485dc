/*
 * Keeps one flag in the shared configuration, read as text so that a value that is not a number
 * counts as off.
 */
#include "settings/AlignPagesSetting.h"

#include <wx/confbase.h>

#include "settings/AppSettings.h"

bool ReadAlignPages(const wxConfigBase* config)
{
    wxString text;
    long value = 0;
    // The null test must come first, since the next operand dereferences config.
    if (!config || !config->Read(kAlignPagesKey, &text) || !text.Trim().Trim(false).ToLong(&value))
        return false;
    return value != 0;
}

void WriteAlignPages(wxConfigBase& config, bool alignPages)
{
    config.Write(kAlignPagesKey, alignPages);
    FlushConfig(config);
}
