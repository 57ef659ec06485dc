/*
 * Builds three candidate paths in order of preference and returns the first that names an existing
 * file, as an absolute path.
 */
#include "settings/DataFiles.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace {

wxString Join(const wxString& folder, const wxString& relativePath)
{
    return folder + wxFileName::GetPathSeparator() + relativePath;
}

}  // namespace

wxString FindDataFile(const wxString& relativePath)
{
    wxArrayString candidates;
    const wxString exeDir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    candidates.push_back(Join(exeDir, relativePath));
    candidates.push_back(Join(exeDir + "/../share/sidora", relativePath));
    candidates.push_back(Join(wxGetCwd(), relativePath));
    for (const wxString& path : candidates) {
        // False for a folder, so a directory of that name is passed over.
        if (wxFileExists(path)) {
            wxFileName name(path);
            // Resolves the ".." of the second candidate: /opt/bin/../share/sidora/test.pdf becomes
            // /opt/share/sidora/test.pdf.
            name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
            return name.GetFullPath();
        }
    }
    return {};
}
