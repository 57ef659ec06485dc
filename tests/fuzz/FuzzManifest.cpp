// Feeds arbitrary bytes to the batch manifest's line reader, one line a
// call, as `sidora-cli batch` reads each line of a manifest: whatever the
// line, it gives an entry or an error, never a crash (a line nested
// thousands of brackets deep included).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <wx/init.h>
#include <wx/log.h>

#include "cli/Batch.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer toolkit;
    wxLog::EnableLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    if (IsManifestFiller(line))
        return 0;
    std::string error;
    const auto entry = ParseManifestEntry(line, "/manifest/folder", error);
    if (!entry) {
        Check(!error.empty());
        return 0;
    }
    Check(!entry->name.empty());
    for (const std::string& path : entry->first)
        Check(!path.empty() && path[0] == '/');
    for (const std::string& path : entry->second)
        Check(!path.empty() && path[0] == '/');
    if (entry->threshold)
        Check(*entry->threshold >= 0 && *entry->threshold <= 100);
    return 0;
}
