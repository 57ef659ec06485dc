// Helpers shared by all tests.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const wxString& Path() const { return path; }
    // Path() + "/" + relative.
    wxString operator/(const wxString& relative) const;

private:
    wxString path;
};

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

// Whole-file helpers working on raw bytes.
void WriteBytes(const wxString& path, const std::string& bytes);
std::string ReadBytes(const wxString& path);
bool MakeFolders(const wxString& path);

// Process-wide state and services back to their start values.
void ResetGlobals();
