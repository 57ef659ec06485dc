/*
 * Builds the Preferences dialog from top to bottom: four panels, each with a sizer of its own, and
 * a button row, all stacked in one vertical sizer. A control is a child of its panel, so the panel
 * has to exist first, and the order of creation also sets the tab order. The values given here are
 * only starting states, which the derived dialog replaces with the stored settings.
 */
#include "ui/dialogs/SettingsDlg.h"

#include <wx/sizer.h>

#include "settings/RendererSettings.h"

SettingsDlg::SettingsDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style)
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    // wxTAB_TRAVERSAL lets the Tab key move through the controls inside the panel.
    folderPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_THEME);
    auto* folderSizer = new wxBoxSizer(wxVERTICAL);
    folderLabel = new wxStaticText(folderPanel, wxID_ANY, "Folder for projects:");
    folderSizer->Add(folderLabel, 0, wxALL, 5);
    auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
    // Read-only, so a new path comes in through the browse handler, which replaces "!" and "," in
    // it; typed text would bypass that step.
    folderField = new wxTextCtrl(folderPanel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxTE_READONLY);
    // The -1 leaves the height to the control. The 500 pixels also keep the dialog from becoming
    // narrower than this row when it is fitted to its contents.
    folderField->SetMinSize(wxSize(500, -1));
    folderRow->Add(folderField, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    browseButton = new wxButton(folderPanel, kBrowseButtonId, "Browse...");
    folderRow->Add(browseButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    folderSizer->Add(folderRow, 0, wxEXPAND, 0);
    folderPanel->SetSizer(folderSizer);
    top->Add(folderPanel, 0, wxEXPAND | wxALL, 5);

    quickAddPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxBORDER_THEME);
    auto* quickAddSizer = new wxBoxSizer(wxVERTICAL);
    quickAddLabel = new wxStaticText(quickAddPanel, wxID_ANY, "Quick add folders:");
    quickAddSizer->Add(quickAddLabel, 0, wxALL, 5);
    // Two columns and as many rows as needed. Cells fill from left to right, so each label must be
    // added just before its field.
    auto* filterGrid = new wxFlexGridSizer(2, 0, 0);
    // Columns count from 0, so the fields take the extra width and the labels keep theirs.
    filterGrid->AddGrowableCol(1);
    firstLabel = new wxStaticText(quickAddPanel, wxID_ANY, "First path must contain:");
    filterGrid->Add(firstLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    firstField = new wxTextCtrl(quickAddPanel, wxID_ANY);
    filterGrid->Add(firstField, 1, wxALL | wxEXPAND, 5);
    secondLabel = new wxStaticText(quickAddPanel, wxID_ANY, "Second path must contain:");
    filterGrid->Add(secondLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    secondField = new wxTextCtrl(quickAddPanel, wxID_ANY);
    filterGrid->Add(secondField, 1, wxALL | wxEXPAND, 5);
    quickAddSizer->Add(filterGrid, 0, wxEXPAND, 0);
    quickAddPanel->SetSizer(quickAddSizer);
    top->Add(quickAddPanel, 0, wxEXPAND | wxALL, 5);

    conversionPanel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* conversionSizer = new wxBoxSizer(wxVERTICAL);
    warnHiResCheck =
        new wxCheckBox(conversionPanel, wxID_ANY,
                       "Warn me if Acrobat pdf to tiff settings are set to high resolution.");
    warnHiResCheck->SetValue(true);
    conversionSizer->Add(warnHiResCheck, 0, wxALL, 5);
    auto* rendererGrid = new wxFlexGridSizer(2, 0, 0);
    rendererGrid->AddGrowableCol(1);
    // The limits are formatted in from the constants, so the label follows when those change.
    resolutionLabel = new wxStaticText(
        conversionPanel, wxID_ANY,
        wxString::Format("Page image resolution, dots per inch (%d to %d, 72 recommended):",
                         kMinResolution, kMaxResolution));
    rendererGrid->Add(resolutionLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    resolutionField =
        new wxTextCtrl(conversionPanel, wxID_ANY, wxString::Format("%d", kDefaultResolution));
    // Measures six digits in the dialog's font and adds the control's own borders, so the field
    // stays narrow but fits such a number at any font size. Only the width is fixed; -1 leaves the
    // height free.
    resolutionField->SetMinSize(
        wxSize(resolutionField->GetSizeFromTextSize(GetTextExtent("000000")).x, -1));
    // Added without wxEXPAND, so the field keeps its measured width even though its column grows.
    rendererGrid->Add(resolutionField, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    minRegionLabel =
        new wxStaticText(conversionPanel, wxID_ANY,
                         "Minimum size of a change, pixels at 72 dpi (0: every change counts):");
    rendererGrid->Add(minRegionLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    minRegionField = new wxTextCtrl(conversionPanel, wxID_ANY, "0");
    // Ten digits are enough for the largest 32-bit int, 2147483647.
    minRegionField->SetMinSize(
        wxSize(minRegionField->GetSizeFromTextSize(GetTextExtent("0000000000")).x, -1));
    minRegionField->SetToolTip(
        "A changed region with fewer red pixels than this (scaled with the page images' "
        "resolution) is listed but does not make its page different.");
    rendererGrid->Add(minRegionField, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    conversionSizer->Add(rendererGrid, 0, wxEXPAND, 0);
    // The command gets a row of its own, as wide as the window allows.
    auto* viewerRow = new wxBoxSizer(wxHORIZONTAL);
    viewerLabel = new wxStaticText(conversionPanel, wxID_ANY, "PDF viewer command:");
    viewerRow->Add(viewerLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    viewerField = new wxTextCtrl(conversionPanel, wxID_ANY);
    // The hint shows only while the field is empty and is not part of GetValue, so an untouched
    // field still reads as empty.
    viewerField->SetHint("empty: found automatically");
    // This text is not a format string, unlike the resolution label's, so %p and %f appear as
    // written.
    viewerField->SetToolTip(
        "The command that opens a PDF at a page, for example: okular -p %p %f\n"
        "%f stands for the file, %p for the page number.\n"
        "Empty: the first installed of evince, okular, zathura, qpdfview, mupdf, atril and "
        "xpdf, otherwise the desktop's default program.");
    viewerRow->Add(viewerField, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    conversionSizer->Add(viewerRow, 0, wxEXPAND, 0);
    reusePagesCheck =
        new wxCheckBox(conversionPanel, wxID_ANY,
                       "Copy the image of a page proved to render exactly as its first-set page.");
    reusePagesCheck->SetValue(true);
    reusePagesCheck->SetToolTip(
        "Off: every page of the second set is rendered, even where the documents share it.");
    conversionSizer->Add(reusePagesCheck, 0, wxALL, 5);
    conversionPanel->SetSizer(conversionSizer);
    // The only panel with proportion 1: when the dialog is taller than its contents, the extra
    // height goes here.
    top->Add(conversionPanel, 1, wxEXPAND | wxALL, 5);

    viewerPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* viewerSizer = new wxBoxSizer(wxVERTICAL);
    centreOnChangeCheck = new wxCheckBox(
        viewerPanel, wxID_ANY, "Show each page in the viewer centred on its largest change.");
    centreOnChangeCheck->SetValue(true);
    viewerSizer->Add(centreOnChangeCheck, 0, wxALL, 5);
    viewerPanel->SetSizer(viewerSizer);
    top->Add(viewerPanel, 0, wxEXPAND | wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // No label is given, so the toolkit supplies the standard one for the id. The derived dialog's
    // event table matches the same ids, so they must stay in step with it.
    okButton = new wxButton(this, wxID_OK);
    buttonRow->Add(okButton, 0, wxALL, 5);
    cancelButton = new wxButton(this, wxID_CANCEL);
    buttonRow->Add(cancelButton, 0, wxALL, 5);
    top->Add(buttonRow, 0, wxALIGN_RIGHT | wxALL, 5);

    // Lets Enter press OK from the text fields.
    okButton->SetDefault();
    // The dialog takes ownership of the top sizer and, through it, of the nested ones. It is set
    // after everything has been added, so the Layout call below places the complete contents.
    SetSizer(top);
    Layout();
}
