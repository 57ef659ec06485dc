// A list box with a tag that tells its owner's lists apart. It consumes the
// typed keys delivered to it, except the keys that navigate (Tab, arrows,
// Home, End, page keys, Space, Enter, Escape) and the keys of the window's
// menus (Alt combinations and function keys); owners connect their own key
// handlers, which run first.
#pragma once

#include <wx/listbox.h>

class MyListBox : public wxListBox {
public:
    MyListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);

    wxString tag;

    // Whether a key is left to the window's menus and mnemonics.
    static bool BelongsToTheWindow(const wxKeyEvent& event);
    // Whether a key moves the focus or works the list rather than typing.
    static bool IsNavigationKey(const wxKeyEvent& event);

private:
    void OnKeyDown(wxKeyEvent& event);

    wxDECLARE_EVENT_TABLE();
};
