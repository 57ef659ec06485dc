/*
 * Sets up image handlers for the windows and copies core pixels into wxImage objects.
 */
#include "widgets/WxImages.h"

#include <cstring>

#include "settings/ImageCodecs.h"

void RegisterWindowImageCodecs()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    RegisterImageCodecs();
}

wxImage ToWxImage(const RgbImage& image)
{
    wxImage out;
    if (!image.IsOk() || !out.Create(image.GetWidth(), image.GetHeight(), false))
        return wxImage();
    // wxImage's buffer holds width * height * 3 bytes, so ByteCount() must not exceed that.
    std::memcpy(out.GetData(), image.GetData(), image.ByteCount());
    return out;
}
