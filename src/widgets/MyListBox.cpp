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

void MyListBox::OnKeyDown(wxKeyEvent&)
{
    // Consumed on purpose: the list box does no built-in key handling.
}
