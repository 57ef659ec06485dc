// The windows' edge of the core's image and geometry types: the toolkit's
// image, rectangle and point made from the core's, and the toolkit's image
// handlers that the windows themselves use (icons, help pictures).
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

#include "engine/RgbImage.h"

// Registers the toolkit's image handlers for the windows, then the core's
// codec settings (RegisterImageCodecs), which the handlers would undo.
void RegisterWindowImageCodecs();

// A toolkit image with a copy of `image`'s pixels; invalid for an invalid
// image.
wxImage ToWxImage(const RgbImage& image);

inline wxRect ToWxRect(const IntRect& r)
{
    return wxRect(r.x, r.y, r.width, r.height);
}

inline wxPoint ToWxPoint(const IntPoint& p)
{
    return wxPoint(p.x, p.y);
}
