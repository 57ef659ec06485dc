// Letting real windows paint, and capturing what they show.
#pragma once

#include <utility>
#include <vector>

#include <wx/image.h>

class wxWindow;

// Runs the event loop's pending work for about `milliseconds`.
void PumpEvents(int milliseconds = 50);

// The client area of `window` after it has painted (pumped for
// `settleMs`); an invalid image when it has no area.
wxImage CaptureClientArea(wxWindow* window, int settleMs = 100);

// Whole windows, menu bar and status bar included, from one capture of the
// screen, in the order given: the toolkit's screen context returns stale
// pixels when it is read a second time in a process.
std::vector<wxImage> CaptureWholeWindows(const std::vector<wxWindow*>& windows, int settleMs);
