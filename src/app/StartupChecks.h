// Checks made once at start-up, before the main window exists.
#pragma once

#include <vector>

#include <wx/string.h>

// "MyApp-" followed by the login name of the current user.
wxString SingleInstanceName();

// True when any of the first 1024 process names contains "AcroRd32.exe"
// (case-sensitive).
bool IsAcrobatReaderRunning(const std::vector<wxString>& processNames);
