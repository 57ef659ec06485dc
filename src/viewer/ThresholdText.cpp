#include "viewer/ThresholdText.h"

#include <algorithm>
#include <cstdlib>
#include <string>

int ThresholdFromText(const wxString& text)
{
    // strtol saturates where atoi would overflow; the clamp follows anyway.
    const std::string bytes = text.utf8_string();
    const long value = std::strtol(bytes.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, kMinThreshold, kMaxThreshold));
}
