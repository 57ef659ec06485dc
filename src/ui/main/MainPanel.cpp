/*
 * Builds a notebook with one page: a column of buttons beside the hint and the project list.
 * Windows are created parent first, while nested sizers only position them. The controls carry
 * fixed ids, through which SidoraPanel's event table receives their events.
 */
#include "ui/main/MainPanel.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include "widgets/MyListBox.h"

MainPanel::MainPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     long style)
    : wxPanel(parent, id, pos, size, style, "panel")
{
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);

    notebook = new wxNotebook(this, ID_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    panelSizer->Add(notebook, 1, wxEXPAND | wxALL, 5);

    // The notebook must be the parent of a window later given to AddPage.
    pagePanel =
        new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    pagePanel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT));
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);

    auto* buttonColumn = new wxBoxSizer(wxVERTICAL);
    newButton = new wxButton(pagePanel, ID_NEW_PROJECT, "New...", wxDefaultPosition, wxDefaultSize,
                             0, wxDefaultValidator, "button");
    buttonColumn->Add(newButton, 0, wxALL, 5);
    viewButton = new wxButton(pagePanel, ID_VIEW_PROJECT, "View", wxDefaultPosition, wxDefaultSize,
                              0, wxDefaultValidator, "button");
    buttonColumn->Add(viewButton, 0, wxALL, 5);
    deleteButton = new wxButton(pagePanel, ID_DELETE_PROJECTS, "Delete", wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "button");
    buttonColumn->Add(deleteButton, 0, wxALL, 5);

    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    // A hidden window takes no sizer space, so once LoadProjects hides the hint and lays out the
    // page, the list moves up.
    emptyHint = new wxStaticText(pagePanel, wxID_ANY,
                                 "No projects yet. Click New... to compare two sets of PDFs.");
    listColumn->Add(emptyHint, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    // Extended selection allows several projects at once, so callers read GetSelections, not a
    // single index.
    projectList = new MyListBox(pagePanel, ID_PROJECT_LIST, wxDefaultPosition, wxDefaultSize,
                                wxLB_EXTENDED | wxLB_NEEDED_SB | wxLB_HSCROLL);
    projectList->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    listColumn->Add(projectList, 1, wxEXPAND | wxALL, 5);

    // Proportion 0 keeps the buttons at their natural width and 1 gives the list the rest: on a
    // 400 pixel page, a 100 pixel column leaves 300.
    rowSizer->Add(buttonColumn, 0, wxEXPAND);
    rowSizer->Add(listColumn, 1, wxEXPAND);
    pageSizer->Add(rowSizer, 1, wxEXPAND);
    pagePanel->SetSizer(pageSizer);
    pageSizer->Fit(pagePanel);
    notebook->AddPage(pagePanel, "Projects", false);

    SetSizer(panelSizer);
    // The size was set before the sizer existed, so the children are placed explicitly here.
    Layout();
}
