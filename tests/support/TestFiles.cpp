/*
 * Gives tests a private folder and raw byte access to files, and records a folder tree as a map
 * that can be compared. Setting up and writing throw on failure, whereas reading, clean-up and
 * snapshots carry on with what they can reach.
 */
#include "support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "sidora-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = wxString::FromUTF8(pattern);
}

TempDir::~TempDir()
{
    // A destructor must not throw, so the file system calls report through this code instead.
    std::error_code ec;
    // Make everything writable first, so read-only test files go too.
    for (auto it = fs::recursive_directory_iterator(path.utf8_string(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Changing permissions follows links, which could alter a file outside this folder.
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path.utf8_string(), ec);
}

wxString TempDir::operator/(const wxString& relative) const
{
    return path + "/" + relative;
}

void WriteBytes(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so one check covers both.
    if (!out)
        throw std::runtime_error("cannot write " + path.utf8_string());
}

std::string ReadBytes(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // A file that cannot be opened gives an empty string, just like an empty file.
    return s.str();
}

bool MakeFolders(const wxString& path)
{
    std::error_code ec;
    fs::create_directories(path.utf8_string(), ec);
    // A folder that already exists is no error.
    return !ec;
}

std::map<std::string, std::string> SnapshotTree(const wxString& root)
{
    std::map<std::string, std::string> seen;
    std::vector<std::string> pending{root.utf8_string()};
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        wxDir dir(wxString::FromUTF8(folder));
        if (!dir.IsOpened())
            continue;
        wxString name;
        for (bool more = dir.GetFirst(&name, wxEmptyString,
                                      wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
             more; more = dir.GetNext(&name)) {
            const std::string path = folder + "/" + name.utf8_string();
            struct stat st {};
            // lstat describes the link itself, so a link to a folder is never entered and cannot
            // cause a loop.
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                seen[path] = "<folder>";
                pending.push_back(path);
            } else if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
                // readlink adds no terminating zero, so the length comes from its result.
                seen[path] = "<link " + std::string(target, n > 0 ? size_t(n) : 0) + ">";
            } else if (S_ISREG(st.st_mode)) {
                seen[path] = ReadBytes(wxString::FromUTF8(path));
            } else {
                seen[path] = "<special>";
            }
        }
    }
    return seen;
}
