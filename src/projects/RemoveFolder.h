// Removal of a folder with everything in it.
#pragma once

#include <functional>

#include <wx/string.h>

// Removes `path` with its files, hidden files and subfolders at any depth.
// True exactly when the folder itself is gone. Refuses paths of 3
// characters or fewer. Every failure goes to the error log as plain text.
// Symbolic links inside the tree are removed as links and never followed;
// a link given as `path` is removed itself, never what it points to.
bool RemDirRF(wxString path);

// Removes one non-folder entry of an open folder, as unlinkat does: 0 on
// success, -1 with errno set on failure.
using RemoveEntryFunction = std::function<int(int folderFd, const char* name)>;
// RemDirRF with another way of removing files (the one-argument form uses
// unlinkat).
bool RemDirRF(wxString path, const RemoveEntryFunction& removeEntry);
