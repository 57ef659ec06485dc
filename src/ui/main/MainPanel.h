// Layout of the project list panel: a notebook page with the three buttons
// and the project list. No behaviour.
#pragma once

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>

class MyListBox;

enum MainPanelIds {
    ID_NOTEBOOK = 1001,
    ID_NEW_PROJECT = 1002,
    ID_VIEW_PROJECT = 1003,
    ID_DELETE_PROJECTS = 1004,
    ID_PROJECT_LIST = 1005,
};

class MainPanel : public wxPanel {
public:
    MainPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

protected:
    wxNotebook* notebook = nullptr;
    wxPanel* pagePanel = nullptr;
    wxButton* newButton = nullptr;
    wxButton* viewButton = nullptr;
    wxButton* deleteButton = nullptr;
    MyListBox* projectList = nullptr;
    // A first-run hint over the list, shown while it is empty.
    wxStaticText* emptyHint = nullptr;
};
