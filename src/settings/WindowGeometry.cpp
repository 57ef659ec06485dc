#include "settings/WindowGeometry.h"

#include <climits>

#include <wx/confbase.h>

namespace {

int ReadInt(wxConfigBase& config, const wxString& key, int def)
{
    wxString text;
    long value = 0;
    if (!config.Read(key, &text) || !text.Trim().Trim(false).ToLong(&value) ||
        value < INT_MIN || value > INT_MAX)
        return def;
    return static_cast<int>(value);
}

} // namespace

WindowGeometry ReadWindowGeometry(wxConfigBase& config)
{
    WindowGeometry g;
    g.x = ReadInt(config, "xPos", 100);
    g.y = ReadInt(config, "yPos", 100);
    g.width = ReadInt(config, "width", 900);
    g.height = ReadInt(config, "height", 500);
    return g;
}

void WriteWindowGeometry(wxConfigBase& config, const WindowGeometry& g)
{
    config.Write("xPos", static_cast<long>(g.x));
    config.Write("yPos", static_cast<long>(g.y));
    config.Write("width", static_cast<long>(g.width));
    config.Write("height", static_cast<long>(g.height));
    config.Flush();
}

WindowGeometry ClampToDisplay(WindowGeometry g, int displayWidth, int displayHeight)
{
    if (g.x < 0)
        g.x = 0;
    if (g.x > displayWidth - g.width)
        g.x = displayWidth - g.width;
    if (g.y < 0)
        g.y = 0;
    if (g.y > displayHeight - g.height)
        g.y = displayHeight - g.height;
    return g;
}
