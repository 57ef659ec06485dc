#include "app/StartupChecks.h"

#include <wx/utils.h>

wxString SingleInstanceName()
{
    return wxString::Format("MyApp-%s", wxGetUserId());
}

bool IsAcrobatReaderRunning(const std::vector<wxString>& processNames)
{
    const size_t count = std::min<size_t>(processNames.size(), 1024);
    for (size_t i = 0; i < count; ++i) {
        if (processNames[i].Contains("AcroRd32.exe"))
            return true;
    }
    return false;
}
