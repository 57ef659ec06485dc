// Platform services that tests replace with fixed answers. Reached through
// AppServices(); every member has a real default.
#pragma once

#include <functional>
#include <vector>

#include <wx/string.h>

enum class RendererStatus {
    Usable,   // the PDF renderer works
    Missing,  // no usable renderer: "New..." is disabled
    TooOld,   // a renderer too old to use: the program ends
};

// Below this many free bytes on the project's disk no run goes on.
inline constexpr long long kMinimumFreeBytes = 10000000;
inline constexpr const char* kDiskFullMessage = "Disk is almost full! Cancelling.";

struct Services {
    // State of the PDF renderer behind the conversion bridge.
    std::function<RendererStatus()> rendererStatus;
    // Program names of the running processes, in the order the system
    // lists them.
    std::function<std::vector<wxString>()> processNames;
    // Bytes free to the user on the disk holding `path`; -1 when unknown.
    std::function<long long(const wxString& path)> freeDiskSpace;
};

Services& AppServices();
// Puts every member back to its real default.
void ResetServices();

// The number of CPUs this process may run on, from its affinity mask (what
// a cluster scheduler, a container's cpuset or taskset allows), at least 1.
// Every count of worker threads starts from it, never from the machine's
// CPUs.
unsigned UsableCpuCount();
