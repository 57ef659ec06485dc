// Finding the files installed with the program (test.pdf, Help/Help.html,
// icons).
#pragma once

#include <wx/string.h>

// Looks for `relativePath` next to the executable, then in the installed
// data folder (<prefix>/share/sidora), then in the current working folder.
// Returns the first existing full path, or an empty string.
wxString FindDataFile(const wxString& relativePath);
