// A report list whose rows the user sorts by clicking a column header: by
// the column's text, compared by character code; the first click on a
// column sorts ascending, each further click on it reverses the order. Rows
// keep their item data, so an owner finds a row by its data wherever the
// row now stands.
#pragma once

#include <wx/listctrl.h>

class MyListCtrl : public wxListCtrl {
public:
    MyListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxLC_REPORT,
               const wxString& name = wxListCtrlNameStr);

    // Sorts the rows by `column` as a header click does (a click on the
    // column sorted last reverses the order).
    void SortByColumn(int column);
    // The row carrying `data`, or -1.
    long FindRowByData(wxUIntPtr data) const;
    // Forgets the last sort, so that the next click sorts ascending.
    void ResetSortOrder();

private:
    void OnColumnClick(wxListEvent& event);

    int sortedColumn = -1;
    bool ascending = true;

    wxDECLARE_EVENT_TABLE();
};
