/*
 * Lets the user fill two lists of PDF documents, checks that they can be compared and starts the
 * new-project run. "Add...", "Add folder...", a drop and "Quick add" each gather paths and end in
 * AddFiles, which counts pages and extends one side's files. The rows of a list match that side's
 * `files` by position, so a row number serves as an index, while the row text is only a shortened
 * path. Both sides share one `pageCounts`, and after a change UpdatePageTotals decides whether
 * "Compare" is enabled. OnCompare then saves the settings, runs the comparison to its end and
 * leaves the outcome in the dialog's fields, which stay readable after Finish.
 */
#include "projects/ProjectEditDialog.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "projects/DnDFileListBox.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "ui/dialogs/CloseKey.h"
#include "widgets/ThresholdBox.h"
#include "settings/AlignPagesSetting.h"
#include "settings/MinRegionSetting.h"
#include "settings/ReusePagesSetting.h"
#include "settings/AppSettings.h"
#include "settings/AppState.h"
#include "settings/ProgressScope.h"
#include "settings/RendererSettings.h"
#include "widgets/MyListBox.h"
#include "widgets/ProgressWindow.h"

#include "conversion/ConversionRun.h"
#include "conversion/Pagimo.h"
#include "conversion/ResolutionCheck.h"
#include "engine/ComparisonRun.h"
#include "runs/Runs.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ProjectEditDialog, ProjectEditDlg)
    EVT_BUTTON(ID_QUICK_ADD, ProjectEditDialog::OnQuickAdd)
    EVT_BUTTON(ID_FIRST_ADD, ProjectEditDialog::OnAddFiles)
    EVT_BUTTON(ID_SECOND_ADD, ProjectEditDialog::OnAddFiles)
    EVT_BUTTON(ID_FIRST_ADD_FOLDER, ProjectEditDialog::OnAddFolder)
    EVT_BUTTON(ID_SECOND_ADD_FOLDER, ProjectEditDialog::OnAddFolder)
    EVT_BUTTON(ID_FIRST_REMOVE, ProjectEditDialog::OnRemove)
    EVT_BUTTON(ID_SECOND_REMOVE, ProjectEditDialog::OnRemove)
    EVT_LISTBOX(ID_FIRST_LIST, ProjectEditDialog::OnListSelected)
    EVT_LISTBOX(ID_SECOND_LIST, ProjectEditDialog::OnListSelected)
    EVT_BUTTON(ID_COMPARE, ProjectEditDialog::OnCompare)
    EVT_BUTTON(ID_CANCEL_EDIT, ProjectEditDialog::OnCancel)
    EVT_CLOSE(ProjectEditDialog::OnClose)
    EVT_TEXT(ID_THRESHOLD_TEXT, ProjectEditDialog::OnThresholdText)
    EVT_CHECKBOX(ID_ALIGN_PAGES, ProjectEditDialog::OnAlignPages)
    EVT_CHAR_HOOK(ProjectEditDialog::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// The code of the letter A in key-down events, which report letters in upper case whether or not
// Shift is held.
const int kCtrlA = 65;

// Gives nothing when the user cancels, so that the handler can return before it changes the
// remembered folder or a list.
std::optional<ChosenFiles> ChooseFilesWithDialog(wxWindow* parent, const wxString& startFolder)
{
    wxFileDialog chooser(parent, "Choose pdf files", startFolder, wxEmptyString, kPdfWildcard,
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    if (chooser.ShowModal() != wxID_OK)
        return std::nullopt;
    wxArrayString paths;
    // With wxFD_MULTIPLE the choice has to be read through GetPaths; GetPath is for a single file.
    chooser.GetPaths(paths);
    ChosenFiles chosen;
    chosen.folder = chooser.GetDirectory();
    chosen.paths.assign(paths.begin(), paths.end());
    return chosen;
}

std::optional<wxString> ChooseFolderWithDialog(wxWindow* parent, const wxString& startFolder)
{
    wxDirDialog chooser(parent, wxEmptyString, startFolder,
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK)
        return std::nullopt;
    return chooser.GetPath();
}

// The "Searching..." window, held in currentProgress while it lives.
class SearchingWindow {
public:
    explicit SearchingWindow(wxWindow* parent)
        : window(parent, false, "Looking for PDF documents..."), open(window, "Searching...", 100)
    {
    }
    ProgressReporter* Reporter() { return &window; }

private:
    // Has to stay declared before `open`, which is built from it: members are constructed in this
    // order and destroyed in reverse, so the scope ends while its window still exists.
    ProgressWindow window;
    RunProgressScope open;
};

void ShowError(wxWindow* parent, const wxString& text)
{
    wxMessageBox(text, "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP, parent);
}

// Turns the selected rows into full paths by position, because the row text may be shortened. A
// row number outside `files` is left out; a negative one becomes a huge size_t in the cast and
// fails the same test.
std::vector<wxString> SelectedPaths(const FileListGroup& side)
{
    wxArrayInt rows;
    side.listBox->GetSelections(rows);
    std::vector<wxString> paths;
    for (int row : rows)
        if (static_cast<size_t>(row) < side.files.size())
            paths.push_back(side.files[static_cast<size_t>(row)]);
    return paths;
}

// The folder "Add..." and "Add folder..." start in: the one documents came
// from last, or the home folder on first use (the stored default, the root
// of the file system, is no place to look for documents) or when it is
// gone.
wxString StartFolder()
{
    const wxString& last = AppSettings.srcDir;
    const bool firstUse = last.empty() || last == "/." || last == "/";
    return !firstUse && wxDirExists(last) ? last : wxGetHomeDir();
}

}  // namespace

// The handlers open the file and folder dialogs only through `choosers`, which starts out with the
// two functions above.
ProjectEditDialog::ProjectEditDialog(wxWindow* parent)
    : ProjectEditDlg(parent), choosers{ChooseFilesWithDialog, ChooseFolderWithDialog},
      parentWindow(parent)
{
    currentProgress = nullptr;

    wxString name = "Untitled";
    // Changes the name in place, so the field is filled only after this call.
    MakeUniqueProjectName(name);
    nameField->SetValue(name);

    // The groups only point at the controls of the base dialog; with them one piece of code can
    // serve either side.
    first.addButton = firstAddButton;
    first.removeButton = firstRemoveButton;
    first.listBox = firstList;
    first.selectionLabel = firstSelectionLabel;
    first.totalLabel = firstTotalLabel;
    second.addButton = secondAddButton;
    second.removeButton = secondRemoveButton;
    second.listBox = secondList;
    second.selectionLabel = secondSelectionLabel;
    second.totalLabel = secondTotalLabel;

    compareButton->Disable();
    firstRemoveButton->Disable();
    secondRemoveButton->Disable();

    // The lists own their drop targets.
    firstList->SetDropTarget(new DnDFileListBox(firstList, this));
    secondList->SetDropTarget(new DnDFileListBox(secondList, this));

    thresholdSlider->SetValue(AppSettings.threshold);
    // ChangeValue raises no text event, so OnThresholdText does not run during construction. The
    // number is read back from the slider, which keeps box and slider in agreement.
    thresholdText->ChangeValue(wxString::Format("%d", thresholdSlider->GetValue()));
    reduceErrorsBox->SetValue(AppSettings.reduceErrors);
    alignPagesBox->SetValue(ReadAlignPages(appConfig));

    // OnDialogKeyDown tells the sides apart by this exact text. Changed here alone, Ctrl+A in the
    // first list would update the second side.
    firstList->tag = "m_listBox1";
    secondList->tag = "m_listBox2";

    // Escape works "Cancel" (while it is enabled), as in any dialog.
    SetEscapeId(ID_CANCEL_EDIT);
    nameField->SetToolTip("The name of the project and of its folder");
    for (FileListGroup* side : {&first, &second}) {
        side->listBox->Bind(wxEVT_SIZE, &ProjectEditDialog::OnListResized, this);
        side->listBox->Bind(wxEVT_MOTION, &ProjectEditDialog::OnListMouseMove, this);
    }

    UpdatePageTotals();  // and the hint that says what "Compare" needs

    ConnectKeyDown(this);
    thresholdSlider->Bind(wxEVT_SLIDER, &ProjectEditDialog::OnSliderUpdated, this);
    thresholdText->Bind(wxEVT_KILL_FOCUS, &ProjectEditDialog::OnThresholdTextLeft, this);
}

ProjectEditDialog::~ProjectEditDialog()
{
    // The box loses the focus while the dialog is taken apart; by then this
    // part of the dialog is gone.
    thresholdText->Unbind(wxEVT_KILL_FOCUS, &ProjectEditDialog::OnThresholdTextLeft, this);
    if (currentProgress)
        currentProgress = nullptr;
}

// Key-down events go to the focused window and do not rise to its parents, so the handler is bound
// to the window and, by recursion, to each descendant. Only windows that exist at the time of the
// call are reached; a control created later needs its own call.
void ProjectEditDialog::ConnectKeyDown(wxWindow* window)
{
    window->Bind(wxEVT_KEY_DOWN, &ProjectEditDialog::OnDialogKeyDown, this);
    for (wxWindow* child : window->GetChildren())
        ConnectKeyDown(child);
}

// An id that is not listed counts as the second side, so a new control of the first side must get
// a case here.
FileListGroup& ProjectEditDialog::SideOf(int id)
{
    switch (id) {
    case ID_FIRST_ADD:
    case ID_FIRST_ADD_FOLDER:
    case ID_FIRST_REMOVE:
    case ID_FIRST_LIST: return first;
    default: return second;
    }
}

// Shortens a path to what a row can show. With a client width of 300, 260 pixels remain for text;
// if "/In.pdf" takes 60, the folder part is cut in its middle to fit 200 and the name follows
// whole. If the name took 255, the 5 pixels left could not hold "/...", so the whole path is cut
// at its start instead.
wxString ProjectEditDialog::ShownPath(const wxListBox& list, const wxString& path)
{
    // Room for the text: the list's width less the frame, the row's margins
    // and a vertical scroll bar.
    const int width = list.GetClientSize().x - 40;
    // A list under 80 pixels wide, such as one that is not laid out yet, gets the full path;
    // OnListResized shortens it once the width changes.
    if (width < 40)
        return path;
    // wxClientDC wants a non-const window, but it is used here only to measure text. The list's
    // font must be set before the first measurement, or the widths would belong to another font.
    wxClientDC dc(const_cast<wxListBox*>(&list));
    dc.SetFont(list.GetFont());
    if (dc.GetTextExtent(path).x <= width)
        return path;
    // The folder gives way first, from its middle; the file name only when
    // it alone is wider than the list.
    const wxString name = "/" + path.AfterLast('/');
    const int nameWidth = dc.GetTextExtent(name).x;
    const int folderRoom = width - nameWidth;
    if (folderRoom < dc.GetTextExtent("/...").x)
        return wxControl::Ellipsize(path, dc, wxELLIPSIZE_START, width, wxELLIPSIZE_FLAGS_NONE);
    return wxControl::Ellipsize(path.BeforeLast('/'), dc, wxELLIPSIZE_MIDDLE, folderRoom,
                                wxELLIPSIZE_FLAGS_NONE) +
           name;
}

// Set replaces all rows and drops the selection, so the selected row numbers are noted first and
// selected again as far as such rows still exist. SetSelection sends no event, which leaves the
// selection label and the "Remove" button to the callers.
void ProjectEditDialog::ShowSideFiles(FileListGroup& side)
{
    // The rows show the end of each path, with its file name, and as much
    // of its beginning as fits; the full path is the row's tooltip.
    wxArrayString rows;
    for (const wxString& path : side.files)
        rows.Add(ShownPath(*side.listBox, path));
    wxArrayInt selected;
    side.listBox->GetSelections(selected);
    side.listBox->Set(rows);
    for (int row : selected)
        if (static_cast<unsigned>(row) < side.listBox->GetCount())
            side.listBox->SetSelection(row);
    // Remembered so that OnListResized can tell whether the rows already fit the current width.
    shownWidth[side.listBox] = side.listBox->GetClientSize().x;
}

// Only the two document lists are bound to this handler, so a list that is not the first is the
// second. The event is skipped to let the list do its own sizing.
void ProjectEditDialog::OnListResized(wxSizeEvent& event)
{
    event.Skip();
    auto* list = dynamic_cast<MyListBox*>(event.GetEventObject());
    if (!list)
        return;
    FileListGroup& side = list == first.listBox ? first : second;
    // Rows are shortened again for the new width, once the list has it.
    CallAfter([this, &side] {
        // One drag of the window border can queue many of these calls; those that find the width
        // already handled do nothing.
        if (shownWidth[side.listBox] == side.listBox->GetClientSize().x)
            return;
        wxArrayString rows;
        for (const wxString& path : side.files)
            rows.Add(ShownPath(*side.listBox, path));
        // Rows are changed in place, and only where the text differs, instead of being set anew.
        // The loop ends at the shorter of the two lengths, in case files and rows do not match at
        // this moment.
        for (unsigned i = 0; i < rows.size() && i < side.listBox->GetCount(); ++i)
            if (side.listBox->GetString(i) != rows[i])
                side.listBox->SetString(i, rows[i]);
        shownWidth[side.listBox] = side.listBox->GetClientSize().x;
    });
}

void ProjectEditDialog::OnListMouseMove(wxMouseEvent& event)
{
    event.Skip();
    auto* list = dynamic_cast<MyListBox*>(event.GetEventObject());
    if (!list)
        return;
    const FileListGroup& side = list == first.listBox ? first : second;
    // HitTest gives a negative number when the pointer is below the last row, which leads to an
    // empty tooltip.
    const int row = list->HitTest(event.GetPosition());
    const wxString tip =
        row >= 0 && static_cast<size_t>(row) < side.files.size() ? side.files[size_t(row)] : "";
    // Motion events arrive in quick succession, so the tooltip is set only when the pointer
    // reaches a row with another path.
    if (list->GetToolTipText() != tip)
        list->SetToolTip(tip);
}

// Adds a batch to one side. `count` and `report` are handed to AddDocuments and share
// `bridgeReason`: the first stores why a count failed, the second puts it into the message.
// `updateTotals` is false when the other side is about to be filled too, so that the totals are
// worked out once.
void ProjectEditDialog::AddFiles(FileListGroup& side, const std::vector<wxString>& paths,
                                 bool updateTotals)
{
    const FileListGroup& other = &side == &first ? second : first;
    // The bridge's own reason (a password, a damaged file) follows the
    // message about the file; a page too large for the chosen resolution is
    // named with its size, so that the user knows to lower the resolution.
    wxString bridgeReason;
    // A reason that comes with the call is shown as it is. Without one, a page too large for the
    // current resolution is looked for first, and only then does the general message with the
    // bridge's reason appear.
    auto report = [this, &bridgeReason](const wxString& path, const wxString& reason) {
        if (!reason.empty()) {
            ShowError(this, reason);
            return;
        }
        const wxString tooLarge = FindPageTooLarge(path, CurrentRendererSettings().resolution);
        ShowError(this, tooLarge.empty()
                            ? ConversionFailedMessage(path, bridgeReason)
                            : tooLarge + ".\nChoose a lower resolution in the Preferences.");
    };
    // One bridge instance serves the whole batch.
    PagimoPtr bridge = MakePagimo();
    // Counts each document twice with a pause between; the first result is dropped and the second
    // is the one that is used. Fewer than 1 page is taken as a failure and keeps the bridge's
    // error, while a good count clears the error of an earlier file. Without a bridge the count is
    // 0.
    auto count = [&bridge, &bridgeReason](const wxString& path) {
        if (!bridge)
            return 0;
        (void)CountPages(*bridge, path);
        CountPagesPause();
        const int pages = CountPages(*bridge, path);
        bridgeReason = pages < 1 ? bridge->LastError() : wxString();
        return pages;
    };
    // `currentProgress` is the "Searching..." window when a folder, a drop or "Quick add" led
    // here; OnAddFiles opens no such window.
    if (AddDocuments(side, other, pageCounts, paths, count, report, currentProgress))
        ShowSideFiles(side);
    side.selectionLabel->SetLabel(wxEmptyString);
    side.removeButton->Disable();
    if (updateTotals)
        UpdatePageTotals();
}

// Brings the totals, the "Compare" button, its hint and the "Remove" buttons in line with the two
// page totals and the align box. It must run after a change to any of these. For example, 10 and
// 12 pages leave "Compare" off until the align box is ticked.
void ProjectEditDialog::UpdatePageTotals()
{
    for (FileListGroup* side : {&first, &second}) {
        if (side->pageTotal == 0) {
            side->totalLabel->Hide();
        } else {
            side->totalLabel->SetLabel(PageTotalText(side->pageTotal));
            side->totalLabel->Show();
        }
    }
    // Aligned pages need no equal totals: a page one set lacks is compared
    // with a blank page.
    compareButton->Enable(alignPagesBox->GetValue() || first.pageTotal == second.pageTotal);
    // Has to follow the line above: two empty sides have equal totals (0 and 0) and the align box
    // accepts any totals, so either could have enabled the button with nothing to compare.
    if (first.pageTotal == 0 || second.pageTotal == 0)
        compareButton->Disable();
    // A greyed "Compare" says why, and what would enable it.
    const wxString why =
        CompareHintText(first.pageTotal, second.pageTotal, alignPagesBox->GetValue());
    compareHint->SetLabelText(why);
    compareButton->SetToolTip(why.empty() ? wxString() : why);
    if (first.pageTotal == 0)
        firstRemoveButton->Disable();
    if (second.pageTotal == 0)
        secondRemoveButton->Disable();
    // Labels were shown, hidden or given text of another length, so the sizers must place the
    // controls again.
    Layout();
    Refresh();
}

// Called for a click in a list and also by Ctrl+A, since selecting rows from code sends no event.
// "Remove" is enabled first and turned off again when the selected pages add up to 0.
void ProjectEditDialog::UpdateSelection(FileListGroup& side)
{
    side.removeButton->Enable();
    const int sum = SelectedPageSum(pageCounts, SelectedPaths(side));
    side.selectionLabel->SetLabel(PageSelectionText(sum));
    if (sum == 0)
        side.removeButton->Disable();
    Layout();
}

void ProjectEditDialog::OnListSelected(wxCommandEvent& event)
{
    UpdateSelection(SideOf(event.GetId()));
}

// The row numbers are read before ShowSideFiles rebuilds the list, and RemoveDocuments takes them
// as positions in the side's files.
void ProjectEditDialog::OnRemove(wxCommandEvent& event)
{
    FileListGroup& side = SideOf(event.GetId());
    wxArrayInt rows;
    side.listBox->GetSelections(rows);
    RemoveDocuments(side, pageCounts, std::vector<int>(rows.begin(), rows.end()));
    ShowSideFiles(side);
    side.selectionLabel->SetLabel(wxEmptyString);
    side.removeButton->Disable();
    UpdatePageTotals();
}

void ProjectEditDialog::OnAddFiles(wxCommandEvent& event)
{
    FileListGroup& side = SideOf(event.GetId());
    const std::optional<ChosenFiles> chosen = choosers.chooseFiles(this, StartFolder());
    if (!chosen)
        return;
    SetCursor(*wxHOURGLASS_CURSOR);
    // Reached only after a choice, so cancelling keeps the folder the next dialog starts in.
    AppSettings.srcDir = chosen->folder;
    AddFiles(side, chosen->paths, true);
    SetCursor(*wxSTANDARD_CURSOR);
}

void ProjectEditDialog::OnAddFolder(wxCommandEvent& event)
{
    FileListGroup& side = SideOf(event.GetId());
    const std::optional<wxString> folder = choosers.chooseFolder(this, StartFolder());
    if (!folder)
        return;
    // Lives until the handler returns, so the same window also serves the page counting in
    // AddFiles, not just the search.
    SearchingWindow searching(this);
    if (wxDirExists(*folder)) {
        const std::vector<wxString> batch = CollectFolderBatch(*folder, searching.Reporter());
        AddFiles(side, batch, true);
        AppSettings.srcDir = *folder;
    }
}

void ProjectEditDialog::DropFiles(int listId, const std::vector<wxString>& paths)
{
    // SideOf would take an unknown id for the second side, so other ids are turned away first.
    if (listId != ID_FIRST_LIST && listId != ID_SECOND_LIST)
        return;
    FileListGroup& side = SideOf(listId);
    SearchingWindow searching(this);
    const std::vector<wxString> batch = CollectDroppedBatch(paths, searching.Reporter());
    AddFiles(side, batch, true);
}

void ProjectEditDialog::OnQuickAdd(wxCommandEvent&)
{
    // Both folder names are needed to sort what is found into the two sides, so this is checked
    // before the user is asked for a folder.
    if (AppSettings.firstFolder.empty() || AppSettings.secondFolder.empty()) {
        ShowError(this, "Please define the \"Quick add\" folders in the Preferences!");
        return;
    }
    const std::optional<wxString> folder = choosers.chooseFolder(this, StartFolder());
    if (folder) {
        SearchingWindow searching(this);
        AppSettings.srcDir = *folder;
        QuickAddResult found = QuickAddCollect(*folder, AppSettings.firstFolder,
                                               AppSettings.secondFolder, searching.Reporter());
        // A cancelled search leaves the project name and both lists as they were; the chosen
        // folder is still remembered.
        if (!found.cancelled) {
            MakeUniqueProjectName(found.name);
            nameField->SetValue(found.name);
            // Totals wait for the second call: after the first one the sides could differ merely
            // because the second is not filled yet.
            AddFiles(first, found.first, false);
            AddFiles(second, found.second, true);
        }
    }
    UpdatePageTotals();
}

void ProjectEditDialog::SyncTextFromSlider()
{
    // Raises the text event, which clamps and writes the value back.
    thresholdText->SetValue(wxString::Format("%d", thresholdSlider->GetValue()));
}

void ProjectEditDialog::OnThresholdScroll(wxScrollEvent&)
{
    SyncTextFromSlider();
}

void ProjectEditDialog::OnSliderUpdated(wxCommandEvent&)
{
    SyncTextFromSlider();
}

// Runs for typed text and for text set by SyncTextFromSlider. Setting the slider from code sends
// no slider event, so the exchange between box and slider ends here.
void ProjectEditDialog::OnThresholdText(wxCommandEvent&)
{
    thresholdSlider->SetValue(ApplyThresholdBoxText(*thresholdText));
}

// Settles the text once the user leaves the box, where OnThresholdText handles it while it is
// being typed. Focus events must be skipped, because the native control needs them too.
void ProjectEditDialog::OnThresholdTextLeft(wxFocusEvent& event)
{
    thresholdSlider->SetValue(FinishThresholdBoxText(*thresholdText));
    event.Skip();
}

// Bound to every window of the dialog, so the event object tells where the key was pressed; Ctrl+A
// selects all rows only in one of the two document lists. The event is always skipped, which keeps
// the usual handling of other keys and controls, such as Ctrl+A in a text box.
void ProjectEditDialog::OnDialogKeyDown(wxKeyEvent& event)
{
    if (event.ControlDown() && event.GetKeyCode() == kCtrlA) {
        auto* list = dynamic_cast<MyListBox*>(event.GetEventObject());
        if (list && (list == firstList || list == secondList)) {
            FileListGroup& side = list->tag == "m_listBox1" ? first : second;
            for (unsigned i = 0; i < list->GetCount(); ++i)
                list->SetSelection(static_cast<int>(i));
            UpdateSelection(side);
        }
    }
    event.Skip();
}

// Checks the resolution first, while nothing is disabled or saved yet, so that returning early
// leaves the dialog ready for another try. A resolution error always stops; a high resolution only
// asks, and only if that warning is switched on.
void ProjectEditDialog::OnCompare(wxCommandEvent&)
{
    wxString message;
    const int outcome = CheckBeforeNewProject(message);
    if (outcome == kResolutionError) {
        ShowError(this, message);
        return;
    }
    if (outcome == kResolutionHigh && AppSettings.warnHiRes &&
        wxMessageBox(WithOwnResolution(message, CurrentRendererSettings().resolution), "Warning",
                     wxYES_NO | wxICON_EXCLAMATION | wxSTAY_ON_TOP, this) != wxYES)
        return;

    // Disabled before the run so that it cannot be started twice or have its documents added to
    // meanwhile. The disabled "Cancel" also switches off Escape and Ctrl+W, as OnCharHook tests
    // that button.
    for (wxWindow* control :
         std::initializer_list<wxWindow*>{cancelButton, compareButton, firstAddButton,
                                          secondAddButton, quickAddButton, alignPagesBox})
        control->Disable();
    AppSettings.reduceErrors = reduceErrorsBox->GetValue();
    AppSettings.threshold = thresholdSlider->GetValue();
    // Without a configuration object the choices still apply to this run through AppSettings and
    // the request, but are not stored.
    if (appConfig) {
        SaveRunSettings(*appConfig, AppSettings);
        WriteAlignPages(*appConfig, alignPagesBox->GetValue());
    }
    nameField->Disable();

    NewProjectRequest request;
    request.name = nameField->GetValue();
    // Keeps its own copy of the parent pointer and puts the question over the parent window, not
    // over this dialog.
    request.askName = [promptParent = parentWindow](const wxString& current) {
        return wxGetTextFromUser(kProjectNameQuestion, "Project's name", current, promptParent,
                                 wxDefaultCoord, wxDefaultCoord, true);
    };
    request.firstFiles = first.files;
    request.secondFiles = second.files;
    request.threshold = AppSettings.threshold;
    request.reduceErrors = AppSettings.reduceErrors;
    request.alignPages = alignPagesBox->GetValue();
    request.reusePages = ReadReusePages(appConfig);
    request.minRegionPixels = ReadMinRegionPixels(appConfig);
    request.pageImageExt = pageImageExt;
    RunServices services;
    services.showError = [this](const wxString& text) { ShowError(this, text); };
    ProgressWindow progress(this);
    const NewProjectOutcome made = NewProjectRun(request, progress, services);
    // The run may end with another name than the one requested, since `askName` lets the user
    // enter one. wxID_OK below says only that the run was made; what came of it is in these
    // fields.
    nameField->SetValue(made.name);
    firstPageImages = made.firstPageImages;
    secondPageImages = made.secondPageImages;
    Finish(wxID_OK);
}

void ProjectEditDialog::OnAlignPages(wxCommandEvent&)
{
    UpdatePageTotals();
}

// EndModal may be called only while the dialog is modal. Otherwise the return code is stored and
// the window just hidden, not destroyed, so its fields can still be read.
void ProjectEditDialog::Finish(int code)
{
    if (IsModal()) {
        EndModal(code);
    } else {
        SetReturnCode(code);
        Hide();
    }
}

void ProjectEditDialog::OnCancel(wxCommandEvent&)
{
    // Set before Finish, so that the flag is already there when the caller goes on after the modal
    // loop.
    runCancelled = true;
    Finish(wxID_CANCEL);
}

void ProjectEditDialog::OnCharHook(wxKeyEvent& event)
{
    // Ctrl+W closes as Escape does: as "Cancel", while it is enabled.
    if (IsCloseWindowKey(event) && cancelButton->IsEnabled()) {
        runCancelled = true;
        Finish(wxID_CANCEL);
        return;
    }
    event.Skip();
}

// Says what keeps "Compare" disabled, or gives an empty text when nothing does. Its cases mirror
// the conditions in UpdatePageTotals and have to change with them. Totals of 0 and 5 give "Add the
// first documents to compare."; 1 and 3 without alignment begin "The first documents have 1 page,
// the second 3".
wxString CompareHintText(int firstTotal, int secondTotal, bool alignPages)
{
    if (firstTotal == 0 || secondTotal == 0)
        return firstTotal == 0 && secondTotal == 0
                   ? wxString("Add the first and the second documents to compare.")
                   : wxString::Format("Add the %s documents to compare.",
                                      firstTotal == 0 ? "first" : "second");
    if (firstTotal == secondTotal || alignPages)
        return wxEmptyString;
    return wxString::Format("The first documents have %d %s, the second %d: \"Compare\" needs "
                            "equal totals,\nor tick \"Align inserted and deleted pages\".",
                            firstTotal, firstTotal == 1 ? "page" : "pages", secondTotal);
}

// Puts the resolution in use before the closing question, so the question stays last:
// "W\nContinue?" becomes "W", the resolution sentence and "Continue?" on three lines. A warning
// that does not end in exactly this question just gets the sentence added.
wxString WithOwnResolution(const wxString& warning, int resolution)
{
    const wxString own =
        wxString::Format("Sidora renders pages at %d dots per inch (\"Page image resolution\" "
                         "in the Preferences; 72 recommended).",
                         resolution);
    const wxString question = "\nContinue?";
    if (warning.EndsWith(question))
        return warning.Left(warning.length() - question.length()) + "\n" + own + question;
    return warning + "\n" + own;
}

// The event is not skipped and the window not destroyed here; closing goes through Finish like
// "Cancel" does.
void ProjectEditDialog::OnClose(wxCloseEvent&)
{
    runCancelled = true;
    Finish(wxID_CANCEL);
}
