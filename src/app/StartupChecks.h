// Checks made once at start-up, before the main window exists.
#pragma once

#include <vector>

#include <wx/string.h>

class wxSingleInstanceChecker;

// "MyApp-" followed by the login name of the current user.
wxString SingleInstanceName();

// Creates `checker` under SingleInstanceName() and tells whether another
// copy of the program runs for this user. A checker that cannot be created
// or asked counts as "no other copy", and logs nothing.
bool AnotherInstanceRunning(wxSingleInstanceChecker& checker);

// True when any of the first 1024 process names contains "AcroRd32.exe"
// (case-sensitive).
bool IsAcrobatReaderRunning(const std::vector<wxString>& processNames);

// The documents named on the command line (a desktop passes the files a
// user opens with the program), for the lists of a new project: the first
// half of them in the first list and the rest in the second, so that two
// files are compared with each other. Relative paths are taken from the
// working folder; options (starting with "-") are left out.
struct StartupDocuments {
    std::vector<wxString> first, second;
    bool Empty() const { return first.empty() && second.empty(); }
};
StartupDocuments DocumentsFromArguments(const std::vector<wxString>& arguments);
