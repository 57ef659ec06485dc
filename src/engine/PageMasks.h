// Masks: rectangles of a page in which differences are ignored. A mask is
// given in PDF points of the page as displayed (after its rotation), origin
// at the top-left corner, x to the right and y down, so that one mask covers
// the same part of the page at every resolution. Red pixels under a mask
// are painted as the faded first page instead; the page's pixel count stays
// the percentage's denominator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/RgbImage.h"

// One mask. `page` is the page pair's number over the whole project, from
// 1; 0 masks every page.
struct PageMask {
    int page = 0;
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    bool operator==(const PageMask&) const = default;
};

inline constexpr int kEveryPage = 0;

// A rectangle of image pixels; right and bottom edges exclusive.
struct MaskArea {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const MaskArea&) const = default;
};

// The masks that apply to page pair `page` (those of that page and those of
// every page), in their order.
std::vector<PageMask> MasksOfPage(const std::vector<PageMask>& masks, int page);

// The pixels a mask covers in an image of `width` x `height` pixels made at
// `resolution` dots per inch (72 when unknown): every pixel the rectangle
// touches, clipped to the image. Empty (x0 == x1 or y0 == y1) when it lies
// outside.
MaskArea MaskPixels(const PageMask& mask, int resolution, int width, int height);

// The mask of page `page` over image pixels (x0, y0) to (x1, y1) of an
// image made at `resolution` (72 when unknown), in points, corners in any
// order: MaskPixels gives the same pixels back.
PageMask MaskFromPixels(int page, double x0, double y0, double x1, double y1, int resolution);

// Paints every red pixel of `diff` that a mask covers as the faded grey of
// the same pixel of `first` (the comparison's colour for an unmarked
// pixel), and returns how many it repainted. `first` must have the size of
// `diff`; nothing is done otherwise.
int ApplyMasks(RgbImage& diff, const RgbImage& first, const std::vector<PageMask>& masks,
               int resolution);
// The same where the first page is not at hand: `greyUnder` gives the
// faded grey under the red pixel at offset y * width + x.
int ApplyMasks(RgbImage& diff, const std::function<std::uint8_t(std::size_t)>& greyUnder,
               const std::vector<PageMask>& masks, int resolution);
