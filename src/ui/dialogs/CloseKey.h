// Ctrl+W, the key that closes the Help window and the About box.
#pragma once

#include <wx/event.h>

inline bool IsCloseWindowKey(const wxKeyEvent& event)
{
    return event.GetModifiers() == wxMOD_CONTROL &&
           (event.GetKeyCode() == 'W' || event.GetKeyCode() == 'w');
}
