// Layout of the "Preferences" dialog: creates the controls, no behaviour.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Ties the browse button to its handler in the derived dialog's event table, so no other button of
// the dialog may use it.
inline constexpr int kBrowseButtonId = 1010;

// The constructor sets the pointers; the controls themselves belong to their parent windows, so a
// derived class may use them but must not delete them.
class SettingsDlg : public wxDialog {
public:
    // The default size is only a start, since the derived dialog fits itself to its contents.
    SettingsDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Preferences",
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(597, 270),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

protected:
    // Panel 1: the projects folder.
    wxPanel* folderPanel = nullptr;
    wxStaticText* folderLabel = nullptr;
    wxTextCtrl* folderField = nullptr;
    wxButton* browseButton = nullptr;
    // Panel 2: the quick-add filters.
    wxPanel* quickAddPanel = nullptr;
    wxStaticText* quickAddLabel = nullptr;
    wxStaticText* firstLabel = nullptr;
    wxTextCtrl* firstField = nullptr;
    wxStaticText* secondLabel = nullptr;
    wxTextCtrl* secondField = nullptr;
    // Panel 3: conversion settings.
    wxPanel* conversionPanel = nullptr;
    wxCheckBox* warnHiResCheck = nullptr;
    wxStaticText* resolutionLabel = nullptr;
    // Holds free text: the derived dialog parses it on OK and puts the earlier value back if it is
    // refused.
    wxTextCtrl* resolutionField = nullptr;
    wxStaticText* minRegionLabel = nullptr;
    wxTextCtrl* minRegionField = nullptr;
    wxStaticText* viewerLabel = nullptr;
    // Blanks around the command are stripped before it is stored.
    wxTextCtrl* viewerField = nullptr;
    wxCheckBox* reusePagesCheck = nullptr;
    // Panel 4: the viewer.
    wxPanel* viewerPanel = nullptr;
    wxCheckBox* centreOnChangeCheck = nullptr;
    // Button row.
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
};
