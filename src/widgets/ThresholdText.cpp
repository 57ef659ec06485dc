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

namespace {

// Whether `c`, following `position` characters kept so far, can be part of
// a number typed into the box: a digit anywhere, a sign only in front.
bool PartOfNumber(wxUniChar c, size_t position)
{
    return (c >= '0' && c <= '9') || (position == 0 && (c == '+' || c == '-'));
}

}  // namespace

ThresholdBoxEdit EditThresholdBox(const wxString& typedText, long insertionPoint, bool typing)
{
    // Characters that cannot be part of a number (letters, dots, blanks)
    // are dropped where they stand, and the insertion point moves back by
    // those before it: a stray key leaves the value and the caret as they
    // were.
    wxString typed;
    long caret = insertionPoint;
    for (size_t i = 0; i < typedText.length(); ++i) {
        if (PartOfNumber(typedText[i], typed.length()))
            typed += typedText[i];
        else if (static_cast<long>(i) < insertionPoint)
            --caret;
    }
    insertionPoint = std::max(0L, caret);

    ThresholdBoxEdit edit;
    edit.value = ThresholdFromText(typed);
    edit.text = wxString::Format("%d", edit.value);
    if (typedText == edit.text)
        return edit;
    // A lone sign: the start of a number still being typed.
    const bool onlyPrefix = typed.length() == 1 && (typed[0] == '+' || typed[0] == '-');
    if (onlyPrefix && typing) {
        if (typed != typedText) {
            edit.rewrite = true;
            edit.text = typed;
            edit.insertionPoint = std::clamp<long>(insertionPoint, 0, 1);
        }
        return edit;
    }
    edit.rewrite = true;
    edit.selectAll = typed.empty();
    edit.insertionPoint =
        std::clamp<long>(insertionPoint, 0, static_cast<long>(edit.text.length()));
    return edit;
}
