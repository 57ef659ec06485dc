// Pieces shared by the comparison and recompare runs.
#pragma once

#include <chrono>
#include <future>
#include <initializer_list>
#include <system_error>

#include <wx/string.h>

#include "engine/ComparisonRun.h"
#include "settings/Progress.h"
#include "settings/ProgressScope.h"

class ProgressReporter;

// Runs `task` on a thread of its own, or later on the waiting thread when
// no thread can be had.
template <class Task>
inline auto StartTask(Task task) -> std::future<decltype(task())>
{
    try {
        return std::async(std::launch::async, std::move(task));
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(task));
    }
}

// The task's result; the progress display is kept alive while it runs.
template <class T>
inline T WaitKeepingAlive(std::future<T>& task, ProgressReporter& progress)
{
    while (task.wait_for(std::chrono::milliseconds(15)) == std::future_status::timeout)
        (void)progress.KeepAlive();
    return task.get();
}

// Appends lines to a project text file (created when missing). 0, or the
// errno of the failure (EIO when the file could not be read).
int AppendLines(const wxString& path, std::initializer_list<wxString> lines);

// The message for a file of the run that could not be saved: a full disk
// is named as such (the system's reason, or the free space left).
wxString SaveFailedMessage(const wxString& path, int error, const ComparisonServices& services,
                           const wxString& projectDir);

// The services with every empty member replaced by its default.
ComparisonServices WithDefaults(const ComparisonServices& given);
