#include "app/StartupChecks.h"

#include <cstddef>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

wxString SingleInstanceName()
{
    return wxString::Format("MyApp-%s", wxGetUserId());
}

bool AnotherInstanceRunning(wxSingleInstanceChecker& checker)
{
    // The checker keeps its lock file in the home folder. When that cannot
    // be made or read (a read-only home), it would log an error shown in a
    // box; the start goes on as if no other copy ran, without a word.
    wxLogNull quiet;
    return checker.Create(SingleInstanceName()) && checker.IsAnotherRunning();
}

bool IsAcrobatReaderRunning(const std::vector<wxString>& processNames)
{
    const size_t count = std::min<size_t>(processNames.size(), 1024);
    for (size_t i = 0; i < count; ++i) {
        if (processNames[i].Contains("AcroRd32.exe"))
            return true;
    }
    return false;
}

StartupDocuments DocumentsFromArguments(const std::vector<wxString>& arguments)
{
    std::vector<wxString> paths;
    for (const wxString& argument : arguments) {
        if (argument.empty() || argument.StartsWith("-"))
            continue;
        wxFileName name(argument);
        (void)name.MakeAbsolute();
        paths.push_back(name.GetFullPath());
    }
    StartupDocuments documents;
    const size_t half = (paths.size() + 1) / 2;
    documents.first.assign(paths.begin(), paths.begin() + std::ptrdiff_t(half));
    documents.second.assign(paths.begin() + std::ptrdiff_t(half), paths.end());
    return documents;
}
