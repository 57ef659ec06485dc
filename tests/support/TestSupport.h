// Helpers shared by all tests.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "engine/RgbImage.h"
#include "support/TestFiles.h"

// Points HOME and XDG_CONFIG_HOME at a fresh folder, so that no test ever
// touches the real user's configuration; puts them back afterwards.
class ScopedTestHome {
public:
    ScopedTestHome();
    ~ScopedTestHome();
    const wxString& Home() const { return dir.Path(); }
    wxString ConfigFile() const;  // the settings file the program uses

private:
    TempDir dir;
    std::string oldHome, oldXdg;
    bool hadHome = false, hadXdg = false;
};

// Process-wide state and services back to their start values.
void ResetGlobals();

// Writes `image` as the conversion writes a page TIFF (8-bit RGB, tagged
// with `dpi`). False when it cannot be written.
bool SavePageTiff(const wxString& path, const RgbImage& image, int dpi = 150);
