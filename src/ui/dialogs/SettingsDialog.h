// The "Preferences" dialog: edits the projects folder, the quick-add
// filters, the high-resolution warning switch, the renderer settings and
// the minimum region size of new projects.
#pragma once

#include <functional>

#include "ui/dialogs/SettingsDlg.h"

// Shows a folder chooser starting at `startFolder` and returns the chosen
// folder, or an empty string when the user does not confirm.
using FolderChooser = std::function<wxString(wxWindow* parent, const wxString& startFolder)>;

// The folder "Browse..." puts into the field for the folder `chosen`: the
// filesystem root stands for the default projects folder, and "!" and ","
// become "_" as in project names.
wxString ProjectsFolderFromChoice(const wxString& chosen);

class SettingsDialog : public SettingsDlg {
public:
    explicit SettingsDialog(wxWindow* parent);

    // How "Browse..." asks for a folder: empty, the toolkit's folder
    // chooser; whoever holds the dialog may hand it another.
    FolderChooser chooseFolder;

    // The controls the opener fills and reads back.
    wxTextCtrl* GetFolderField() const { return folderField; }
    wxTextCtrl* GetFirstField() const { return firstField; }
    wxTextCtrl* GetSecondField() const { return secondField; }
    wxCheckBox* GetWarnHiResCheck() const { return warnHiResCheck; }
    wxTextCtrl* GetResolutionField() const { return resolutionField; }
    wxTextCtrl* GetViewerField() const { return viewerField; }
    wxCheckBox* GetReusePagesCheck() const { return reusePagesCheck; }
    wxTextCtrl* GetMinRegionField() const { return minRegionField; }

private:
    void OnBrowse(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    // The resolution the dialog opened with: put back when a typed one is
    // refused.
    int storedResolution = 0;
    // The minimum region size the dialog opened with, likewise.
    int storedMinRegion = 0;

    wxDECLARE_EVENT_TABLE();
};
