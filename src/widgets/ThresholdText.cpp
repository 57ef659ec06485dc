#include "widgets/ThresholdText.h"

#include <algorithm>

#include <wx/crt.h>

int ThresholdFromText(const wxString& text)
{
    size_t i = 0;
    const size_t n = text.length();
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                     text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Any number beyond the range ends up clamped, so reading stops growing
    // once it passes 100 (no overflow on long digit runs).
    long value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= 1000)
            value = value * 10 + (static_cast<long>(text[i].GetValue()) - '0');
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp(value, 0L, 100L));
}

ThresholdBoxEdit EditThresholdBox(const wxString& typed, long insertionPoint, bool typing)
{
    ThresholdBoxEdit edit;
    edit.value = ThresholdFromText(typed);
    edit.text = wxString::Format("%d", edit.value);
    if (typed == edit.text)
        return edit;
    // Blanks and at most one sign: the start of a number still being typed.
    size_t i = 0;
    while (i < typed.length() && wxIsspace(typed[i]))
        ++i;
    if (i < typed.length() && (typed[i] == '+' || typed[i] == '-'))
        ++i;
    const bool onlyPrefix = i == typed.length();
    if (onlyPrefix && typing && !typed.empty())
        return edit;
    edit.rewrite = true;
    edit.selectAll = typed.empty();
    edit.insertionPoint =
        std::clamp<long>(insertionPoint, 0, static_cast<long>(edit.text.length()));
    return edit;
}
