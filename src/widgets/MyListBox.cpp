#include "widgets/MyListBox.h"

// clang-format off
wxBEGIN_EVENT_TABLE(MyListBox, wxListBox)
    EVT_KEY_DOWN(MyListBox::OnKeyDown)
wxEND_EVENT_TABLE()
// clang-format on

MyListBox::MyListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     long style)
    : wxListBox(parent, id, pos, size, 0, nullptr, style, wxDefaultValidator, wxListBoxNameStr)
{
}

bool MyListBox::BelongsToTheWindow(const wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    return event.AltDown() || (key >= WXK_F1 && key <= WXK_F24);
}

bool MyListBox::IsNavigationKey(const wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_TAB:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_HOME:
    case WXK_END:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_END:
    case WXK_NUMPAD_PAGEUP:
    case WXK_NUMPAD_PAGEDOWN:
    case WXK_SPACE:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE: return true;
    default: return false;
    }
}

void MyListBox::OnKeyDown(wxKeyEvent& event)
{
    // Typed letters are consumed: the list box starts no search of its own.
    // Keys that move the focus or the selection (Tab, the arrows, Home, End,
    // the page keys, Space, Enter, Escape) go on to the list and the window,
    // or the keyboard could never leave or work the list; so do the keys of
    // the window's menus (accelerators such as F1 and Alt+X, mnemonics such
    // as Alt+F): on GTK the focused control sees a key before the menus do.
    if (BelongsToTheWindow(event) || IsNavigationKey(event))
        event.Skip();
}
