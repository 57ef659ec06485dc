/*
 * Draws a progress bar that rewrites one terminal line, and turns SIGINT and SIGTERM into a cancel
 * request. The handler only counts signals; Update, Pulse and KeepAlive return false once the
 * count is above zero, so a run stops when it next asks. The count is shared by the whole process
 * and outlasts a single bar.
 */
#include "cli/TerminalProgress.h"

#include <atomic>
#include <csignal>
#include <string>
#include <unistd.h>

namespace {

std::atomic<int> interrupts{0};

// The second signal finds a count of 1 and leaves with 130, the shell's 128 + SIGINT. _exit may be
// called in a signal handler, unlike exit, and runs no destructors.
extern "C" void OnInterrupt(int)
{
    if (interrupts.fetch_add(1) >= 1)
        _exit(130);
}

// Clock(3725) gives "1:02:05", Clock(65) gives "1:05".
std::string Clock(long seconds)
{
    char buffer[32];
    if (seconds >= 3600)
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", seconds / 60, seconds % 60);
    return buffer;
}

}  // namespace

void InstallInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested()
{
    return interrupts.load() > 0;
}

void ClearInterruptForTesting()
{
    interrupts = 0;
}

TerminalProgress::TerminalProgress(FILE* stream) : out(stream), interactive(isatty(fileno(stream)))
{
}

TerminalProgress::~TerminalProgress()
{
    End();
}

void TerminalProgress::Begin(const wxString& newTitle, int newRange)
{
    // Finishes a bar that is still open, so the new one starts on its own line.
    End();
    title = newTitle;
    range = newRange;
    start = std::chrono::steady_clock::now();
    lastDraw = {};
    lastValue = 0;
    open = true;
    Draw(0);
}

bool TerminalProgress::Update(int value, const wxString&)
{
    lastValue = value;
    Draw(value);
    return !InterruptRequested();
}

bool TerminalProgress::Pulse(const wxString&)
{
    return !InterruptRequested();
}

bool TerminalProgress::KeepAlive()
{
    return !InterruptRequested();
}

void TerminalProgress::End()
{
    if (!open)
        return;
    if (interactive) {
        // The final state before the line is closed: all done, or where an
        // interrupted run stopped.
        Draw(InterruptRequested() ? lastValue : range, true);
        std::fputc('\n', out);
        std::fflush(out);
    }
    open = false;
}

void TerminalProgress::Draw(int value, bool force)
{
    if (!interactive || !open)
        return;
    const auto now = std::chrono::steady_clock::now();
    // At most ten redraws a second, but always the first and the last.
    if (!force && value != 0 && value < range && now - lastDraw < std::chrono::milliseconds(100))
        return;
    lastDraw = now;
    const int width = 30;
    // With 12 of 50 done after 5 seconds, 12 * 30 / 50 fills 7 places and 5 * 38 / 12 leaves 15
    // seconds. The range tests avoid a division by zero.
    const int done = range > 0 ? std::min(value, range) : 0;
    const int filled = range > 0 ? done * width / range : 0;
    const long elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
    std::string left = "--:--";
    if (done > 0 && range > 0)
        left = Clock(elapsed * (range - done) / done);
    std::fprintf(out, "\r%s [%s%s] %d/%d  %s elapsed, %s left ", title.utf8_string().c_str(),
                 std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(), done,
                 range, Clock(elapsed).c_str(), left.c_str());
    std::fflush(out);
}
