/*
 * Loads and saves the window's four numbers as separate configuration entries and fits a geometry
 * onto a display. Reading checks only that each value is an int, so a stored geometry may lie off
 * the screen until ClampToDisplay has adjusted it.
 */
#include "settings/WindowGeometry.h"

#include <algorithm>
#include <climits>

#include <wx/confbase.h>

#include "settings/AppSettings.h"

namespace {

int ReadInt(wxConfigBase& config, const wxString& key, int def)
{
    wxString text;
    long value = 0;
    // Blanks on both sides are trimmed, so " 900 " gives 900 while "900px" gives the default. The
    // range is tested before the cast because long can be wider than int.
    if (!config.Read(key, &text) || !text.Trim().Trim(false).ToLong(&value) || value < INT_MIN ||
        value > INT_MAX)
        return def;
    return static_cast<int>(value);
}

}  // namespace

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
    FlushConfig(config);
}

WindowGeometry ClampToDisplay(WindowGeometry g, int displayWidth, int displayHeight)
{
    // No display reaches beyond the range of a screen coordinate.
    constexpr int kCoordinateLimit = 32767;
    auto plausible = [](int v) { return v >= -kCoordinateLimit && v <= kCoordinateLimit; };
    // One implausible value discards all four: width 0 with x 300 gives 100, 100, 900, 500.
    if (!plausible(g.x) || !plausible(g.y) || g.width < 1 || g.height < 1 ||
        g.width > kCoordinateLimit || g.height > kCoordinateLimit)
        g = WindowGeometry{};
    // Every value is now within +-32767, so the sums below cannot overflow.
    if (displayWidth >= 1 && g.width > displayWidth)
        g.width = displayWidth;
    if (displayHeight >= 1 && g.height > displayHeight)
        g.height = displayHeight;
    if (g.x < 0)
        g.x = 0;
    // Uses the width after shrinking: x 1500 and width 900 on a 1920-pixel display give x 1020.
    if (g.x > displayWidth - g.width)
        g.x = std::max(0, displayWidth - g.width);
    if (g.y < 0)
        g.y = 0;
    if (g.y > displayHeight - g.height)
        g.y = std::max(0, displayHeight - g.height);
    return g;
}
