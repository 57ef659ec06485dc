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
