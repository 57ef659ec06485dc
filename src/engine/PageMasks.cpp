#include "engine/PageMasks.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

namespace {

// ApplyMasks with the grey under a red pixel given by `greyUnder` (its
// offset y * width + x).
template <typename GreyUnder>
int RepaintMaskedRed(RgbImage& diff, const std::vector<PageMask>& masks, int resolution,
                     const GreyUnder& greyUnder)
{
    const int width = diff.GetWidth();
    const int height = diff.GetHeight();
    unsigned char* out = diff.GetData();
    // One sweep down the image, whatever the number of masks: each mask
    // adds its columns where its first row starts and takes them away after
    // its last row, and a row is painted along the covered runs of columns,
    // recomputed only on rows where a mask starts or ends. The cost is masks
    // plus pixels, never masks times pixels (40,000 masks of the whole page
    // cost one pass).
    struct Edge {
        int y, x0, x1, step;
    };
    std::vector<Edge> edges;
    edges.reserve(masks.size() * 2);
    for (const PageMask& mask : masks) {
        const MaskArea area = MaskPixels(mask, resolution, width, height);
        if (area.Empty())
            continue;
        edges.push_back({area.y0, area.x0, area.x1, +1});
        edges.push_back({area.y1, area.x0, area.x1, -1});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y < b.y; });
    std::vector<int> delta(std::size_t(width) + 1, 0);
    std::vector<std::pair<int, int>> runs;  // covered columns [first, end)
    int repainted = 0;
    std::size_t next = 0;
    for (int y = edges.empty() ? height : edges.front().y; y < height;) {
        if (next < edges.size() && edges[next].y == y) {
            for (; next < edges.size() && edges[next].y == y; ++next) {
                delta[std::size_t(edges[next].x0)] += edges[next].step;
                delta[std::size_t(edges[next].x1)] -= edges[next].step;
            }
            runs.clear();
            int cover = 0;
            for (int x = 0; x < width; ++x) {
                const bool was = cover > 0;
                cover += delta[std::size_t(x)];
                if (cover > 0 && !was)
                    runs.push_back({x, width});
                else if (cover <= 0 && was)
                    runs.back().second = x;
            }
        }
        const int stop = next < edges.size() ? std::min(edges[next].y, height) : height;
        if (runs.empty()) {
            y = stop;
            continue;
        }
        for (; y < stop; ++y) {
            const std::size_t row = std::size_t(y) * std::size_t(width) * 3;
            for (const auto& [x0, x1] : runs) {
                for (int x = x0; x < x1; ++x) {
                    unsigned char* p = out + row + 3 * std::size_t(x);
                    if (p[0] != 255 || p[1] != 0 || p[2] != 0)
                        continue;  // not red
                    p[0] = p[1] = p[2] = greyUnder(std::size_t(y) * std::size_t(width) + x);
                    ++repainted;
                }
            }
        }
    }
    return repainted;
}

}  // namespace

int ApplyMasks(RgbImage& diff, const RgbImage& first, const std::vector<PageMask>& masks,
               int resolution)
{
    if (masks.empty() || !diff.IsOk() || !first.IsOk() || diff.GetSize() != first.GetSize())
        return 0;
    const unsigned char* page = first.GetData();
    return RepaintMaskedRed(diff, masks, resolution, [page](std::size_t offset) {
        const unsigned char* f = page + 3 * offset;
        return FadedGrey(f[0], f[1], f[2]);
    });
}

int ApplyMasks(RgbImage& diff, const std::function<std::uint8_t(std::size_t)>& greyUnder,
               const std::vector<PageMask>& masks, int resolution)
{
    if (masks.empty() || !diff.IsOk())
        return 0;
    return RepaintMaskedRed(diff, masks, resolution, greyUnder);
}
