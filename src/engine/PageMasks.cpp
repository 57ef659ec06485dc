#include "engine/PageMasks.h"

#include <algorithm>
#include <cmath>

#include "engine/PageCompare.h"

namespace {

double PixelsPerPoint(int resolution)
{
    return (resolution > 0 ? resolution : 72) / 72.0;
}

// A mask edge this close to a pixel edge is on it: points are not exact in
// binary, and a mask drawn on whole pixels must not grow by one.
constexpr double kSlack = 1e-6;

// A coordinate in pixels kept within [0, limit]; NaN counts as 0.
int ClampPixel(double value, int limit)
{
    if (!(value > 0))
        return 0;
    if (value >= limit)
        return limit;
    return int(value);
}

}  // namespace

std::vector<PageMask> MasksOfPage(const std::vector<PageMask>& masks, int page)
{
    std::vector<PageMask> own;
    for (const PageMask& mask : masks)
        if (mask.page == kEveryPage || mask.page == page)
            own.push_back(mask);
    return own;
}

MaskArea MaskPixels(const PageMask& mask, int resolution, int width, int height)
{
    const double scale = PixelsPerPoint(resolution);
    // A pixel is covered when the rectangle touches it: edges round outwards.
    MaskArea area;
    area.x0 = ClampPixel(std::floor(std::min(mask.x0, mask.x1) * scale + kSlack), width);
    area.y0 = ClampPixel(std::floor(std::min(mask.y0, mask.y1) * scale + kSlack), height);
    area.x1 = ClampPixel(std::ceil(std::max(mask.x0, mask.x1) * scale - kSlack), width);
    area.y1 = ClampPixel(std::ceil(std::max(mask.y0, mask.y1) * scale - kSlack), height);
    if (area.Empty())
        area = MaskArea{};
    return area;
}

PageMask MaskFromPixels(int page, double x0, double y0, double x1, double y1, int resolution)
{
    const double scale = PixelsPerPoint(resolution);
    // An edge in points: rounded to two decimals when that still gives the
    // same pixel edge, which keeps the file readable; exact otherwise.
    auto edge = [scale](double pixels, bool leading) {
        const double exact = pixels / scale;
        const double rounded = std::round(exact * 100.0) / 100.0;
        const double back = rounded * scale;
        const bool same =
            leading ? std::floor(back + kSlack) == pixels : std::ceil(back - kSlack) == pixels;
        return same ? rounded : exact;
    };
    return PageMask{page, edge(std::min(x0, x1), true), edge(std::min(y0, y1), true),
                    edge(std::max(x0, x1), false), edge(std::max(y0, y1), false)};
}

int ApplyMasks(RgbImage& diff, const RgbImage& first, const std::vector<PageMask>& masks,
               int resolution)
{
    if (masks.empty() || !diff.IsOk() || !first.IsOk() || diff.GetSize() != first.GetSize())
        return 0;
    const int width = diff.GetWidth();
    const int height = diff.GetHeight();
    unsigned char* out = diff.GetData();
    const unsigned char* page = first.GetData();
    int repainted = 0;
    for (const PageMask& mask : masks) {
        const MaskArea area = MaskPixels(mask, resolution, width, height);
        for (int y = area.y0; y < area.y1; ++y) {
            const std::size_t row = std::size_t(y) * std::size_t(width) * 3;
            for (int x = area.x0; x < area.x1; ++x) {
                unsigned char* p = out + row + 3 * std::size_t(x);
                if (p[0] != 255 || p[1] != 0 || p[2] != 0)
                    continue;  // not red, or already repainted by another mask
                const unsigned char* f = page + row + 3 * std::size_t(x);
                p[0] = p[1] = p[2] = FadedGrey(f[0], f[1], f[2]);
                ++repainted;
            }
        }
    }
    return repainted;
}
