// Pieces shared by the comparison and recompare runs.
#pragma once

#include <chrono>
#include <future>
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

// The services with every empty member replaced by its default.
ComparisonServices WithDefaults(const ComparisonServices& given);
