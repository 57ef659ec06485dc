// Feeds arbitrary bytes to the readers of page images: the direct TIFF
// reader (with its fallback through the toolkit) and the PNG reader the
// recompare uses. Whatever the bytes, a read gives an invalid image or a
// valid one with consistent data, and never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <wx/init.h>
#include <wx/log.h>

#include "engine/PageImageFiles.h"
#include "settings/ImageCodecs.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string folder;

void CheckImage(const RgbImage& image)
{
    if (!image.IsOk())
        return;
    Check(image.GetWidth() > 0 && image.GetHeight() > 0);
    Check(image.GetData() != nullptr);
    // Touch the last byte: the buffer must hold every pixel.
    const size_t last = size_t(image.GetWidth()) * size_t(image.GetHeight()) * 3 - 1;
    volatile unsigned char byte = image.GetData()[last];
    (void)byte;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer toolkit;
    wxLog::EnableLogging(false);
    RegisterImageCodecs();
    char pattern[] = "/tmp/sidora-fuzz-XXXXXX";
    Check(::mkdtemp(pattern) != nullptr);
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* name : {"/page.tif", "/page.png"}) {
        const std::string path = folder + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        Check(f != nullptr);
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CheckImage(LoadTiffImage(wxString::FromUTF8(folder + "/page.tif")));
    CheckImage(LoadPngImage(wxString::FromUTF8(folder + "/page.png")));
    // The same bytes as whatever format their start names (JPEG too).
    CheckImage(LoadImageFile(wxString::FromUTF8(folder + "/page.png")));
    return 0;
}
