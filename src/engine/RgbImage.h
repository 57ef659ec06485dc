// The core's image: packed 8-bit RGB bytes (3 per pixel, rows top to
// bottom, no gap between rows), its size and the resolution it records.
// Copies share the pixels, as a handle does; Copy() makes a separate image.
// The windows turn it into the toolkit's image only where they draw it.
// Also the plain point, size and rectangle of the core's arithmetic.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

// The unit of an image's recorded resolution.
enum class ResolutionUnit { None, Inches, Centimetres };

// The resolution an image file records, in whole units (a fraction is cut
// off, as when the value was read as text). 0: not recorded.
struct ImageResolutionInfo {
    int x = 0;
    int y = 0;
    ResolutionUnit unit = ResolutionUnit::Inches;
    bool operator==(const ImageResolutionInfo&) const = default;
};

struct IntPoint {
    int x = 0;
    int y = 0;
    bool operator==(const IntPoint&) const = default;
};

struct IntSize {
    int width = 0;
    int height = 0;
    bool operator==(const IntSize&) const = default;
};

// A rectangle of whole pixels: left, top, width and height.
struct IntRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    IntRect() = default;
    IntRect(int left, int top, int w, int h) : x(left), y(top), width(w), height(h) {}
    IntRect(IntPoint at, IntSize size) : x(at.x), y(at.y), width(size.width), height(size.height) {}

    IntSize GetSize() const { return {width, height}; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    int GetRight() const { return x + width - 1; }
    int GetBottom() const { return y + height - 1; }
    // The common part of both rectangles; empty (0 x 0) when they do not meet.
    IntRect Intersect(const IntRect& other) const
    {
        const int left = std::max(x, other.x), top = std::max(y, other.y);
        const int right = std::min(x + width, other.x + other.width);
        const int bottom = std::min(y + height, other.y + other.height);
        if (right <= left || bottom <= top)
            return IntRect(0, 0, 0, 0);
        return IntRect(left, top, right - left, bottom - top);
    }
    bool Intersects(const IntRect& other) const { return !Intersect(other).IsEmpty(); }
    bool operator==(const IntRect&) const = default;
};

class RgbImage {
public:
    RgbImage() = default;
    // A width x height image, black when `clear`; invalid when memory is
    // short or a side is not positive.
    RgbImage(int newWidth, int newHeight, bool clear = true)
    {
        (void)Create(newWidth, newHeight, clear);
    }

    // An image on pixels held elsewhere (packed rows, no gap), kept alive
    // by `shared` as long as any copy of the image lives.
    RgbImage(std::shared_ptr<unsigned char> shared, int newWidth, int newHeight)
    {
        if (!shared || newWidth <= 0 || newHeight <= 0)
            return;
        pixels = std::move(shared);
        width = newWidth;
        height = newHeight;
        capacity = std::size_t(newWidth) * std::size_t(newHeight) * 3;
    }

    // Replaces the image by a new one of width x height, black when `clear`
    // (otherwise its bytes are unset). False, leaving an invalid image, when
    // a side is not positive or memory is short.
    bool Create(int newWidth, int newHeight, bool clear = true)
    {
        Destroy();
        if (newWidth <= 0 || newHeight <= 0)
            return false;
        const std::size_t bytes = std::size_t(newWidth) * std::size_t(newHeight) * 3;
        unsigned char* buffer = new (std::nothrow) unsigned char[bytes];
        if (!buffer)
            return false;
        if (clear)
            std::memset(buffer, 0, bytes);
        pixels.reset(buffer, std::default_delete<unsigned char[]>());
        width = newWidth;
        height = newHeight;
        capacity = bytes;
        return true;
    }

    // Makes this a width x height image whose bytes are unset and whose
    // resolution is none, keeping the pixel memory when this image alone
    // holds it and it is large enough (a buffer reused from page to page,
    // never zeroed: the caller writes every byte). False, leaving an
    // invalid image, as Create.
    bool Reuse(int newWidth, int newHeight)
    {
        if (newWidth <= 0 || newHeight <= 0)
            return Create(newWidth, newHeight, false);
        const std::size_t bytes = std::size_t(newWidth) * std::size_t(newHeight) * 3;
        if (!pixels || pixels.use_count() > 1 || bytes > capacity)
            return Create(newWidth, newHeight, false);
        width = newWidth;
        height = newHeight;
        resolution = {};
        return true;
    }

    void Destroy()
    {
        pixels.reset();
        width = height = 0;
        capacity = 0;
        resolution = {};
    }

    bool IsOk() const { return pixels != nullptr; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    IntSize GetSize() const { return {width, height}; }
    std::size_t ByteCount() const { return std::size_t(width) * std::size_t(height) * 3; }
    // The pixel bytes, shared by every copy of this image.
    unsigned char* GetData() const { return pixels.get(); }

    // A separate image with the same pixels and resolution; invalid when
    // memory is short.
    RgbImage Copy() const
    {
        RgbImage copy;
        if (IsOk() && copy.Create(width, height, false)) {
            std::memcpy(copy.GetData(), GetData(), ByteCount());
            copy.resolution = resolution;
        }
        return copy;
    }

    // Gives this image pixels of its own when it shares them with a copy,
    // so that writing them leaves the copy as it was. On a memory shortage
    // the pixels stay shared.
    void UnShare()
    {
        if (pixels && pixels.use_count() > 1) {
            RgbImage copy = Copy();
            if (copy.IsOk())
                *this = copy;
        }
    }

    unsigned char GetRed(int x, int y) const { return At(x, y)[0]; }
    unsigned char GetGreen(int x, int y) const { return At(x, y)[1]; }
    unsigned char GetBlue(int x, int y) const { return At(x, y)[2]; }
    void SetRGB(int x, int y, unsigned char r, unsigned char g, unsigned char b)
    {
        unsigned char* p = At(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }

    // Paints the part of `rect` inside the image in one colour.
    void SetRGB(const IntRect& rect, unsigned char r, unsigned char g, unsigned char b)
    {
        const IntRect inside = rect.Intersect(IntRect(0, 0, width, height));
        for (int y = inside.y; y < inside.y + inside.height; ++y)
            for (int x = inside.x; x < inside.x + inside.width; ++x)
                SetRGB(x, y, r, g, b);
    }

    // The resolution the image's file recorded (kept for its PNG copies).
    ImageResolutionInfo resolution;

private:
    unsigned char* At(int x, int y) const
    {
        return pixels.get() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    }

    std::shared_ptr<unsigned char> pixels;
    int width = 0;
    int height = 0;
    std::size_t capacity = 0;  // bytes of `pixels`
};
