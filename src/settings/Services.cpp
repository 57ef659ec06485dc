#include "settings/Services.h"

#include <sched.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>

#include <wx/filefn.h>
#include <wx/utils.h>

namespace {

long long RealFreeDiskSpace(const wxString& path)
{
    wxLongLong freeBytes;
    if (!wxGetDiskSpace(path, nullptr, &freeBytes))
        return -1;
    return freeBytes.GetValue();
}

// The program name of every running process, from /proc: the base name of
// its first argument (which a Windows program under a compatibility layer
// sets to its Windows path), or else the kernel's short name. At most 1024
// processes are examined.
std::vector<wxString> ListProcessNames()
{
    std::vector<wxString> names;
    DIR* proc = opendir("/proc");
    if (!proc)
        return names;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (names.size() >= 1024)
            break;
        std::string name;
        std::ifstream cmdline("/proc/" + pid + "/cmdline", std::ios::binary);
        std::string argv0;
        if (cmdline && std::getline(cmdline, argv0, '\0') && !argv0.empty()) {
            const auto cut = argv0.find_last_of("/\\");
            name = cut == std::string::npos ? argv0 : argv0.substr(cut + 1);
        }
        if (name.empty()) {
            std::ifstream comm("/proc/" + pid + "/comm");
            if (!comm || !std::getline(comm, name))
                name = "<unknown>";
        }
        names.push_back(wxString::FromUTF8(name));
    }
    closedir(proc);
    return names;
}

Services MakeDefaults()
{
    Services s;
    s.rendererStatus = [] { return RendererStatus::Usable; };
    s.processNames = ListProcessNames;
    s.freeDiskSpace = RealFreeDiskSpace;
    return s;
}

}  // namespace

Services& AppServices()
{
    static Services services = MakeDefaults();
    return services;
}

void ResetServices()
{
    AppServices() = MakeDefaults();
}

unsigned UsableCpuCount()
{
    // Masks of up to 4096 CPUs, which covers any machine this runs on.
    for (int size = 1024; size <= 4096; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int count = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            return count > 0 ? unsigned(count) : 1u;
        }
        CPU_FREE(set);
    }
    return 1;
}
