/*
 * Isolates tests from the user's environment and from each other, and writes images as TIFF pages.
 * The home object swaps two environment variables for its lifetime.
 */
#include "support/TestSupport.h"

#include "conversion/PageRaster.h"

#include "settings/ViewerSettings.h"

#include <cstdlib>

#include "settings/AppState.h"
#include "settings/Services.h"

ScopedTestHome::ScopedTestHome()
{
    // The flag tells an unset variable from an empty one, so the destructor can unset it again.
    if (const char* h = std::getenv("HOME")) {
        hadHome = true;
        oldHome = h;
    }
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) {
        hadXdg = true;
        oldXdg = x;
    }
    setenv("HOME", dir.Path().utf8_string().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.Path() + "/.config").utf8_string().c_str(), 1);
}

ScopedTestHome::~ScopedTestHome()
{
    // The folder member is destroyed after this body, so the variables stop naming it before it is
    // removed.
    if (hadHome)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
    if (hadXdg)
        setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

wxString ScopedTestHome::ConfigFile() const
{
    return dir.Path() + "/.config/Brennick Sidora.conf";
}

void ResetGlobals()
{
    ResetAppState();
    ResetServices();
    SetCentreOnChangeOverride(nullptr);
}

bool SavePageTiff(const wxString& path, const RgbImage& image, int dpi)
{
    // Rows are packed without padding: 3 bytes per pixel.
    const RgbRows rows{image.GetData(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 3};
    wxString error;
    return image.IsOk() && WriteRgbTiff(path, rows, dpi, error, TiffCompression::None);
}
