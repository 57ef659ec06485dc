// Runs sidora-cli as a separate process and collects what it prints.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

// Runs outside programs for the tests and hands back what they did as plain values. RunCli forks,
// points the child's stdout and stderr at two pipes, runs an optional callback in the parent, then
// drains both pipes before it reaps the child, so status, out and err describe one finished run.
// CheckReport instead goes through a shell and reads both streams merged into one.
struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Starts sidora-cli with `args`; calls `whileRunning(pid)` once it runs.
inline ProcessResult RunCli(const std::vector<std::string>& args,
                            const std::function<void(pid_t)>& whileRunning = {})
{
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(SIDORA_CLI_EXE));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SIDORA_CLI_EXE, argv.data());
        // Reached only if execv fails; _exit skips the exit handlers and stdio buffers copied from
        // the parent.
        _exit(127);
    }
    // While the parent held these write ends, read would never report end of file and the loop
    // below would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    if (whileRunning)
        whileRunning(pid);
    ProcessResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll ignores a negative descriptor, so a finished pipe drops out while the other
                // is still read.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by SIGINT (2) gives 130, distinct from one that exits by itself.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Runs the report checker (check_report.py) on the report folder `dir`:
// what it prints, or "checker failed: " and what it printed.
inline std::string CheckReport(const wxString& dir)
{
    const std::string command =
        "python3 '" SIDORA_TEST_SOURCE_DIR "/check_report.py' '" + dir.utf8_string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "cannot start python3";
    std::string out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return status == 0 ? out : "checker failed: " + out;
}
