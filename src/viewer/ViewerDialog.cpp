#include "viewer/ViewerDialog.h"

#include <algorithm>

#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "conversion/Pagimo.h"
#include "engine/ChangedRegions.h"
#include "engine/ReCompareDialog.h"
#include "engine/RecompareRun.h"
#include "projects/ProjectFiles.h"
#include "projects/ReviewMarks.h"
#include "report/ProjectReport.h"
#include "runs/Runs.h"
#include "settings/AppState.h"
#include "settings/ViewerSettings.h"
#include "widgets/ProgressWindow.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ViewerDialog, ViewerDlg)
    EVT_BUTTON(kPreviousId, ViewerDialog::OnPrevious)
    EVT_BUTTON(kNextId, ViewerDialog::OnNext)
    EVT_BUTTON(kOpenInAcrobatId, ViewerDialog::OnOpenInAcrobat)
    EVT_BUTTON(kRecompareId, ViewerDialog::OnRecompare)
    EVT_BUTTON(kPreviousChangeId, ViewerDialog::OnPreviousChange)
    EVT_BUTTON(kNextChangeId, ViewerDialog::OnNextChange)
    EVT_BUTTON(kExportReportId, ViewerDialog::OnExportReport)
    EVT_TOGGLEBUTTON(kMasksModeId, ViewerDialog::OnMasksMode)
    EVT_BUTTON(kDeleteMaskId, ViewerDialog::OnDeleteMask)
    EVT_BUTTON(kApplyMasksId, ViewerDialog::OnApplyMasks)
    EVT_LIST_ITEM_ACTIVATED(kPageListId, ViewerDialog::OnRowActivated)
    EVT_CHECKBOX(kReviewedId, ViewerDialog::OnReviewed)
    EVT_BUTTON(kNextUnreviewedId, ViewerDialog::OnNextUnreviewed)
    EVT_CLOSE(ViewerDialog::OnClose)
    EVT_SET_FOCUS(ViewerDialog::OnSetFocus)
    EVT_ACTIVATE(ViewerDialog::OnActivate)
    EVT_INIT_DIALOG(ViewerDialog::OnInitDialog)
    EVT_IDLE(ViewerDialog::OnIdle)
    EVT_CHAR_HOOK(ViewerDialog::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
constexpr int kFirstSashDistance = 10;
// The page list's column of review marks.
constexpr int kReviewedColumn = 4;
// The narrowest the "File1" and "File2" columns get to fit the list.
constexpr int kMinimumFileColumn = 80;
}  // namespace

ViewerDialog::ViewerDialog(wxWindow* parent) : ViewerDlg(parent)
{
    overviewPane->SetViewer(this);
    overviewPane->SetDetailPanes(leftPagePane, rightPagePane, diffDetailPane);
    leftPagePane->MakeLeftPane();
    PlaceSashAboveBottom(kFirstSashDistance);
    listCtrl->Bind(wxEVT_SIZE, &ViewerDialog::OnPageListResized, this);
    ConnectKeys(this);
}

ViewerDialog::~ViewerDialog()
{
    // Focus and key events of the children while the dialog is taken apart
    // must not reach this part of it, which is gone by then.
    DisconnectKeys(this);
    shownImages.Clear();
}

void ViewerDialog::DisconnectKeys(wxWindow* window)
{
    window->Unbind(wxEVT_KEY_DOWN, &ViewerDialog::OnAnyKeyDown, this);
    window->Unbind(wxEVT_KEY_UP, &ViewerDialog::OnAnyKeyUp, this);
    window->Unbind(wxEVT_KILL_FOCUS, &ViewerDialog::OnAnyFocusLost, this);
    for (wxWindow* child : window->GetChildren())
        DisconnectKeys(child);
}

void ViewerDialog::ConnectKeys(wxWindow* window)
{
    window->Bind(wxEVT_KEY_DOWN, &ViewerDialog::OnAnyKeyDown, this);
    window->Bind(wxEVT_KEY_UP, &ViewerDialog::OnAnyKeyUp, this);
    window->Bind(wxEVT_KILL_FOCUS, &ViewerDialog::OnAnyFocusLost, this);
    for (wxWindow* child : window->GetChildren())
        ConnectKeys(child);
}

bool ViewerDialog::InPageList(const wxObject* source) const
{
    for (auto* w = dynamic_cast<const wxWindow*>(source); w; w = w->GetParent())
        if (w == listCtrl)
            return true;
    return false;
}

namespace {

// Tab and Shift+Tab move the focus and never flip the left page pane.
bool MovesFocus(const wxKeyEvent& event)
{
    return event.GetKeyCode() == WXK_TAB || event.GetKeyCode() == WXK_NUMPAD_TAB;
}

// Escape and Ctrl+W close the viewer, as they close dialogs elsewhere.
bool ClosesTheViewer(const wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    return (key == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) ||
           (event.GetModifiers() == wxMOD_CONTROL && (key == 'W' || key == 'w'));
}

}  // namespace

bool ViewerDialog::WorksWithKeys(const wxObject* source) const
{
    // The buttons, the check box and the scope box answer Space, Enter and
    // the arrows themselves; the page list answers its arrows, Home, End,
    // Enter and Space. The image panes and the panels have no key of their
    // own: there every key only flips.
    if (InPageList(source))
        return true;
    return dynamic_cast<const wxButton*>(source) || dynamic_cast<const wxToggleButton*>(source) ||
           dynamic_cast<const wxCheckBox*>(source) || dynamic_cast<const wxChoice*>(source);
}

void ViewerDialog::OnAnyKeyDown(wxKeyEvent& event)
{
    if (MovesFocus(event)) {
        event.Skip();
        return;
    }
    overviewPane->KeyPressed();
    if (overviewPane->MaskMode() &&
        (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_BACK))
        DeleteSelectedMask();
    // Alt with a letter goes on to the buttons' mnemonics ("Next change",
    // "Previous change"); the flip has happened all the same.
    if (WorksWithKeys(event.GetEventObject()) || event.AltDown())
        event.Skip();
}

void ViewerDialog::OnAnyKeyUp(wxKeyEvent& event)
{
    if (MovesFocus(event)) {
        event.Skip();
        return;
    }
    overviewPane->KeyReleased();
    if (WorksWithKeys(event.GetEventObject()) || event.AltDown())
        event.Skip();
}

void ViewerDialog::OnCharHook(wxKeyEvent& event)
{
    if (ClosesTheViewer(event)) {
        // As the close box: unapplied masks are asked about first.
        Close();
        return;
    }
    event.Skip();
}

void ViewerDialog::OnAnyFocusLost(wxFocusEvent& event)
{
    // A window without the focus never sees the release of a held key: end
    // the flip now, so the left pane shows the document its label names.
    overviewPane->KeyReleased();
    event.Skip();
}

long ViewerDialog::PageNumberOf(const wxString& imagePath)
{
    return PageList::PageNumberOf(imagePath);
}

wxString ViewerDialog::PageColumnText(const wxString& imagePath) const
{
    return pageList.PageColumnText(imagePath);
}

bool ViewerDialog::Load(const wxString& projectDir)
{
    listCtrl->ClearAll();
    listCtrl->ResetSortOrder();
    const bool loaded = pageList.Load(projectDir);
    // A masks file that cannot be used is not shown (nor applied by a
    // recompare, which refuses it); the row says why.
    masksStatus->SetLabelText(maskEditor.Load(projectDir));
    lowerPanel->Layout();
    // A project made with "Align inserted and deleted pages" says so.
    SetTitle(pageList.Aligned() ? kAlignedViewerTitle : "Diff Viewer");
    openButton->Enable(pageList.HasPdfPaths());
    if (!loaded) {
        // Nothing of an earlier project stays on show, and no button can
        // step into the empty list.
        previousButton->Enable(false);
        nextButton->Enable(false);
        changes.Load(projectDir, {});
        currentChange = -1;
        overviewPane->SetChanges({}, -1);
        UpdateChangeButtons();
        shownImages.Clear();
        UpdateMasks();
        firstPdf.clear();
        secondPdf.clear();
        leftLabel->SetLabelText(wxEmptyString);
        rightLabel->SetLabelText(wxEmptyString);
        UpdateReviewControls(0);
        RepaintAll();
        return false;
    }
    changes.Load(projectDir, pageList.Pages());
    ShowPage(0);
    FillList();
    UpdateNavigation();
    return true;
}

void ViewerDialog::FillList()
{
    listCtrl->Freeze();
    listCtrl->InsertColumn(0, "Errors % ", wxLIST_FORMAT_LEFT);
    listCtrl->InsertColumn(1, "File1", wxLIST_FORMAT_LEFT);
    listCtrl->InsertColumn(2, "File2", wxLIST_FORMAT_LEFT);
    listCtrl->InsertColumn(3, "Warnings", wxLIST_FORMAT_LEFT);
    listCtrl->InsertColumn(kReviewedColumn, "Reviewed", wxLIST_FORMAT_LEFT);
    const auto& pages = pageList.Pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageResult& page = pages[i];
        const long row =
            listCtrl->InsertItem(static_cast<long>(i), PageList::PercentText(page.diffPath));
        listCtrl->SetItem(row, 1, pageList.PageColumnText(page.firstPath));
        listCtrl->SetItem(row, 2, pageList.PageColumnText(page.secondPath));
        listCtrl->SetItem(row, 3, pageList.WarningText(page.diffPath));
        listCtrl->SetItem(row, kReviewedColumn, pageList.ReviewedText(i));
        listCtrl->SetItemPtrData(row, static_cast<wxUIntPtr>(i));
    }
    listCtrl->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    listCtrl->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
    listCtrl->SetColumnWidth(3, wxLIST_AUTOSIZE_USEHEADER);
    listCtrl->SetColumnWidth(kReviewedColumn, wxLIST_AUTOSIZE_USEHEADER);
    listCtrl->SetColumnWidth(1, wxLIST_AUTOSIZE);
    listCtrl->SetColumnWidth(2, wxLIST_AUTOSIZE);
    fileColumnWidths = {listCtrl->GetColumnWidth(1), listCtrl->GetColumnWidth(2)};
    FitColumns();
    listCtrl->Thaw();
}

void ViewerDialog::FitColumns()
{
    if (listCtrl->GetColumnCount() <= kReviewedColumn)
        return;
    // The file columns give up width, down to a minimum, so that the
    // warnings and the review marks stay in view in a narrow window.
    const int room = listCtrl->GetClientSize().x;
    int others = 0;
    for (int c : {0, 3, kReviewedColumn})
        others += listCtrl->GetColumnWidth(c);
    const int fileRoom = std::max(2 * kMinimumFileColumn, room - others);
    int first = fileColumnWidths.first;
    int second = fileColumnWidths.second;
    if (first + second > fileRoom) {
        first = std::max(kMinimumFileColumn,
                         std::min(first, fileRoom - std::min(second, fileRoom / 2)));
        second = std::max(kMinimumFileColumn, std::min(second, fileRoom - first));
    }
    if (listCtrl->GetColumnWidth(1) != first)
        listCtrl->SetColumnWidth(1, first);
    if (listCtrl->GetColumnWidth(2) != second)
        listCtrl->SetColumnWidth(2, second);
}

void ViewerDialog::OnPageListResized(wxSizeEvent& event)
{
    event.Skip();
    CallAfter([this] { FitColumns(); });
}

void ViewerDialog::ShowPage(unsigned index)
{
    if (index >= pageList.Count())
        return;
    SetCursor(wxCursor(wxCURSOR_WAIT));
    LoadPageImages(pageList.Pages()[index], shownImages);
    // The page's regions, found in the image just read when the project
    // has none stored; the zoom region starts on the largest unless the
    // Preferences say otherwise.
    const std::vector<ChangedRegion>& regions = changes.RegionsOf(index, &shownImages.diff).regions;
    currentChange = CentreOnChange() && !regions.empty() ? 0 : -1;
    overviewPane->SetChanges(regions, currentChange);
    if (currentChange == 0)
        overviewPane->CentreOnChange(regions[0]);
    UpdateChangeButtons();
    const PageInfo info = pageList.InfoOf(index);
    firstPdf = info.firstPdf;
    secondPdf = info.secondPdf;
    // As text, so that an ampersand in a path is not taken for a mnemonic.
    leftLabel->SetLabelText(info.leftLabel);
    rightLabel->SetLabelText(info.rightLabel);
    // A label shortened to the pane's width has its whole text as tooltip.
    leftLabel->SetToolTip(info.leftLabel);
    rightLabel->SetToolTip(info.rightLabel);
    openButton->Enable(info.openEnabled);
    // A selected mask stays selected only while it is on the page.
    if (maskEditor.Selected() >= 0) {
        const std::vector<int> own = maskEditor.OnPage(CurrentPair());
        if (std::find(own.begin(), own.end(), maskEditor.Selected()) == own.end())
            maskEditor.Select(-1);
    }
    UpdateMasks();
    UpdateReviewControls(index);
    RepaintAll();
    SetCursor(wxCursor(wxCURSOR_ARROW));
}

void ViewerDialog::RepaintAll()
{
    Refresh();
    for (wxWindow* pane : std::initializer_list<wxWindow*>{overviewPane, leftPagePane,
                                                           diffDetailPane, rightPagePane})
        pane->Refresh(false);
}

void ViewerDialog::UpdateNavigation()
{
    const NavigationState state = pageList.UpdateNavigation();
    previousButton->Enable(state.previousEnabled);
    nextButton->Enable(state.nextEnabled);
}

void ViewerDialog::GoNext()
{
    const PageList::Step step = pageList.GoNext();
    if (step == PageList::Step::None)
        return;
    if (step == PageList::Step::EndReached)
        wxMessageBox("End reached!", "Information", wxOK | wxICON_NONE | wxSTAY_ON_TOP, this);
    ShowCurrentAndSelectRow();
}

void ViewerDialog::GoPrevious()
{
    if (pageList.GoPrevious() == PageList::Step::None)
        return;
    ShowCurrentAndSelectRow();
}

void ViewerDialog::ShowCurrentAndSelectRow()
{
    UpdateNavigation();
    ShowPage(pageList.Current());
    const long row = listCtrl->FindRowByData(pageList.Current());
    if (row >= 0) {
        listCtrl->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        listCtrl->EnsureVisible(row);
    }
}

void ViewerDialog::UpdateChangeButtons()
{
    const size_t page = pageList.Current();
    previousChangeButton->Enable(changes.MayHavePrevious(page, currentChange));
    nextChangeButton->Enable(changes.MayHaveNext(page, currentChange));
    // The words of the change on show, as the change buttons walk.
    changeWords->SetLabelText(changes.WordsLine(page, currentChange));
}

void ViewerDialog::ShowChange(const PageChanges::Position& position)
{
    if (position.page != pageList.Current()) {
        pageList.SetCurrent(static_cast<unsigned>(position.page));
        ShowCurrentAndSelectRow();
    }
    const std::vector<ChangedRegion>& regions = changes.RegionsOf(position.page).regions;
    if (position.region >= regions.size())
        return;
    currentChange = static_cast<int>(position.region);
    overviewPane->SetChanges(regions, currentChange);
    overviewPane->CentreOnChange(regions[position.region]);
    UpdateChangeButtons();
}

void ViewerDialog::GoNextChange()
{
    if (pageList.Count() == 0)
        return;
    wxBusyCursor busy;  // pages on the way may have to be read
    if (const auto next = changes.Next(pageList.Current(), currentChange)) {
        ShowChange(*next);
        return;
    }
    UpdateChangeButtons();
    wxMessageBox("End reached!", "Information", wxOK | wxICON_NONE | wxSTAY_ON_TOP, this);
}

void ViewerDialog::GoPreviousChange()
{
    if (pageList.Count() == 0)
        return;
    wxBusyCursor busy;
    if (const auto previous = changes.Previous(pageList.Current(), currentChange)) {
        ShowChange(*previous);
        return;
    }
    UpdateChangeButtons();
    wxMessageBox("Start reached!", "Information", wxOK | wxICON_NONE | wxSTAY_ON_TOP, this);
}

void ViewerDialog::OnNextChange(wxCommandEvent&)
{
    GoNextChange();
}

void ViewerDialog::OnPreviousChange(wxCommandEvent&)
{
    GoPreviousChange();
}

bool ViewerDialog::ExportReport(const wxString& dir)
{
    auto fail = [this](const wxString& message) {
        wxMessageBox(message, "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return false;
    };
    ProjectReport report;
    wxString problem;
    const wxString projectDir = pageList.ProjectDir();
    {
        wxBusyCursor busy;
        if (!ReadProjectReport(wxFileName(projectDir).GetName(), projectDir, report, problem))
            return fail(problem);
    }
    ProgressWindow progress(this);
    const ReportOutcome written = WriteReport(report, dir, progress);
    if (written.cancelled)
        return false;
    if (!written.written)
        return fail(written.message);
    return true;
}

void ViewerDialog::OnExportReport(wxCommandEvent&)
{
    if (pageList.Count() == 0)
        return;
    const wxString projectDir = pageList.ProjectDir();
    const wxString suggested = wxFileName(projectDir).GetPath();
    wxString dir;
    if (chooseReportFolder) {
        dir = chooseReportFolder(this, suggested);
    } else {
        wxDirDialog chooser(this, "Choose a folder for the report", suggested, wxDD_DEFAULT_STYLE);
        if (chooser.ShowModal() == wxID_OK)
            dir = chooser.GetPath();
    }
    if (dir.empty())
        return;
    if (ExportReport(dir))
        wxMessageBox("The report is in " + JoinPath(dir, kReportIndexName) + ".", "Information",
                     wxOK | wxICON_NONE | wxSTAY_ON_TOP, this);
}

void ViewerDialog::UpdateReviewControls(size_t index)
{
    const bool any = index < pageList.Count();
    reviewedBox->Enable(any);
    reviewedBox->SetValue(any && pageList.IsReviewed(index));
    nextUnreviewedButton->Enable(any);
}

void ViewerDialog::SetCurrentReviewed(bool reviewed)
{
    const size_t index = pageList.Current();
    if (index >= pageList.Count())
        return;
    // The mark keeps what the page shows now: its regions, read from the
    // regions file or found when the page was shown.
    if (!pageList.SetReviewed(index, reviewed, changes.RegionsOf(index).regions)) {
        reviewedBox->SetValue(pageList.IsReviewed(index));
        wxMessageBox("The review mark could not be saved in " +
                         JoinPath(pageList.ProjectDir(), kReviewMarksFileName) + ".",
                     "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return;
    }
    reviewedBox->SetValue(reviewed);
    const long row = listCtrl->FindRowByData(index);
    if (row >= 0)
        listCtrl->SetItem(row, kReviewedColumn, pageList.ReviewedText(index));
}

void ViewerDialog::GoNextUnreviewed()
{
    if (pageList.Count() == 0)
        return;
    // Pages named "00.00" may still have a few red pixels, and with a
    // minimum region size a page may have only smaller regions: their
    // regions tell (read from the regions file, or found in the image once).
    wxBusyCursor busy;
    const PageList::RedPixelQuery hasRedPixel = [this](size_t index) {
        const PageRegions& page = changes.RegionsOf(index);
        return HasCountingRegion(page.regions, pageList.MinRegionPixels(), page.resolution);
    };
    if (const auto next = pageList.NextUnreviewed(hasRedPixel)) {
        pageList.SetCurrent(static_cast<unsigned>(*next));
        ShowCurrentAndSelectRow();
        return;
    }
    const size_t left = pageList.UnreviewedCount(hasRedPixel);
    const wxString message =
        left == 0   ? wxString("End reached! Every page with differences is reviewed.")
        : left == 1 ? wxString("End reached! 1 page with differences is not reviewed yet.")
                    : wxString::Format(
                          "End reached! %zu pages with differences are not reviewed yet.", left);
    wxMessageBox(message, "Information", wxOK | wxICON_NONE | wxSTAY_ON_TOP, this);
}

void ViewerDialog::OnReviewed(wxCommandEvent&)
{
    SetCurrentReviewed(reviewedBox->GetValue());
}

void ViewerDialog::OnNextUnreviewed(wxCommandEvent&)
{
    GoNextUnreviewed();
}

void ViewerDialog::OnPrevious(wxCommandEvent&)
{
    GoPrevious();
}

void ViewerDialog::OnNext(wxCommandEvent&)
{
    GoNext();
}

void ViewerDialog::OnRowActivated(wxListEvent& event)
{
    const wxUIntPtr index = listCtrl->GetItemData(event.GetIndex());
    if (index >= pageList.Count())
        return;
    pageList.SetCurrent(static_cast<unsigned>(index));
    UpdateNavigation();
    ShowPage(pageList.Current());
}

void ViewerDialog::OnOpenInAcrobat(wxCommandEvent&)
{
    if (pageList.Count() == 0)
        return;
    const PageResult& page = pageList.Pages()[pageList.Current()];
    const long firstPage = PageList::PageNumberOf(page.firstPath);
    const long secondPage = PageList::PageNumberOf(page.secondPath);
    PagimoPtr bridge(makeBridge ? makeBridge() : IPagimo::CreateInstance());
    if (!bridge)
        return;
    // A page whose PDF is unknown has nothing to open. When no viewer could
    // be started at all the user would see nothing happen: say why.
    wxString failure;
    if (!firstPdf.empty() && !bridge->OpenAtPage(firstPdf, static_cast<int>(firstPage)))
        failure = bridge->LastError();
    if (!secondPdf.empty() && !bridge->OpenAtPage(secondPdf, static_cast<int>(secondPage)) &&
        failure.empty())
        failure = bridge->LastError();
    if (!failure.empty())
        wxMessageBox("The pages could not be opened: " + failure +
                         ".\nSet the PDF viewer command in the Preferences.",
                     "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
}

void ViewerDialog::OnRecompare(wxCommandEvent&)
{
    if (pageList.Count() == 0)
        return;
    const PageResult& page = pageList.Pages()[pageList.Current()];
    ReCompareDialog dialog(this, page.firstPath, page.secondPath);
    dialog.CentreOnParent(wxBOTH);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Kept for this session; the settings are written when the program ends.
    AppSettings.threshold = dialog.Threshold();
    AppSettings.reduceErrors = dialog.ReduceErrors();
    RecompareProject();
    if (!Load(currentProjectDir))
        wxMessageBox("Project is damaged!", "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
    RepaintAll();
}

void ViewerDialog::RecompareProject()
{
    RecompareJob job;
    job.threshold = AppSettings.threshold;
    job.reduceErrors = AppSettings.reduceErrors;
    // Masks drawn but not applied yet are applied with the new settings
    // rather than lost when the project is read again.
    if (maskEditor.Changed())
        job.masks = maskEditor.Masks();
    // The viewer loads the project again whatever the outcome; the run has
    // shown any failure itself.
    (void)RunRecompare(std::move(job));
}

bool ViewerDialog::RunRecompare(RecompareJob job)
{
    ProgressWindow progress(this);
    RunServices services;
    services.showError = [this](const wxString& message) {
        wxMessageBox(message, "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
    };
    job.projectDir = currentProjectDir;
    return RecompareRun(job, progress, services).IsDone();
}

int ViewerDialog::CurrentPair() const
{
    return pageList.Current() < pageList.Count() ? pageList.Pages()[pageList.Current()].pairNumber
                                                 : 0;
}

void ViewerDialog::UpdateMasks()
{
    ShownMasks shown;
    const RgbImage& diff = shownImages.diff;
    if (diff.IsOk() && pageList.Count() > 0)
        shown.areas = maskEditor.AreasOnPage(CurrentPair(), ImageResolution(diff), diff.GetWidth(),
                                             diff.GetHeight(), shown.selected);
    overviewPane->SetMasks(std::move(shown));
    const bool editing = overviewPane->MaskMode();
    maskScopeChoice->Enable(editing);
    deleteMaskButton->Enable(editing && maskEditor.Selected() >= 0);
    applyMasksButton->Enable(maskEditor.Changed() && pageList.Count() > 0);
}

void ViewerDialog::SetMasksMode(bool on)
{
    masksButton->SetValue(on);
    overviewPane->SetMaskMode(on);
    UpdateMasks();
}

void ViewerDialog::AddMask(const wxPoint& from, const wxPoint& to)
{
    if (pageList.Count() == 0 || !shownImages.diff.IsOk())
        return;
    const int page = maskScopeChoice->GetSelection() == 1 ? kEveryPage : CurrentPair();
    maskEditor.Add(MaskFromPixels(page, std::min(from.x, to.x), std::min(from.y, to.y),
                                  std::max(from.x, to.x) + 1, std::max(from.y, to.y) + 1,
                                  ImageResolution(shownImages.diff)));
    UpdateMasks();
}

void ViewerDialog::SelectMaskAt(const wxPoint& pixel)
{
    const RgbImage& diff = shownImages.diff;
    if (!diff.IsOk())
        return;
    maskEditor.Select(maskEditor.HitTest(CurrentPair(), pixel.x, pixel.y, ImageResolution(diff),
                                         diff.GetWidth(), diff.GetHeight()));
    UpdateMasks();
}

void ViewerDialog::DeleteSelectedMask()
{
    if (maskEditor.DeleteSelected())
        UpdateMasks();
}

bool ViewerDialog::ApplyMasks()
{
    if (pageList.Count() == 0)
        return false;
    const int pair = CurrentPair();
    RecompareJob job;
    // The project keeps the settings it was compared with; only the masks
    // change.
    job.threshold = AppSettings.threshold;
    job.reduceErrors = AppSettings.reduceErrors;
    (void)LastComparisonSettings(currentProjectDir, job.threshold, job.reduceErrors);
    job.masks = maskEditor.Masks();
    if (!RunRecompare(std::move(job)))
        return false;  // the project and the masks being edited stay as they were
    if (!Load(currentProjectDir)) {
        wxMessageBox("Project is damaged!", "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, this);
        return true;
    }
    if (const auto index = pageList.IndexOfPair(pair)) {
        pageList.SetCurrent(unsigned(*index));
        ShowCurrentAndSelectRow();
    }
    return true;
}

void ViewerDialog::OnMasksMode(wxCommandEvent&)
{
    SetMasksMode(masksButton->GetValue());
    overviewPane->SetFocus();
}

void ViewerDialog::OnDeleteMask(wxCommandEvent&)
{
    DeleteSelectedMask();
}

void ViewerDialog::OnApplyMasks(wxCommandEvent&)
{
    (void)ApplyMasks();
}

void ViewerDialog::OnClose(wxCloseEvent& event)
{
    // Masks drawn but not applied would be lost.
    if (maskEditor.Changed() && event.CanVeto()) {
        const int answer = wxMessageBox("The masks have changed. Apply them before closing?",
                                        "Masks", wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
        if (answer == wxCANCEL || (answer == wxYES && !ApplyMasks())) {
            event.Veto();
            return;
        }
    }
    if (IsModal())
        EndModal(0);
    else
        event.Skip();
}

void ViewerDialog::OnSetFocus(wxFocusEvent& event)
{
    overviewPane->SetFocus();
    RepaintAll();
    event.Skip();
}

void ViewerDialog::OnActivate(wxActivateEvent& event)
{
    // Another window takes the keyboard, and with it a held key's release.
    if (!event.GetActive())
        overviewPane->KeyReleased();
    RepaintAll();
    event.Skip();
}

void ViewerDialog::OnInitDialog(wxInitDialogEvent& event)
{
    RepaintAll();
    event.Skip();
}

void ViewerDialog::OnIdle(wxIdleEvent& event)
{
    // Once, when the dialog first runs its event loop: full screen, with
    // most of the height for the images.
    event.Skip();
    if (firstIdleDone)
        return;
    firstIdleDone = true;
    PlaceSashAboveBottom(LowerPaneHeightWanted());
    Maximize(true);
    RepaintAll();
}
