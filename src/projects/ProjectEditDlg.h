// Layout of the project edit dialog: creates the controls with their ids,
// labels and sizers, and routes the slider's scroll events. No behaviour.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// A declaration is enough here because only pointers to the list type are held; code that calls
// its methods needs the full header.
class MyListBox;

// The ids of the first side run from 1015 to 1018 and those of the second from 1019 to 1022. The
// order within the sides differs, so no fixed offset leads from a control to its counterpart: the
// add buttons are 5 apart, the lists 1.
enum ProjectEditIds {
    ID_THRESHOLD_SLIDER = 1011,
    ID_THRESHOLD_TEXT = 1012,
    ID_REDUCE_ERRORS = 1013,
    ID_QUICK_ADD = 1014,
    ID_FIRST_ADD = 1015,
    ID_FIRST_ADD_FOLDER = 1016,
    ID_FIRST_REMOVE = 1017,
    ID_FIRST_LIST = 1018,
    ID_SECOND_LIST = 1019,
    ID_SECOND_ADD = 1020,
    ID_SECOND_ADD_FOLDER = 1021,
    ID_SECOND_REMOVE = 1022,
    ID_COMPARE = 1023,
    ID_CANCEL_EDIT = 1024,
    ID_ALIGN_PAGES = 1025,
};

// Base of ProjectEditDialog, which reaches the controls through the protected pointers and
// receives slider movement by overriding OnThresholdScroll.
class ProjectEditDlg : public wxDialog {
public:
    ProjectEditDlg(wxWindow* parent, wxWindowID id = wxID_ANY,
                   const wxString& title = "New project", const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxSize(589, 482),
                   long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX |
                                wxMAXIMIZE_BOX | wxRESIZE_BORDER);
    ~ProjectEditDlg() override;

protected:
    // Any movement of the threshold slider; the base lets it pass on.
    virtual void OnThresholdScroll(wxScrollEvent& event) { event.Skip(); }

    // These pointers do not own their controls, which are children of the dialog. The constructor
    // sets every one of them, so a derived constructor can already use them.
    wxStaticText* nameLabel = nullptr;
    wxTextCtrl* nameField = nullptr;
    wxStaticText* thresholdLabel = nullptr;
    wxSlider* thresholdSlider = nullptr;
    wxTextCtrl* thresholdText = nullptr;
    wxCheckBox* reduceErrorsBox = nullptr;
    wxButton* quickAddButton = nullptr;
    wxButton* firstAddButton = nullptr;
    wxButton* firstAddFolderButton = nullptr;
    wxButton* firstRemoveButton = nullptr;
    wxStaticText* firstSelectionLabel = nullptr;
    wxStaticText* firstTotalLabel = nullptr;
    wxStaticText* firstHeading = nullptr;
    wxStaticText* secondHeading = nullptr;
    MyListBox* firstList = nullptr;
    MyListBox* secondList = nullptr;
    wxButton* secondAddButton = nullptr;
    wxButton* secondAddFolderButton = nullptr;
    wxButton* secondRemoveButton = nullptr;
    wxStaticText* secondSelectionLabel = nullptr;
    wxStaticText* secondTotalLabel = nullptr;
    wxStaticText* compareHint = nullptr;
    wxCheckBox* alignPagesBox = nullptr;
    wxButton* compareButton = nullptr;
    wxButton* cancelButton = nullptr;

private:
    // Calls the virtual function, so an override in a derived class gets the events without
    // binding anything itself.
    void ForwardScroll(wxScrollEvent& event) { OnThresholdScroll(event); }
};
