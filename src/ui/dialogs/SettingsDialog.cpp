#include "ui/dialogs/SettingsDialog.h"

#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "settings/AppSettings.h"
#include "settings/AppState.h"
#include "settings/MinRegionSetting.h"
#include "settings/RendererSettings.h"
#include "settings/ReusePagesSetting.h"
#include "settings/ViewerSettings.h"

namespace {

wxString ChooseFolderWithToolkit(wxWindow* parent, const wxString& startFolder)
{
    wxDirDialog chooser(parent, "Choose a directory", startFolder, wxDD_DEFAULT_STYLE);
    if (chooser.ShowModal() != wxID_OK)
        return {};
    return chooser.GetPath();
}

}  // namespace

wxString ProjectsFolderFromChoice(const wxString& chosen)
{
    // The root is never meant as the projects folder: it stands for the
    // default one.
    wxString path =
        chosen == wxString(wxFileName::GetPathSeparator()) ? DefaultProjectsFolder() : chosen;
    path.Replace("!", "_");
    path.Replace(",", "_");
    return path;
}

// clang-format off
wxBEGIN_EVENT_TABLE(SettingsDialog, SettingsDlg)
    EVT_BUTTON(kBrowseButtonId, SettingsDialog::OnBrowse)
    EVT_BUTTON(wxID_OK, SettingsDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, SettingsDialog::OnCancel)
wxEND_EVENT_TABLE()
// clang-format on

SettingsDialog::SettingsDialog(wxWindow* parent) : SettingsDlg(parent)
{
    folderField->ChangeValue(AppSettings.baseDir);
    firstField->ChangeValue(AppSettings.firstFolder);
    secondField->ChangeValue(AppSettings.secondFolder);
    warnHiResCheck->SetValue(AppSettings.warnHiRes);
    const RendererSettings renderer = ReadRendererSettings(appConfig);
    storedResolution = renderer.resolution;
    resolutionField->ChangeValue(wxString::Format("%d", storedResolution));
    viewerField->ChangeValue(renderer.pdfViewer);
    centreOnChangeCheck->SetValue(ReadCentreOnChange(appConfig));
    reusePagesCheck->SetValue(ReadReusePages(appConfig));
    storedMinRegion = ReadMinRegionPixels(appConfig);
    minRegionField->ChangeValue(wxString::Format("%d", storedMinRegion));

    // The width stays free; taller than the contents would only add space.
    Fit();
    const int fittedHeight = GetSize().GetHeight();
    SetMinSize(wxDefaultSize);
    SetMaxSize(wxSize(-1, fittedHeight));
}

void SettingsDialog::OnBrowse(wxCommandEvent&)
{
    // Always from the stored folder, not from an earlier choice in the field.
    const wxString chosen = chooseFolder ? chooseFolder(this, AppSettings.baseDir)
                                         : ChooseFolderWithToolkit(this, AppSettings.baseDir);
    if (chosen.empty())
        return;
    folderField->ChangeValue(ProjectsFolderFromChoice(chosen));
}

void SettingsDialog::OnOK(wxCommandEvent&)
{
    // A resolution that is not a number, or one outside the range that
    // renders real pages, is refused: the box gets the earlier value back
    // and the dialog stays open, so nothing is half stored.
    int resolution = storedResolution;
    const wxString problem = ParseResolutionText(resolutionField->GetValue(), resolution);
    if (!problem.empty()) {
        resolutionField->ChangeValue(wxString::Format("%d", storedResolution));
        wxMessageBox(problem +
                         wxString::Format("\nThe earlier value, %d, is kept.", storedResolution),
                     "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        resolutionField->SetFocus();
        resolutionField->SelectAll();
        return;
    }
    int minRegion = storedMinRegion;
    if (const wxString minProblem = ParseMinRegionPixelsText(minRegionField->GetValue(), minRegion);
        !minProblem.empty()) {
        minRegionField->ChangeValue(wxString::Format("%d", storedMinRegion));
        wxMessageBox(minProblem +
                         wxString::Format("\nThe earlier value, %d, is kept.", storedMinRegion),
                     "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        minRegionField->SetFocus();
        minRegionField->SelectAll();
        return;
    }
    AppSettings.baseDir = folderField->GetValue();
    AppSettings.firstFolder = firstField->GetValue();
    AppSettings.secondFolder = secondField->GetValue();
    AppSettings.warnHiRes = warnHiResCheck->GetValue();
    if (appConfig) {
        RendererSettings renderer;
        renderer.resolution = resolution;
        // Blanks alone mean no command: the viewer is then found automatically.
        renderer.pdfViewer = viewerField->GetValue().Strip(wxString::both);
        WriteRendererSettings(*appConfig, renderer);
        WriteCentreOnChange(*appConfig, centreOnChangeCheck->GetValue());
        WriteReusePages(*appConfig, reusePagesCheck->GetValue());
        WriteMinRegionPixels(*appConfig, minRegion);
    }
    EndModal(wxID_OK);
}

void SettingsDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}
