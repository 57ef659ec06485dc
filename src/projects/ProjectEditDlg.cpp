/*
 * Builds the dialog's whole window tree in one constructor and leaves what the controls do to the
 * derived class. Two file helpers make the button column and the headed list for each side; they
 * store the new controls in the caller's member pointers and hand back a sizer to be placed. The
 * rows are stacked in one vertical sizer, whose minimum size is read only after everything is in
 * it and then sets the dialog's smallest and initial size. Binding the slider's scroll events
 * comes last.
 */
#include "projects/ProjectEditDlg.h"

#include <algorithm>

#include <wx/sizer.h>

#include "widgets/MyListBox.h"

namespace {

// The pointer parameters are references, so each `new` here fills a member of the dialog directly.
// The controls belong to `parent`; the returned sizer has no owner until the caller adds it to
// another sizer.
wxBoxSizer* ButtonColumn(wxWindow* parent, wxButton*& add, int addId, wxButton*& addFolder,
                         int addFolderId, wxButton*& remove, int removeId, wxStaticText*& selection,
                         wxStaticText*& total)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    add = new wxButton(parent, addId, "Add...");
    column->Add(add, 0, wxALL | wxEXPAND, 5);
    addFolder = new wxButton(parent, addFolderId, "Add folder...");
    column->Add(addFolder, 0, wxALL | wxEXPAND, 5);
    remove = new wxButton(parent, removeId, "Remove");
    column->Add(remove, 0, wxALL | wxEXPAND, 5);
    selection = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxALIGN_CENTRE_HORIZONTAL);
    column->Add(selection, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // The column is at least 100 px wide, and wide enough from the start for
    // the labels of totals up to five digits: a column that widened when
    // "18 pages selected" appears would make the list beside it jump.
    const int labelWidth = std::max(parent->GetTextExtent("88888 pages selected").x,
                                    parent->GetTextExtent("88888 pages total").x) +
                           10;
    // An invisible spacer of zero height holds the column's width. The 10 added to the text width
    // matches the two 5 px side borders of the labels: a text of 120 px gives 130, while one of 80
    // px gives 90 and the 100 wins.
    column->Add(std::max(100, labelWidth), 0, 0, 0, 0);
    total = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxALIGN_CENTRE_HORIZONTAL);
    column->Add(total, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return column;
}

MyListBox* FileList(wxWindow* parent, int id)
{
    auto* list = new MyListBox(parent, id, wxDefaultPosition, wxDefaultSize,
                               wxLB_EXTENDED | wxLB_NEEDED_SB | wxLB_HSCROLL);
    // The small minimum width lets the list shrink with the dialog, and -1 leaves the height to
    // the control. Its real width comes from the stretch factors of the sizers around it.
    list->SetMinSize(wxSize(50, -1));
    return list;
}

// A heading over a document list, and the list below it.
wxBoxSizer* HeadedList(wxWindow* parent, wxStaticText*& heading, const wxString& text,
                       MyListBox*& list, int id)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    heading = new wxStaticText(parent, wxID_ANY, text);
    column->Add(heading, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    list = FileList(parent, id);
    column->Add(list, 1, wxALL | wxEXPAND, 5);
    return column;
}

}  // namespace

ProjectEditDlg::ProjectEditDlg(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    SetSizeHints(wxSize(450, 400), wxDefaultSize);
    auto* main = new wxBoxSizer(wxVERTICAL);

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameLabel = new wxStaticText(this, wxID_ANY, "Name:");
    nameRow->Add(nameLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    nameField = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
    nameRow->Add(nameField, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    main->Add(nameRow, 0, wxEXPAND, 5);

    auto* thresholdRow = new wxBoxSizer(wxHORIZONTAL);
    thresholdLabel = new wxStaticText(this, wxID_ANY, "Threshold");
    thresholdRow->Add(thresholdLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    thresholdSlider = new wxSlider(this, ID_THRESHOLD_SLIDER, 50, 0, 100, wxDefaultPosition,
                                   wxSize(200, -1), wxSL_HORIZONTAL);
    thresholdRow->Add(thresholdSlider, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    thresholdText =
        new wxTextCtrl(this, ID_THRESHOLD_TEXT, wxEmptyString, wxDefaultPosition, wxSize(30, -1));
    // 30 pixels, or as wide as three digits need where the platform's text
    // fields have wide margins (GTK), so that the value is never cut.
    const int digitsWidth = thresholdText->GetSizeFromTextSize(GetTextExtent("1000")).x;
    // The sample "1000" has one digit more than the slider's largest value, 100, which leaves some
    // slack. A measured width of 52 gives 52, one of 24 gives 30.
    thresholdText->SetMinSize(wxSize(std::max(30, digitsWidth), -1));
    thresholdRow->Add(thresholdText, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    thresholdRow->Add(10, 0, 0, 0, 5);
    reduceErrorsBox = new wxCheckBox(this, ID_REDUCE_ERRORS, "Reduce errors");
    thresholdRow->Add(reduceErrorsBox, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    main->Add(thresholdRow, 0, wxEXPAND, 5);

    quickAddButton = new wxButton(this, ID_QUICK_ADD, "Quick add...");
    main->Add(quickAddButton, 0, wxALL | wxEXPAND, 5);

    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxHORIZONTAL);
    // Controls are created in tab order, so the keyboard goes through the buttons before the list
    // on this side. The right half is built the other way round, list first, which puts the two
    // lists next to each other in the middle.
    left->Add(ButtonColumn(this, firstAddButton, ID_FIRST_ADD, firstAddFolderButton,
                           ID_FIRST_ADD_FOLDER, firstRemoveButton, ID_FIRST_REMOVE,
                           firstSelectionLabel, firstTotalLabel),
              0, wxEXPAND, 5);
    left->Add(HeadedList(this, firstHeading, "First documents", firstList, ID_FIRST_LIST), 1,
              wxEXPAND, 0);
    lists->Add(left, 1, wxEXPAND, 5);

    auto* right = new wxBoxSizer(wxHORIZONTAL);
    right->Add(HeadedList(this, secondHeading, "Second documents", secondList, ID_SECOND_LIST), 1,
               wxEXPAND, 0);
    right->Add(ButtonColumn(this, secondAddButton, ID_SECOND_ADD, secondAddFolderButton,
                            ID_SECOND_ADD_FOLDER, secondRemoveButton, ID_SECOND_REMOVE,
                            secondSelectionLabel, secondTotalLabel),
               0, wxEXPAND, 5);
    // Both halves have a stretch factor of 1, so width gained by enlarging the dialog is shared
    // equally between the two lists; the button columns, with factor 0, keep theirs.
    lists->Add(right, 1, wxEXPAND, 5);
    main->Add(lists, 1, wxEXPAND, 5);

    // Why "Compare" is greyed, when it is; empty otherwise.
    compareHint = new wxStaticText(this, wxID_ANY, wxEmptyString);
    main->Add(compareHint, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    alignPagesBox = new wxCheckBox(this, ID_ALIGN_PAGES, "Align inserted and deleted pages");
    bottom->Add(alignPagesBox, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Takes up the free width of the row, which keeps "Compare" and "Cancel" at the right edge.
    bottom->AddStretchSpacer(1);
    compareButton = new wxButton(this, ID_COMPARE, "Compare");
    bottom->Add(compareButton, 0, wxALL, 5);
    cancelButton = new wxButton(this, ID_CANCEL_EDIT, "Cancel");
    bottom->Add(cancelButton, 0, wxALL, 5);
    main->Add(bottom, 0, wxEXPAND, 5);

    // From here the dialog owns the whole sizer tree.
    SetSizer(main);
    // At least 450 x 400, and never narrower than the rows need: at 450 px
    // the threshold row would cut "Reduce errors" (and GTK complains about
    // the too small allocation).
    const wxSize needed = main->GetMinSize();
    // Replaces the provisional limits set at the top, when no control existed to be measured.
    // Needed sizes of 520 x 380 give a minimum of 520 x 400.
    SetSizeHints(wxSize(std::max(450, needed.x), std::max(400, needed.y)), wxDefaultSize);
    wxSize initial = GetSize();
    // Raises each dimension on its own and lowers none: 589 x 482 with a minimum of 620 x 400
    // becomes 620 x 482.
    initial.IncTo(GetMinSize());
    SetSize(initial);
    // Called explicitly because a SetSize that changes nothing need not cause a size event, and
    // the controls would then stay unplaced.
    Layout();

    // Each kind of slider movement has its own event type, so each is bound separately. One drag
    // can send several of them, so OnThresholdScroll must cope with repeated calls for the same
    // position.
    const wxEventTypeTag<wxScrollEvent> scrollKinds[] = {
        wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,       wxEVT_SCROLL_LINEUP,
        wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,       wxEVT_SCROLL_PAGEDOWN,
        wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED,
    };
    for (const auto& kind : scrollKinds)
        thresholdSlider->Bind(kind, &ProjectEditDlg::ForwardScroll, this);
}

// Nothing is deleted by hand: the window destroys its child controls and its sizer.
ProjectEditDlg::~ProjectEditDlg() = default;
