#include "engine/ChangedRegions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>

namespace {

constexpr int kMergeDistanceAt72Dpi = 6;

// A horizontal run of red pixels in one row; `last` inclusive.
struct Run {
    int y;
    int first;
    int last;
};

// Union-find over run indexes, with path halving; the smaller index becomes
// the root, so a region's root is its first run in reading order.
class RunSets {
public:
    explicit RunSets(std::size_t n) : parent(n)
    {
        for (std::size_t i = 0; i < n; ++i)
            parent[i] = i;
    }
    std::size_t Find(std::size_t i)
    {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }
    void Join(std::size_t a, std::size_t b)
    {
        a = Find(a);
        b = Find(b);
        if (a < b)
            parent[b] = a;
        else if (b < a)
            parent[a] = b;
    }

private:
    std::vector<std::size_t> parent;
};

bool IsRed(const std::uint8_t* p)
{
    return p[1] == 0 && p[0] == 255 && p[2] == 0;
}

}  // namespace

int RegionMergeDistance(int dpi)
{
    if (dpi <= 0)
        dpi = 72;
    const long distance = std::lround(double(kMergeDistanceAt72Dpi) * dpi / 72.0);
    return int(std::max(1L, distance));
}

void SortLargestFirst(std::vector<ChangedRegion>& regions)
{
    std::sort(regions.begin(), regions.end(), [](const ChangedRegion& a, const ChangedRegion& b) {
        if (a.pixels != b.pixels)
            return a.pixels > b.pixels;
        if (a.y != b.y)
            return a.y < b.y;
        return a.x < b.x;
    });
}

std::vector<ChangedRegion> FindChangedRegions(const std::uint8_t* rgb, int width, int height,
                                              int dpi, const std::uint8_t* redRows)
{
    std::vector<ChangedRegion> regions;
    if (!rgb || width <= 0 || height <= 0)
        return regions;
    const int d = RegionMergeDistance(dpi);

    // The red runs of every row, in reading order, and where each row's
    // runs begin.
    std::vector<Run> runs;
    std::vector<std::size_t> rowStart(std::size_t(height) + 1, 0);
    const std::size_t rowBytes = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        rowStart[std::size_t(y)] = runs.size();
        if (redRows && !redRows[y])
            continue;
        const std::uint8_t* row = rgb + std::size_t(y) * rowBytes;
        // Every red pixel holds a 0 byte, while the faded page of a
        // difference image never does (its greys are 238 or lighter): the
        // library's search for a byte skips the unchanged parts fast.
        std::size_t at = 0;
        while (at < rowBytes) {
            const void* zero = std::memchr(row + at, 0, rowBytes - at);
            if (!zero)
                break;
            int x = int((static_cast<const std::uint8_t*>(zero) - row) / 3);
            if (!IsRed(row + std::size_t(x) * 3)) {
                at = std::size_t(x + 1) * 3;
                continue;
            }
            const int first = x;
            while (x < width && IsRed(row + std::size_t(x) * 3))
                ++x;
            runs.push_back({y, first, x - 1});
            at = std::size_t(x) * 3;
        }
    }
    rowStart[std::size_t(height)] = runs.size();
    if (runs.empty())
        return regions;

    // Two runs belong together when some pixel of one lies within d of some
    // pixel of the other along both axes: rows at most d apart, and column
    // spans that come within d of each other.
    RunSets sets(runs.size());
    std::vector<int> lastRow(std::size_t(width), -1 - d);
    std::vector<std::size_t> lastRun(std::size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        const std::size_t begin = rowStart[std::size_t(y)];
        const std::size_t end = rowStart[std::size_t(y) + 1];
        // Runs of this row closer than d are one set; each such group then
        // looks upwards once. Every column within d of the group's span
        // is within d of one of its runs (their gaps are at most d).
        // Above, every column remembers the last run that covered it and
        // its row: an older run in the same column within reach is in the
        // same set as that last one already (a column's pixels d rows apart
        // are neighbours), so looking at the last one is enough.
        for (std::size_t first = begin; first < end;) {
            std::size_t last = first;
            while (last + 1 < end && runs[last + 1].first - runs[last].last <= d) {
                sets.Join(last, last + 1);
                ++last;
            }
            const int from = std::max(0, runs[first].first - d);
            const int to = std::min(width - 1, runs[last].last + d);
            std::size_t joined = runs.size();
            for (int x = from; x <= to; ++x) {
                if (lastRow[std::size_t(x)] >= y - d && lastRun[std::size_t(x)] != joined) {
                    joined = lastRun[std::size_t(x)];
                    sets.Join(joined, first);
                }
            }
            first = last + 1;
        }
        for (std::size_t i = begin; i < end; ++i) {
            for (int x = runs[i].first; x <= runs[i].last; ++x) {
                lastRow[std::size_t(x)] = y;
                lastRun[std::size_t(x)] = i;
            }
        }
    }

    // One region per set, its box and count gathered from its runs.
    std::vector<std::ptrdiff_t> regionOf(runs.size(), -1);
    struct Box {
        int x0, y0, x1, y1;
        long long pixels;
    };
    std::vector<Box> boxes;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const std::size_t root = sets.Find(i);
        if (regionOf[root] < 0) {
            regionOf[root] = std::ptrdiff_t(boxes.size());
            boxes.push_back({run.first, run.y, run.last, run.y, 0});
        }
        Box& box = boxes[std::size_t(regionOf[root])];
        box.x0 = std::min(box.x0, run.first);
        box.x1 = std::max(box.x1, run.last);
        box.y1 = std::max(box.y1, run.y);
        box.pixels += run.last - run.first + 1;
    }
    regions.reserve(boxes.size());
    for (const Box& box : boxes)
        regions.push_back({box.x0, box.y0, box.x1 - box.x0 + 1, box.y1 - box.y0 + 1, box.pixels});
    SortLargestFirst(regions);
    return regions;
}

std::vector<ChangedRegion> FindChangedRegions(const RgbImage& diff, int dpi)
{
    if (!diff.IsOk())
        return {};
    return FindChangedRegions(diff.GetData(), diff.GetWidth(), diff.GetHeight(), dpi);
}

int ImageResolution(const RgbImage& image)
{
    if (!image.IsOk())
        return 0;
    const int resolution = image.resolution.x;
    if (resolution <= 0)
        return 0;
    const ResolutionUnit unit = image.resolution.unit;
    if (unit == ResolutionUnit::Centimetres)
        return int(std::lround(resolution * 2.54));
    if (unit != ResolutionUnit::Inches)
        return 0;
    return resolution;
}

long long MinimumRegionPixelsAt(int minPixelsAt72, int dpi)
{
    if (minPixelsAt72 <= 0)
        return 0;
    // Resolutions beyond any page image's are taken as the largest whose
    // square stays below 2^31, so that N x d^2 fits in 64 bits.
    const long long d = dpi > 0 ? std::min(dpi, 46340) : 72;
    return ((long long)minPixelsAt72 * d * d + 72 * 72 / 2) / (72 * 72);
}

bool HasCountingRegion(const std::vector<ChangedRegion>& regions, int minPixelsAt72, int dpi)
{
    const long long minimum = MinimumRegionPixelsAt(minPixelsAt72, dpi);
    return std::any_of(regions.begin(), regions.end(), [minimum](const ChangedRegion& region) {
        return !RegionBelowMinimum(region, minimum);
    });
}

int PngFileResolution(const wxString& path)
{
    wxLogNull quiet;
    wxFile file;
    // Only a regular file: a FIFO would block the reader.
    wxStructStat st;
    if (wxStat(path, &st) != 0 || !S_ISREG(st.st_mode) || !file.Open(path))
        return 0;
    unsigned char signature[8];
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.Read(signature, 8) != 8 || std::memcmp(signature, kPngSignature, 8) != 0)
        return 0;
    auto bigEndian = [](const unsigned char* b) {
        return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
               (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
    };
    // The pixel size chunk comes before the image data; a few chunks at most.
    for (int chunk = 0; chunk < 64; ++chunk) {
        unsigned char head[8];
        if (file.Read(head, 8) != 8)
            return 0;
        const std::uint32_t length = bigEndian(head);
        if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0)
            return 0;
        if (std::memcmp(head + 4, "pHYs", 4) == 0) {
            unsigned char data[9];
            if (length != 9 || file.Read(data, 9) != 9 || data[8] != 1)
                return 0;
            const double perMetre = bigEndian(data);
            const long dpi = std::lround(perMetre * 0.0254);
            return dpi > 0 && dpi <= 100000 ? int(dpi) : 0;
        }
        if (length > 0x7FFFFFFF ||
            file.Seek(wxFileOffset(length) + 4, wxFromCurrent) == wxInvalidOffset)
            return 0;
    }
    return 0;
}

void SetResolutionFromPng(RgbImage& image, const wxString& path)
{
    const int dpi = PngFileResolution(path);
    if (dpi <= 0 || !image.IsOk())
        return;
    image.resolution = {dpi, dpi, ResolutionUnit::Inches};
}
