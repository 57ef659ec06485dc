// A small, deliberately plain model of the page comparison rules, written
// independently of the engine: pixel by pixel, with full mark arrays and
// byte positions exactly as the rules state them. The tests hold the fast
// engine against it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Compares two RGB pictures and returns them with a difference picture, a count of differing
// pixels and a warning. RunModel first brings pictures of unequal size to a common size with Pad,
// then works through one row at a time. In each row it marks runs of similar colour whose lengths
// disagree, if asked to, then marks pixels beyond the tolerance, and last paints the row: red
// where the marks call for it, pale grey elsewhere. A run ends with its row. The pictures are
// taken by value, so the caller's own stay unchanged.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;  // packed RGB

    Picture() = default;
    Picture(int w, int h, std::uint8_t value = 0)
        : width(w), height(h), bytes(std::size_t(w) * h * 3, value)
    {
    }
    std::uint8_t* At(int x, int y) { return &bytes[(std::size_t(y) * width + x) * 3]; }
    const std::uint8_t* At(int x, int y) const { return &bytes[(std::size_t(y) * width + x) * 3]; }
    void Set(int x, int y, int r, int g, int b)
    {
        std::uint8_t* p = At(x, y);
        p[0] = std::uint8_t(r);
        p[1] = std::uint8_t(g);
        p[2] = std::uint8_t(b);
    }
};

struct ModelResult {
    Picture first, second, diff;
    int diffCount = 0;
    std::string warning;
};

namespace model {

inline bool NearWhite(const std::uint8_t* p)
{
    return p[0] > 250 && p[1] > 250 && p[2] > 250;
}

// True when some channel of p is not strictly within tol of ref.
inline bool Outside(const std::uint8_t* p, const std::uint8_t* ref, int tol)
{
    // Both limits are exclusive: with ref 100 and tol 10, values 91 to 109 are inside, 90 and 110
    // outside.
    for (int c = 0; c < 3; ++c)
        if (p[c] <= ref[c] - tol || p[c] >= ref[c] + tol)
            return true;
    return false;
}

inline Picture Pad(const Picture& image, int width, int height)
{
    Picture canvas(width, height, 0);
    // Centres the image on black; an odd spare pixel goes to the right or bottom. A width of 90 in
    // 100 gives left = 5. The canvas must be at least as large as the image both ways.
    const int left = image.width < width ? (width - image.width) / 2 : 0;
    const int top = image.height < height ? (height - image.height) / 2 : 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                canvas.At(x + left, y + top)[c] = image.At(x, y)[c];
    return canvas;
}

}  // namespace model

// `diff` has the first picture's size; it is painted over.
inline ModelResult RunModel(Picture first, Picture second, Picture diff, int threshold,
                            bool reduceErrors)
{
    using namespace model;
    ModelResult out;
    if (first.width != second.width || first.height != second.height) {
        const int w = std::max(first.width, second.width);
        const int h = std::max(first.height, second.height);
        first = Pad(first, w, h);
        second = Pad(second, w, h);
        diff = Picture(w, h, 0);
        out.warning = "Files are not the same size!";
    }
    const int w = first.width, h = first.height;
    std::vector<int> runMarks(std::size_t(w) * h, 0), pixelMarks(std::size_t(w) * h, 0);
    const std::uint8_t* row1 = nullptr;
    const std::uint8_t* row2 = nullptr;
    for (int y = 0; y < h; ++y) {
        row1 = first.bytes.data() + std::size_t(y) * w * 3;
        row2 = second.bytes.data() + std::size_t(y) * w * 3;
        if (reduceErrors) {
            const int rowEnd = 3 * w;
            int start = 0, end2 = 0;
            while (start < rowEnd) {
                const std::uint8_t* ref1 = row1 + start;
                int tol1 = NearWhite(ref1) ? 5 : 10;
                int end1 = start;
                // The first pixel equals its own reference and passes, so end1 moves on by at
                // least 3 and the outer loop ends.
                while (end1 != rowEnd) {
                    const std::uint8_t* p = row1 + end1;
                    // One near-white pixel lowers the tolerance to 5 for the rest of this run.
                    if (NearWhite(p))
                        tol1 = 5;
                    if (Outside(p, ref1, tol1))
                        break;
                    end1 += 3;
                }
                const std::uint8_t* ref2 = row2 + start;
                int tol2 = NearWhite(ref2) ? 5 : 10;
                // end2 is not reset to start: it carries on from where the previous run left it,
                // yet is tested against the pixel at start. When it lags behind, len2 is negative.
                while (end2 != rowEnd) {
                    const std::uint8_t* p = row2 + end2;
                    if (NearWhite(p))
                        tol2 = 5;
                    if (Outside(p, ref2, tol2))
                        break;
                    end2 += 3;
                }
                const int len1 = end1 - start, len2 = end2 - start;
                // Lengths are in bytes, so 6 is two pixels: 30 against 36 passes, 30 against 39
                // marks the run.
                if (len1 < len2 - 6 || len1 > len2 + 6)
                    for (int k = start; k < end1; k += 3)
                        runMarks[std::size_t(y) * w + k / 3] = 1;
                start = end1;
            }
        }
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = row1 + 3 * x;
            const std::uint8_t* q = row2 + 3 * x;
            int tol = threshold;
            // Near-white on either side replaces the threshold with 5, even a threshold below 5.
            if (NearWhite(p))
                tol = 5;
            if (NearWhite(q))
                tol = 5;
            const int dR = std::abs(p[0] - q[0]), dG = std::abs(p[1] - q[1]),
                      dB = std::abs(p[2] - q[2]);
            if (dR > tol || dG > tol || dB > tol)
                pixelMarks[std::size_t(y) * w + x] = 1;
        }
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (pixelMarks[i] == 1 && (!reduceErrors || runMarks[i] == 1)) {
                diff.Set(x, y, 255, 0, 0);
                ++out.diffCount;
            } else {
                const std::uint8_t* p = first.At(x, y);
                const int average = (p[0] + p[1] + p[2]) / 3;
                // Fades the page to greys from 238 to 255: average 100 gives 255 - 155 / 15 = 245.
                const int grey = 255 - (255 - average) / 15;
                diff.Set(x, y, grey, grey, grey);
            }
        }
    }
    out.first = std::move(first);
    out.second = std::move(second);
    out.diff = std::move(diff);
    return out;
}
