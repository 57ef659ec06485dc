// Page-like test images and pixel comparisons shared by the page image
// tests.
#pragma once

#include <cstring>
#include <random>

#include <wx/image.h>
#include <wx/log.h>

// A page-like image: white with rows of dark "text" runs, anti-aliased
// greys and a coloured block, plus some noise that defeats compression.
inline wxImage PageLike(int w, int h, unsigned seed)
{
    wxImage image(w, h, false);
    std::mt19937 random(seed);
    unsigned char* p = image.GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 3) {
            unsigned char r = 255, g = 255, b = 255;
            if ((y / 7) % 3 == 1 && (x / 5) % 4 != 0)
                r = g = b = static_cast<unsigned char>(random() % 256);
            else if (x > w / 2 && y > h / 2)
                r = 200, g = 40, b = static_cast<unsigned char>(x);
            p[0] = r, p[1] = g, p[2] = b;
        }
    return image;
}

inline bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

inline wxImage LoadWithToolkit(const wxString& path, wxBitmapType type)
{
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(path, type, 0))
        return wxImage();
    return image;
}
