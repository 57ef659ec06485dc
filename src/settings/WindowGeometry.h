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

// Pulls the window onto a display of the given size: a negative x or y
// becomes 0, then a right or bottom edge beyond the display is pulled back.
// Width and height are kept, so a window larger than the display ends at a
// negative position.
WindowGeometry ClampToDisplay(WindowGeometry g, int displayWidth, int displayHeight);
