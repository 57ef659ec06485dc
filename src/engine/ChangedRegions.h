// The changed regions of a difference image: its red pixels grouped into
// connected areas, marks a few pixels apart counted as one area, each with
// its bounding box and its number of red pixels. Pure computation on packed
// RGB bytes, like the comparison itself.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "engine/RgbImage.h"

// One changed region, in pixels of the difference image.
struct ChangedRegion {
    int x = 0;  // left column of the bounding box
    int y = 0;  // top row
    int width = 0;
    int height = 0;
    long long pixels = 0;  // red pixels inside it
    bool operator==(const ChangedRegion&) const = default;
};

// Red pixels this far apart or closer, along both axes (Chebyshev distance),
// belong to one region: 6 pixels at 72 dpi (about 2 mm, so that the words
// of a changed line make one region), scaled with the resolution and
// never below 1 (plain 8-connectivity). A resolution of 0 or less counts as
// 72 dpi.
int RegionMergeDistance(int dpi);

// Groups the pure red (255, 0, 0) pixels of `rgb` (width * height * 3 bytes,
// rows top to bottom, no gap) into regions. Largest first: more red pixels
// first, then top to bottom, then left to right. The pixel counts add up to
// the number of red pixels. Empty for an empty image or null bytes.
// With `redRows` (height flags), rows whose flag is 0 are known to hold no
// red pixel and are not looked at.
std::vector<ChangedRegion> FindChangedRegions(const std::uint8_t* rgb, int width, int height,
                                              int dpi, const std::uint8_t* redRows = nullptr);
// The same for a difference image.
std::vector<ChangedRegion> FindChangedRegions(const RgbImage& diff, int dpi);

// The minimum region size, given in pixels at 72 dpi, for an image of `dpi`:
// N x (dpi / 72)^2 (the same area of the page), rounded to the nearest whole
// pixel, halves up. A resolution of 0 or less counts as 72 dpi; a negative
// minimum as 0.
long long MinimumRegionPixelsAt(int minPixelsAt72, int dpi);

// Whether a region has fewer red pixels than `minimum` (from
// MinimumRegionPixelsAt): it is listed but does not make its page
// different.
inline bool RegionBelowMinimum(const ChangedRegion& region, long long minimum)
{
    return region.pixels < minimum;
}

// Whether any of a page's regions is not below the minimum (`minPixelsAt72`
// at the page's `dpi`): whether the page counts as different. With a
// minimum of 0, whether it has any region.
bool HasCountingRegion(const std::vector<ChangedRegion>& regions, int minPixelsAt72, int dpi);

// Orders regions largest first, as FindChangedRegions returns them.
void SortLargestFirst(std::vector<ChangedRegion>& regions);

// The resolution of an image in dots per inch, from the resolution it
// records (set when it was read from a TIFF or PNG that records one); 0 when
// it records none.
int ImageResolution(const RgbImage& image);

// The resolution a PNG file records in its pixel size chunk, in dots per
// inch (read from the file's header only); 0 when the file records none
// in metres, or cannot be read.
int PngFileResolution(const wxString& path);

// Sets the image's resolution from the pixel size chunk of the PNG file it
// was read from (the reader keeps whole pixels per centimetre, which turns
// 72 dpi into 71). Nothing when the file records none.
void SetResolutionFromPng(RgbImage& image, const wxString& path);
