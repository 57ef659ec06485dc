// A list box with a tag that tells its owner's lists apart. It consumes the
// key-down events delivered to it; owners connect their own key handlers,
// which run first.
#pragma once

#include <wx/listbox.h>

class MyListBox : public wxListBox {
public:
    MyListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);

    wxString tag;

private:
    void OnKeyDown(wxKeyEvent& event);

    wxDECLARE_EVENT_TABLE();
};
