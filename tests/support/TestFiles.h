// Test helpers that need nothing of the program: temporary folders and
// whole-file byte helpers. The pixel tests use only these.
#pragma once

#include <map>
#include <string>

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

// Whole-file helpers working on raw bytes.
void WriteBytes(const wxString& path, const std::string& bytes);
std::string ReadBytes(const wxString& path);
bool MakeFolders(const wxString& path);

// Every entry below `root` (links not followed), by path: files with their
// bytes, folders, links with their targets, other special files by kind
// (never opened, so a FIFO does not block). Two snapshots compare equal when
// nothing below `root` changed.
std::map<std::string, std::string> SnapshotTree(const wxString& root);
