#include "projects/RemoveFolder.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/log.h>

namespace {

void Report(const wxString& message)
{
    // Passed as an argument, so "%" in a path is shown as it is.
    wxLogError("%s", message);
}

struct Entry {
    std::string name;  // as the file system holds it
    bool isFolder = false;
};

// Lists the entries of the open folder `fd` ("." and ".." excluded), without
// following links. An unreadable folder lists as empty.
std::vector<Entry> ListEntries(int fd)
{
    std::vector<Entry> entries;
    const int listFd = ::dup(fd);
    if (listFd < 0)
        return entries;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return entries;
    }
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        Entry e{name, false};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            e.isFolder = S_ISDIR(st.st_mode);
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    return entries;
}

wxString DisplayName(const std::string& name)
{
    wxString text(name.c_str(), *wxConvFileName);
    if (text.empty() && !name.empty())
        text = wxString::FromUTF8Unchecked(name.c_str());
    return text;
}

// Empties the open folder `fd`, whose path (ending in a separator) is
// `shownPath`, and removes it from its parent `parentFd` under `name`.
bool RemoveTree(int parentFd, const std::string& name, int fd, const wxString& shownPath,
                const RemoveEntryFunction& removeEntry)
{
    // The whole listing is taken before anything is removed.
    const std::vector<Entry> entries = ListEntries(fd);
    for (const Entry& e : entries) {
        const wxString entryPath = shownPath + DisplayName(e.name);
        if (e.isFolder) {
            // O_NOFOLLOW: a folder replaced by a link since the listing is
            // not entered.
            const int child =
                ::openat(fd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                RemoveTree(fd, e.name, child, entryPath + wxFILE_SEP_PATH, removeEntry);
                ::close(child);
            } else if (::unlinkat(fd, e.name.c_str(), AT_REMOVEDIR) != 0) {
                Report("Could not remove directory " + entryPath + wxFILE_SEP_PATH);
            }
        } else if (removeEntry(fd, e.name.c_str()) != 0) {
            Report("Could not remove file " + entryPath);
        }
    }
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
        Report("Could not remove directory " + shownPath);
        return false;
    }
    return true;
}

}  // namespace

bool RemDirRF(wxString path)
{
    return RemDirRF(std::move(path),
                    [](int folderFd, const char* name) { return ::unlinkat(folderFd, name, 0); });
}

bool RemDirRF(wxString path, const RemoveEntryFunction& removeEntry)
{
    if (path.length() <= 3) {
        Report("You asked RemDirRF() to delete a possible root directory!");
        return false;
    }
    const wxString asPassed = path;
    const std::string fsPath(static_cast<const char*>(path.fn_str()));
    struct stat st {};
    const bool exists = !fsPath.empty() && ::stat(fsPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!exists) {
        Report(asPassed + " does not exist.  Could not remove directory.");
        return false;
    }
    if (path.Last() != wxFILE_SEP_PATH)
        path += wxFILE_SEP_PATH;

    // Longer spellings of the root ("////", "/./") are refused as well.
    if (char* real = ::realpath(fsPath.c_str(), nullptr)) {
        const bool isRoot = std::string(real) == "/";
        std::free(real);
        if (isRoot) {
            Report("You asked RemDirRF() to delete a possible root directory!");
            return false;
        }
    }

    // A link to a folder is removed as the link; what it points to stays.
    std::string trimmed = fsPath;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    struct stat lst {};
    if (::lstat(trimmed.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (::unlink(trimmed.c_str()) != 0) {
            Report("Could not remove directory " + path);
            return false;
        }
        return true;
    }

    const int fd = ::open(trimmed.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Cannot be listed: treated as empty.
        if (::rmdir(trimmed.c_str()) != 0) {
            Report("Could not remove directory " + path);
            return false;
        }
        return true;
    }
    const bool removed = RemoveTree(AT_FDCWD, trimmed, fd, path, removeEntry);
    ::close(fd);
    return removed;
}
