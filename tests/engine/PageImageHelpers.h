// Page-like test images and pixel comparisons shared by the page image
// tests, and the bridge to the toolkit's image codecs, which those tests
// hold the core's own codecs against.
#pragma once

#include <cstring>
#include <random>

#include <wx/image.h>
#include <wx/log.h>

#include "engine/RgbImage.h"

// A page-like image: white with rows of dark "text" runs, anti-aliased
// greys and a coloured block, plus some noise that defeats compression.
inline RgbImage PageLike(int w, int h, unsigned seed)
{
    RgbImage image(w, h, false);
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

template <class A, class B>
bool SamePixels(const A& a, const B& b)
{
    return a.IsOk() && b.IsOk() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

inline void UseToolkitCodecs()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
}

inline wxImage LoadWithToolkit(const wxString& path, wxBitmapType type)
{
    UseToolkitCodecs();
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(path, type, 0))
        return wxImage();
    return image;
}

// The resolution options the toolkit's handler set, as the core records
// them (a fraction cut off, as the toolkit's own reading of them does).
inline ImageResolutionInfo ToolkitResolution(const wxImage& image)
{
    ImageResolutionInfo r;
    if (image.HasOption(wxIMAGE_OPTION_RESOLUTIONX))
        r.x = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX);
    if (image.HasOption(wxIMAGE_OPTION_RESOLUTIONY))
        r.y = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY);
    if (image.HasOption(wxIMAGE_OPTION_RESOLUTIONUNIT)) {
        const int unit = image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT);
        r.unit = unit == wxIMAGE_RESOLUTION_INCHES ? ResolutionUnit::Inches
                 : unit == wxIMAGE_RESOLUTION_CM   ? ResolutionUnit::Centimetres
                                                   : ResolutionUnit::None;
    }
    return r;
}

// The toolkit's image of `image`, with its resolution as options.
inline wxImage ToToolkit(const RgbImage& image)
{
    UseToolkitCodecs();
    wxImage out(image.GetWidth(), image.GetHeight(), false);
    std::memcpy(out.GetData(), image.GetData(), image.ByteCount());
    if (image.resolution.x > 0 && image.resolution.y > 0) {
        out.SetOption(wxIMAGE_OPTION_RESOLUTIONX, image.resolution.x);
        out.SetOption(wxIMAGE_OPTION_RESOLUTIONY, image.resolution.y);
        out.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT,
                      image.resolution.unit == ResolutionUnit::Inches ? wxIMAGE_RESOLUTION_INCHES
                      : image.resolution.unit == ResolutionUnit::Centimetres
                          ? wxIMAGE_RESOLUTION_CM
                          : wxIMAGE_RESOLUTION_NONE);
    }
    return out;
}
