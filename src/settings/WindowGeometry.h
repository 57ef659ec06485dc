// The main window's remembered position and size.
#pragma once

class wxConfigBase;

struct WindowGeometry {
    int x = 100;
    int y = 100;
    int width = 900;
    int height = 500;
};

// Reads "xPos", "yPos", "width" and "height"; missing or unreadable values
// take the defaults 100, 100, 900, 500.
WindowGeometry ReadWindowGeometry(wxConfigBase& config);
void WriteWindowGeometry(wxConfigBase& config, const WindowGeometry& g);

// Places the window wholly on a display of the given size. Stored values
// that no display can have (a size below 1, or any value beyond the
// +-32767 pixels a screen coordinate can reach) give the defaults; a width
// or height larger than the display shrinks to it; then a negative x or y
// becomes 0 and a right or bottom edge beyond the display is pulled back.
// Computed without overflow for any int.
WindowGeometry ClampToDisplay(WindowGeometry g, int displayWidth, int displayHeight);
