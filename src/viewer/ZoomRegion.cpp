/*
 * Works out where the viewer's panes draw an image and which part of it they show, then samples
 * the pixels. A ZoomState carries the zoom, the fitted picture size and the region's centre from
 * call to call, and LayOutOverview turns it into a region in image pixels. PlaceDetail and
 * PlacePreview yield a Placement that ScaleVisiblePart can render, while PaneRectOf and
 * ImagePixelAt map between image and pane through a Placement. CentreOn relies on the picture size
 * stored by an earlier ComputeOverview, which LayOutOverview and CentreOnImagePoint run
 * themselves.
 */
#include "viewer/ZoomRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Truncates toward zero into an int, saturating instead of overflowing (a
// tiny image in a large pane gives huge intermediate sizes).
int TruncToInt(double value)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    constexpr double hi = std::numeric_limits<int>::max();
    constexpr double lo = std::numeric_limits<int>::min();
    if (value >= hi)
        return std::numeric_limits<int>::max();
    if (value <= lo)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace

// Cubes the root, so equal steps of it change the zoom more the higher it is: root 2 gives 8, root
// 2.1 about 9.26.
void ApplyZoomLimits(ZoomState& state)
{
    if (state.zoomRoot < 0)
        state.zoomRoot = 0;
    state.zoom = state.zoomRoot * state.zoomRoot * state.zoomRoot;
    if (state.zoom > kMaxZoom) {
        state.zoom = kMaxZoom;
        // The root moves to the limit too, or steps taken past it would have to be undone before
        // the zoom changed again.
        state.zoomRoot = std::cbrt(kMaxZoom);
    }
    if (state.zoom < kMinZoom) {
        state.zoom = kMinZoom;
        state.zoomRoot = std::cbrt(kMinZoom);
    }
    state.clearOnPaint = false;
}

// Tries the pane's full height first and falls back to its full width. An image of 4000 x 2000 in
// a 200 x 200 pane gives w = 400, too wide, so the picture becomes 200 x 100 with 20 image pixels
// per overview pixel.
bool ComputeOverview(ZoomState& state, int imageW, int imageH, int cw, int ch)
{
    if (imageW <= 0 || imageH <= 0 || cw <= 0 || ch <= 0)
        return false;
    const double aspect = static_cast<double>(imageW) / imageH;
    int w = TruncToInt(ch * aspect);
    int h = ch;
    if (w > cw) {
        h = TruncToInt(cw / aspect);
        w = cw;
    }
    // A picture without pixels (a very thin image in a small pane) would
    // make the image-per-pixel scale infinite.
    if (w <= 0 || h <= 0)
        return false;
    state.overviewW = w;
    state.overviewH = h;
    state.imagePerOverviewPixel = static_cast<double>(imageW) / w;
    // LayOutOverview divides by the zoom, so it must not stay at 0.
    if (state.zoom < kMinZoom)
        state.zoom = kMinZoom;
    return true;
}

OverviewLayout LayOutOverview(ZoomState& state, int imageW, int imageH, int cw, int ch)
{
    OverviewLayout layout;
    if (!ComputeOverview(state, imageW, imageH, cw, ch))
        return layout;

    const double s = state.imagePerOverviewPixel;
    // The region covers what a pane of this size shows at the zoom. With s = 20, a 200 x 200 pane
    // and zoom 2 it is 5 overview pixels wide: 100 image pixels, magnified to 200.
    state.regionW = std::min(TruncToInt(cw / s / state.zoom), state.overviewW);
    state.regionH = std::min(TruncToInt(ch / s / state.zoom), state.overviewH);

    // Only the low side is corrected in the state; past the far edges, the limits on left and top
    // hold the region back.
    state.centreX = std::max(state.centreX, 0);
    state.centreY = std::max(state.centreY, 0);

    // 64-bit so that a centre dragged far off the picture cannot overflow.
    int64_t left = static_cast<int64_t>(state.centreX) - state.regionW / 2;
    int64_t top = static_cast<int64_t>(state.centreY) - state.regionH / 2;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    // The vertical limit is one pixel tighter than the horizontal one, so
    // a region of the picture's full height starts one pixel above it.
    left = std::min<int64_t>(left, state.overviewW - state.regionW);
    top = std::min<int64_t>(top, state.overviewH - state.regionH - 1);

    // The picture sits against the pane's bottom-right corner; CentreOn takes off the same offset.
    const int pictureX = cw - state.overviewW;
    const int pictureY = ch - state.overviewH;
    layout.picture = IntRect(pictureX, pictureY, state.overviewW, state.overviewH);
    layout.outline = IntRect(pictureX + static_cast<int>(left), pictureY + static_cast<int>(top),
                             state.regionW, state.regionH);

    ImageRegion& r = layout.region;
    r.x0 = std::max(TruncToInt(static_cast<double>(left) * s), 0);
    // A top of -1 scales to a negative row, raised to 0 here; r.y1 is then measured from the
    // raised value.
    r.y0 = std::max(TruncToInt(static_cast<double>(top) * s), 0);
    r.x1 = TruncToInt(state.regionW * s + r.x0);
    r.y1 = TruncToInt(state.regionH * s + r.y0);
    if (r.x1 >= imageW)
        r.x1 = imageW;
    // The scale comes from the truncated width, so the height can overshoot: 300 x 400 in a 50 x
    // 50 pane fits as 37 x 50 with s about 8.108, and at zoom 0.1 the region's end comes to 405.
    if (r.y1 >= imageH)
        r.y1 = imageH;
    layout.valid = true;
    return layout;
}

// Uses the picture size already in the state, so the overview must have been computed for this
// pane. With a 200 x 100 picture in a 200 x 200 pane, (50, 150) becomes the centre (50, 50).
void CentreOn(ZoomState& state, int mx, int my, int cw, int ch)
{
    state.centreX = mx - (cw - state.overviewW);
    state.centreY = my - (ch - state.overviewH);
    state.clearOnPaint = false;
}

bool CentreOnImagePoint(ZoomState& state, double x, double y, int imageW, int imageH, int cw,
                        int ch)
{
    // Refreshes the scale the divisions below need, so no earlier layout is required.
    if (!ComputeOverview(state, imageW, imageH, cw, ch))
        return false;
    state.centreX = TruncToInt(x / state.imagePerOverviewPixel);
    state.centreY = TruncToInt(y / state.imagePerOverviewPixel);
    state.clearOnPaint = false;
    return true;
}

IntRect OverviewOutlineOf(const OverviewLayout& layout, const ZoomState& state, int x, int y,
                          int width, int height)
{
    const double s = state.imagePerOverviewPixel;
    if (!layout.valid || s <= 0)
        return {};
    // Rounding outwards takes in each overview pixel the rectangle touches: with s = 20, x = 45
    // and width 10 give left 2 and right 3, and the margin makes the outline 3 wide.
    const int left = TruncToInt(std::floor(x / s));
    const int top = TruncToInt(std::floor(y / s));
    // Adding as double keeps x + width from overflowing an int.
    const int right = TruncToInt(std::ceil((static_cast<double>(x) + width) / s));
    const int bottom = TruncToInt(std::ceil((static_cast<double>(y) + height) / s));
    return IntRect(layout.picture.x + left - 1, layout.picture.y + top - 1, right - left + 2,
                   bottom - top + 2);
}

IntRect PaneRectOf(const Placement& placement, int x0, int y0, int x1, int y1)
{
    const IntRect& from = placement.source;
    const IntRect& to = placement.target;
    if (!placement.valid || from.width <= 0 || from.height <= 0)
        return {};
    const double sx = double(to.width) / from.width;
    const double sy = double(to.height) / from.height;
    const int left = to.x + TruncToInt(std::floor((x0 - from.x) * sx));
    const int top = to.y + TruncToInt(std::floor((y0 - from.y) * sy));
    const int right = to.x + TruncToInt(std::ceil((x1 - from.x) * sx));
    const int bottom = to.y + TruncToInt(std::ceil((y1 - from.y) * sy));
    // At least one pixel each way, so an empty range that falls on a pixel boundary still yields a
    // visible rectangle.
    return IntRect(left, top, std::max(right - left, 1), std::max(bottom - top, 1));
}

// The inverse of PaneRectOf for a single point. With a source 50 wide from x = 100 and a target
// 200 wide from 0, mx = 7 gives 101.75 and so pixel 101.
bool ImagePixelAt(const Placement& placement, int mx, int my, IntPoint& pixel)
{
    const IntRect& from = placement.source;
    const IntRect& to = placement.target;
    if (!placement.valid || to.width <= 0 || to.height <= 0 || from.width <= 0 || from.height <= 0)
        return false;
    const double x = from.x + (mx - to.x) * double(from.width) / to.width;
    const double y = from.y + (my - to.y) * double(from.height) / to.height;
    // Positions outside the target give the nearest edge pixel of the source, not a failure.
    pixel.x = std::clamp(TruncToInt(std::floor(x)), from.x, from.x + from.width - 1);
    pixel.y = std::clamp(TruncToInt(std::floor(y)), from.y, from.y + from.height - 1);
    return true;
}

Placement PlaceDetail(const ImageRegion& region, int imageW, int imageH, int cw, int ch,
                      bool alignBottomRight)
{
    Placement p;
    const int rw = region.x1 - region.x0;
    const int rh = region.y1 - region.y0;
    // An empty region, or one that does not lie inside this image (a page
    // image smaller than the difference image), yields no picture.
    if (rw <= 0 || rh <= 0 || cw <= 0 || ch <= 0 || region.x0 < 0 || region.y0 < 0 ||
        region.x1 > imageW || region.y1 > imageH)
        return p;

    int tw = cw;
    int th = ch;
    const double regionAspect = static_cast<double>(rw) / rh;
    // One pixel of slack, since truncation in LayOutOverview can leave a full-width region one
    // short. The target may outgrow the pane: a 2:1 region in a 200 x 200 pane becomes 400 wide,
    // and aligned bottom-right it starts at x = -200.
    if (rw >= imageW - 1)
        tw = TruncToInt(regionAspect * ch);
    else if (rh >= imageH - 1)
        th = TruncToInt(cw / regionAspect);
    if (tw <= 0 || th <= 0)
        return p;

    p.valid = true;
    p.source = IntRect(region.x0, region.y0, rw, rh);
    p.target = alignBottomRight ? IntRect(cw - tw, ch - th, tw, th) : IntRect(0, 0, tw, th);
    return p;
}

Placement PlacePreview(int imageW, int imageH, int cw, int ch)
{
    Placement p;
    if (imageW <= 0 || imageH <= 0 || cw <= 0 || ch <= 0)
        return p;
    // Saturates for extremely wide images, and comes to 0 for very narrow ones, which leaves the
    // placement invalid.
    const int tw = TruncToInt(static_cast<double>(imageW) / imageH * ch);
    if (tw <= 0)
        return p;
    p.valid = true;
    p.source = IntRect(0, 0, imageW, imageH);
    p.target = IntRect(0, 0, tw, ch);
    return p;
}

RgbImage ScaleVisiblePart(const RgbImage& image, const Placement& placement, int cw, int ch,
                          IntPoint& at)
{
    // Set before the early returns, so the caller gets a defined position with an empty picture
    // too.
    at = IntPoint{0, 0};
    if (!placement.valid || !image.IsOk())
        return {};
    const IntRect& src = placement.source;
    const IntRect& dst = placement.target;
    // The loops read raw bytes, so the source must lie wholly inside the image; GetRight and
    // GetBottom are inclusive.
    if (src.x < 0 || src.y < 0 || src.width <= 0 || src.height <= 0 ||
        src.GetRight() >= image.GetWidth() || src.GetBottom() >= image.GetHeight() ||
        dst.width <= 0 || dst.height <= 0)
        return {};

    // Visible target columns and rows, relative to the target's corner.
    const int64_t vx0 = std::max<int64_t>(0, -static_cast<int64_t>(dst.x));
    const int64_t vy0 = std::max<int64_t>(0, -static_cast<int64_t>(dst.y));
    // For a target 400 wide at x = -200 in a pane 200 wide, the visible columns run from 200 to
    // 400.
    const int64_t vx1 = std::min<int64_t>(dst.width, static_cast<int64_t>(cw) - dst.x);
    const int64_t vy1 = std::min<int64_t>(dst.height, static_cast<int64_t>(ch) - dst.y);
    if (vx1 <= vx0 || vy1 <= vy0)
        return {};
    const int outW = static_cast<int>(vx1 - vx0);
    const int outH = static_cast<int>(vy1 - vy0);

    RgbImage out(outW, outH, false);
    const unsigned char* in = image.GetData();
    unsigned char* o = out.GetData();
    const size_t inStride = static_cast<size_t>(image.GetWidth()) * 3;

    // Source byte offset of every visible column: floor(t * srcW / dstW).
    std::vector<size_t> column(static_cast<size_t>(outW));
    for (int i = 0; i < outW; ++i) {
        const int64_t t = vx0 + i;
        // The 64-bit t keeps the product from overflowing. As t stays below dst.width, the column
        // stays inside the source: 100 columns drawn 400 wide map t = 203 to column 50.
        column[static_cast<size_t>(i)] = static_cast<size_t>(src.x + t * src.width / dst.width) * 3;
    }

    const unsigned char* lastRow = nullptr;
    unsigned char* lastOut = nullptr;
    for (int j = 0; j < outH; ++j) {
        const int64_t t = vy0 + j;
        const int64_t sy = src.y + t * src.height / dst.height;
        const unsigned char* row = in + static_cast<size_t>(sy) * inStride;
        unsigned char* dstRow = o + static_cast<size_t>(j) * outW * 3;
        // sy never decreases as j grows, so equal source rows are adjacent and remembering the
        // last one is enough.
        if (row == lastRow) {
            // Magnified rows repeat: copy the row already made.
            std::memcpy(dstRow, lastOut, static_cast<size_t>(outW) * 3);
            continue;
        }
        const size_t* col = column.data();
        unsigned char* d = dstRow;
        for (int i = 0; i < outW; ++i, d += 3) {
            const unsigned char* s = row + col[i];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
        lastRow = row;
        lastOut = dstRow;
    }
    at = IntPoint{static_cast<int>(dst.x + vx0), static_cast<int>(dst.y + vy0)};
    return out;
}

// Top and bottom strips take the full pane width, the side strips only the covered rows, so the
// parts never overlap.
std::vector<IntRect> UncoveredParts(const IntRect& covered, int cw, int ch)
{
    std::vector<IntRect> parts;
    const IntRect pane(0, 0, cw, ch);
    if (cw <= 0 || ch <= 0)
        return parts;
    const IntRect c = covered.Intersect(pane);
    // A picture wholly off the pane leaves all of it to clear.
    if (c.IsEmpty()) {
        parts.push_back(pane);
        return parts;
    }
    if (c.y > 0)
        parts.emplace_back(0, 0, cw, c.y);
    if (c.GetBottom() < ch - 1)
        parts.emplace_back(0, c.GetBottom() + 1, cw, ch - 1 - c.GetBottom());
    if (c.x > 0)
        parts.emplace_back(0, c.y, c.x, c.height);
    if (c.GetRight() < cw - 1)
        parts.emplace_back(c.GetRight() + 1, c.y, cw - 1 - c.GetRight(), c.height);
    return parts;
}
