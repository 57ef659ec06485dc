/*
 * Turns a PDF path and a page number into an argument list for a viewer, and starts that list as a
 * process of its own. BuildViewerCommand tries the configured command first, then the table of
 * known viewers, then xdg-open, resolving each program through the finder it is given; an empty
 * list means none was found. LaunchDetached takes such a list, forks twice and learns through a
 * close-on-exec pipe whether exec worked. The two halves share no state, so a list can be built
 * and inspected without starting anything.
 */
#include "conversion/ViewerLauncher.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace {

struct KnownViewer {
    const char* program;
    std::vector<const char*> arguments;  // with %f and %p
};

// Viewers that take a page argument, in the order they are looked for.
const std::vector<KnownViewer>& KnownViewers()
{
    // The order is the order of preference when no configured program is found. Each entry has to
    // contain %f, because the fallback loop in BuildViewerCommand doesn't check that the file was
    // used.
    static const std::vector<KnownViewer> viewers = {
        {"evince", {"--page-index=%p", "%f"}},
        {"okular", {"-p", "%p", "%f"}},
        {"zathura", {"-P", "%p", "%f"}},
        {"qpdfview", {"%f#%p"}},
        {"mupdf", {"%f", "%p"}},
        {"atril", {"--page-index=%p", "%f"}},
        {"xpdf", {"%f", "%p"}},
    };
    return viewers;
}

bool IsExecutableFile(const wxString& path)
{
    const std::string name(path.fn_str());
    // Search permission on a folder also satisfies X_OK, so FileExists is needed to rule folders
    // out.
    return !name.empty() && access(name.c_str(), X_OK) == 0 && wxFileName::FileExists(path);
}

// One pass over `argument`, so that a "%" in the file name is never read
// as a placeholder.
wxString Substitute(const wxString& argument, const wxString& file, int page, bool& usedFile)
{
    wxString out;
    for (size_t i = 0; i < argument.length(); ++i) {
        const wxUniChar c = argument[i];
        // A "%" at the end, or before any other character, falls through and is copied as it
        // stands. With file "/a.pdf" and page 3, "%f#%p" becomes "/a.pdf#3", and "%%p" becomes
        // "%p".
        if (c == '%' && i + 1 < argument.length()) {
            const wxUniChar next = argument[i + 1];
            if (next == 'f') {
                out += file;
                usedFile = true;
                ++i;
                continue;
            }
            if (next == 'p') {
                out << page;
                ++i;
                continue;
            }
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::vector<wxString> Expand(const wxString& program, const std::vector<wxString>& arguments,
                             const wxString& file, int page, bool& usedFile)
{
    std::vector<wxString> argv{program};
    for (const wxString& argument : arguments)
        argv.push_back(Substitute(argument, file, page, usedFile));
    return argv;
}

const KnownViewer* FindKnownViewer(const wxString& program)
{
    // Compares only the last path component, so "/usr/bin/evince" finds the "evince" entry.
    const wxString base = wxFileName(program).GetFullName();
    for (const KnownViewer& viewer : KnownViewers())
        if (base == viewer.program)
            return &viewer;
    return nullptr;
}

}  // namespace

wxString FindProgramInPath(const wxString& name)
{
    if (name.empty())
        return {};
    if (name.Contains("/"))
        return IsExecutableFile(name) ? name : wxString();
    wxString path;
    if (!wxGetEnv("PATH", &path))
        return {};
    wxStringTokenizer folders(path, ":", wxTOKEN_RET_EMPTY_ALL);
    while (folders.HasMoreTokens()) {
        wxString folder = folders.GetNextToken();
        if (folder.empty())
            continue;  // an empty entry would mean the working folder
        const wxString candidate = folder + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

std::vector<wxString> BuildViewerCommand(const wxString& pdfPath, int page,
                                         const wxString& configuredCommand,
                                         const ProgramFinder& findProgram)
{
    const wxString file = pdfPath.StartsWith("/") ? pdfPath : "./" + pdfPath;
    if (page < 1)
        page = 1;
    bool usedFile = false;

    const wxArrayString words =
        wxCmdLineParser::ConvertStringToArgs(configuredCommand, wxCMD_LINE_SPLIT_UNIX);
    if (!words.empty()) {
        const wxString program = findProgram(words[0]);
        if (!program.empty()) {
            std::vector<wxString> arguments(words.begin() + 1, words.end());
            std::vector<wxString> argv = Expand(program, arguments, file, page, usedFile);
            // usedFile is set only by a %f in the configured arguments. Without one, "okular" for
            // page 3 becomes okular -p 3 file, while an unlisted program just gets the file at the
            // end.
            if (usedFile)
                return argv;
            if (const KnownViewer* known = FindKnownViewer(program)) {
                for (const char* argument : known->arguments)
                    argv.push_back(Substitute(argument, file, page, usedFile));
            } else {
                argv.push_back(file);
            }
            return argv;
        }
        // A configured viewer that is not installed: fall back to finding
        // one, so that the button still does something useful.
    }

    for (const KnownViewer& viewer : KnownViewers()) {
        const wxString program = findProgram(viewer.program);
        if (program.empty())
            continue;
        std::vector<wxString> arguments(viewer.arguments.begin(), viewer.arguments.end());
        return Expand(program, arguments, file, page, usedFile);
    }
    const wxString opener = findProgram("xdg-open");
    if (!opener.empty())
        return {opener, file};
    return {};
}

bool LaunchDetached(const std::vector<wxString>& argv, wxString& error)
{
    if (argv.empty()) {
        error = "No program to start";
        return false;
    }
    // Everything the children need is prepared before fork: between fork
    // and exec only async-signal-safe calls are allowed.
    std::vector<std::string> storage;
    storage.reserve(argv.size());
    for (const wxString& a : argv)
        storage.emplace_back(a.fn_str());
    // These pointers refer into the strings of storage, which must stay unchanged until exec;
    // execv also needs the closing null pointer.
    std::vector<char*> args;
    for (std::string& s : storage)
        args.push_back(s.data());
    args.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = "Cannot start " + argv[0] + ": " + wxString::FromUTF8(std::strerror(errno));
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        // Saved first, since close may overwrite errno.
        const int e = errno;
        close(report[0]);
        close(report[1]);
        error = "Cannot start " + argv[0] + ": " + wxString::FromUTF8(std::strerror(e));
        return false;
    }
    if (child == 0) {
        // The intermediate child starts the program and leaves at once, so
        // the program is adopted by init and never becomes our zombie.
        const pid_t grandchild = fork();
        // Exit status 1 tells the waiting parent that the second fork failed.
        if (grandchild != 0)
            _exit(grandchild < 0 ? 1 : 0);
        setsid();
        // dup2 leaves the copy without close-on-exec, so the flag is set again; otherwise the
        // viewer would hold the pipe open and the parent's read would block until it quit.
        if (report[1] != 3) {
            dup2(report[1], 3);  // keep the report pipe as the only extra descriptor
            fcntl(3, F_SETFD, FD_CLOEXEC);
        }
        close_range(4, ~0U, 0);
        // Returns only on failure; the error number then goes through the pipe to the parent.
        execv(args[0], args.data());
        const int e = errno;
        [[maybe_unused]] ssize_t n = write(3, &e, sizeof e);
        _exit(127);
    }
    // The parent's own write end must be closed before reading, or the read would never see end of
    // file.
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t n;
    do {
        n = read(report[0], &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "Cannot start " + argv[0];
        return false;
    }
    // A successful exec closes the last write end, so read returns 0 bytes; a full int means exec
    // failed with that errno.
    if (n == static_cast<ssize_t>(sizeof execError)) {
        error = "Cannot start " + argv[0] + ": " + wxString::FromUTF8(std::strerror(execError));
        return false;
    }
    return true;
}
