// The arithmetic of the viewer's image panes: the zoom, the fitted overview
// picture, the region marked on it and where each pane draws its picture.
// No window or device context here: the panes call these functions and only
// draw the results.
#pragma once

#include <vector>

#include "engine/RgbImage.h"

inline constexpr double kMaxZoom = 30.0;
inline constexpr double kMinZoom = 0.1;

// Zoom and region state of the overview pane.
struct ZoomState {
    bool clearOnPaint = true;  // clear the pane before the next paint
    int overviewW = 0;         // size of the fitted overview picture
    int overviewH = 0;
    int centreX = 0;  // centre of the region in overview pixels
    int centreY = 0;
    int regionW = 0;  // size of the region in overview pixels
    int regionH = 0;
    double zoomRoot = 1.0;  // cube root of the zoom; steps act on it
    double zoom = 1.0;      // magnification of the detail panes
    double imagePerOverviewPixel = 0.0;
};

// A region of an image in image pixels; right and bottom edges exclusive.
struct ImageRegion {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool operator==(const ImageRegion&) const = default;
};

// Keeps the zoom within 0.1 to 30 (a negative root counts as 0) and derives
// it from zoomRoot. Clears clearOnPaint: a zoom step repaints in place.
void ApplyZoomLimits(ZoomState& state);

// Fits a picture of the image into a pane of cw x ch pixels, keeping the
// image's aspect. Returns false, leaving the state untouched, when the image
// is empty or the fitted picture would have no pixels.
bool ComputeOverview(ZoomState& state, int imageW, int imageH, int cw, int ch);

// What the overview pane draws and hands on to the detail panes.
struct OverviewLayout {
    bool valid = false;  // false: the pane shows nothing
    IntRect picture;     // where the fitted overview picture goes
    IntRect outline;     // the region's rectangle in pane coordinates
    ImageRegion region;  // the region in image pixels
};

// The overview pane's painting arithmetic: fits the overview, sizes the
// region by the zoom, keeps it on the picture and converts it to image
// pixels. Stores the clamped centre and the region size in `state`.
OverviewLayout LayOutOverview(ZoomState& state, int imageW, int imageH, int cw, int ch);

// Moves the region's centre to the pane position (mx, my); positions off
// the picture are brought back by the next layout.
void CentreOn(ZoomState& state, int mx, int my, int cw, int ch);

// Centres the region on the image point (x, y), in image pixels, for a
// pane of cw x ch. False, leaving the state untouched, when the overview
// cannot be laid out (an empty image or pane).
bool CentreOnImagePoint(ZoomState& state, double x, double y, int imageW, int imageH, int cw,
                        int ch);

// Where a rectangle of the image (image pixels) shows on the overview
// picture of `layout`: scaled, and one pixel outside it all round so that
// even a one-pixel change gets a visible outline.
IntRect OverviewOutlineOf(const OverviewLayout& layout, const ZoomState& state, int x, int y,
                          int width, int height);

// A rectangle of an image, scaled to a target size and placed in a pane.
struct Placement {
    bool valid = false;  // false: nothing to draw, the pane is only cleared
    IntRect source;      // part of the image
    IntRect target;      // where the whole scaled part lands (may exceed the pane)
};

// Where the image pixels from (x0, y0) to (x1, y1), right and bottom
// exclusive, land in a pane showing `placement` (the overview's is its
// whole image on `layout.picture`). Empty for an invalid placement.
IntRect PaneRectOf(const Placement& placement, int x0, int y0, int x1, int y1);

// The image pixel under pane position (mx, my) of a pane showing
// `placement`, kept inside the placement's source. False when the
// placement is invalid.
bool ImagePixelAt(const Placement& placement, int mx, int my, IntPoint& pixel);

// The detail panes: the region scaled to fill the pane, or fitted by its
// aspect when it spans the image's whole width or height. Drawn from the
// top-left corner, or against the bottom-right one.
Placement PlaceDetail(const ImageRegion& region, int imageW, int imageH, int cw, int ch,
                      bool alignBottomRight);

// The preview pane: the whole image at the pane's height, from the left;
// a picture wider than the pane is cut at the right edge.
Placement PlacePreview(int imageW, int imageH, int cw, int ch);

// The part of the placement that falls inside a pane of cw x ch, scaled by
// plain pixel sampling. Only the visible pixels are computed, so a large
// magnification costs no more than the pane's size. `at` receives the
// pane position of the returned picture. Empty when nothing is visible.
RgbImage ScaleVisiblePart(const RgbImage& image, const Placement& placement, int cw, int ch,
                          IntPoint& at);

// The parts of a cw x ch pane that `covered` leaves uncovered (up to four
// rectangles), which a pane clears so that nothing stale shows there.
std::vector<IntRect> UncoveredParts(const IntRect& covered, int cw, int ch);
