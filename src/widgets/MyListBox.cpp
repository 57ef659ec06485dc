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

void MyListBox::OnKeyDown(wxKeyEvent& event)
{
    // Consumed on purpose: the list box does no built-in key handling. Keys
    // of the window's menus (accelerators such as F1 and Alt+X, mnemonics
    // such as Alt+F) go on: on GTK the focused control sees a key before
    // the menus do, so consuming them here would silence the menus.
    if (BelongsToTheWindow(event))
        event.Skip();
}
