/*
 * Sorts a report list by copying its rows out, ordering the copies and writing them back over the
 * existing items. A header click and a direct call share SortByColumn, which keeps the last column
 * and direction for the next call. Item data travels with its row, so FindRowByData still works
 * after a sort.
 */
#include "widgets/MyListCtrl.h"

#include <algorithm>
#include <vector>

// clang-format off
wxBEGIN_EVENT_TABLE(MyListCtrl, wxListCtrl)
    EVT_LIST_COL_CLICK(wxID_ANY, MyListCtrl::OnColumnClick)
wxEND_EVENT_TABLE()
// clang-format on

MyListCtrl::MyListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, wxDefaultValidator, name)
{
}

// Leaves the rows where they stand; -1 matches no column SortByColumn accepts.
void MyListCtrl::ResetSortOrder()
{
    sortedColumn = -1;
    ascending = true;
}

void MyListCtrl::OnColumnClick(wxListEvent& event)
{
    SortByColumn(event.GetColumn());
}

void MyListCtrl::SortByColumn(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    ascending = column == sortedColumn ? !ascending : true;
    sortedColumn = column;

    struct Row {
        std::vector<wxString> texts;
        wxUIntPtr data;
        bool selected;
    };
    const int columns = GetColumnCount();
    const long count = GetItemCount();
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(count));
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    wxUIntPtr focusedData = 0;
    for (long i = 0; i < count; ++i) {
        Row row;
        for (int c = 0; c < columns; ++c)
            row.texts.push_back(GetItemText(i, c));
        row.data = GetItemData(i);
        row.selected = GetItemState(i, wxLIST_STATE_SELECTED) != 0;
        // The focused row is recognised again by its data, so data must differ from row to row.
        if (i == focused)
            focusedData = row.data;
        rows.push_back(std::move(row));
    }
    // Stable, so rows with the same text keep their relative order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int order =
            a.texts[static_cast<size_t>(column)].compare(b.texts[static_cast<size_t>(column)]);
        // Negating the ascending result instead would call equal rows ordered both ways, which
        // stable_sort does not allow.
        return ascending ? order < 0 : order > 0;
    });

    // Rewrites the rows in place: the list keeps its columns and widths.
    Freeze();
    // Only texts, data, selection and focus move with a row.
    for (long i = 0; i < count; ++i) {
        const Row& row = rows[static_cast<size_t>(i)];
        for (int c = 0; c < columns; ++c)
            SetItem(i, c, row.texts[static_cast<size_t>(c)]);
        SetItemPtrData(i, row.data);
        // Writing 0 under the mask also clears a selection left by the item's former row.
        SetItemState(i, row.selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        if (focused >= 0 && row.data == focusedData)
            SetItemState(i, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
    Thaw();
}

long MyListCtrl::FindRowByData(wxUIntPtr data) const
{
    const long count = GetItemCount();
    for (long i = 0; i < count; ++i)
        if (GetItemData(i) == data)
            return i;
    return -1;
}
