// The "Diff Viewer": browses the compared pages of one project. The page
// list, its order and its navigation live in PageList; this class moves
// them into the controls and reacts to the user.
#pragma once

#include <functional>
#include <utility>

#include "conversion/Pagimo.h"
#include "engine/RecompareRun.h"

#include "viewer/MaskEditor.h"
#include "viewer/PageChanges.h"
#include "viewer/PageList.h"
#include "viewer/ViewerDlg.h"

// The title of the viewer on a project whose pages were aligned.
inline constexpr const char* kAlignedViewerTitle =
    "Diff Viewer - inserted and deleted pages aligned";

class ViewerDialog : public ViewerDlg {
public:
    explicit ViewerDialog(wxWindow* parent);
    ~ViewerDialog() override;

    // Reads the project's result files, fills the list and shows the most
    // different page. False when the project cannot be shown (a file it
    // names is missing, or it has no page).
    [[nodiscard]] bool Load(const wxString& projectDir);
    // Loads and shows page `index` without making it current.
    void ShowPage(unsigned index);
    void GoNext();
    void GoPrevious();
    void UpdateNavigation();
    wxString PageColumnText(const wxString& imagePath) const;
    static long PageNumberOf(const wxString& imagePath);
    // Repaints the dialog with all its panes.
    void RepaintAll();
    // Compares every page of currentProjectDir again with the threshold and
    // "Reduce errors" of AppSettings (and the masks being edited, when they
    // changed), under a progress window and with message boxes parented to
    // the viewer.
    void RecompareProject();

    // "Next change" and "Previous change": the zoom region goes to the next
    // (previous) changed region of the page, largest first, and past the
    // last (first) one on to the next (previous) page with changes.
    void GoNextChange();
    void GoPreviousChange();
    // Enables the two change buttons by what lies ahead and behind.
    void UpdateChangeButtons();
    // Writes the project's report into `dir` under a progress window;
    // failures are shown in a message box. True when it was written.
    bool ExportReport(const wxString& dir);

    // Masks. The masks mode lets a drag on the overview draw a mask (on
    // this page or every page, as the scope box says) and a click select
    // one; every pane shows the page's masks hatched.
    void SetMasksMode(bool on);
    // A mask over the image pixels from `from` to `to`, both included.
    void AddMask(const wxPoint& from, const wxPoint& to);
    // Selects the page's mask under image pixel `pixel`, or none.
    void SelectMaskAt(const wxPoint& pixel);
    void DeleteSelectedMask();
    // Compares the project again with the masks (the settings it was last
    // compared with) under a progress window, then shows the same page
    // again. True when the project was replaced.
    bool ApplyMasks();
    const MaskEditor& Masks() const { return maskEditor; }
    // Review marks: the check box marks or clears the page on show at once;
    // "Next unreviewed" goes to the next page in list order with
    // differences that is not marked, and at the end says how many are left.
    void SetCurrentReviewed(bool reviewed);
    void GoNextUnreviewed();

    const PageList& Pages() const { return pageList; }
    // The region the change buttons went to last, or -1.
    int CurrentChange() const { return currentChange; }
    const wxString& FirstPdf() const { return firstPdf; }
    const wxString& SecondPdf() const { return secondPdf; }

    // Makes the bridge that "Open in Acrobat..." uses; empty: the poppler
    // bridge. Whoever creates the viewer may hand it another.
    PagimoFactory makeBridge;
    // Asks for the report's folder, starting at `suggested`; empty when the
    // user cancels. Empty function: the toolkit's folder chooser.
    std::function<wxString(wxWindow* parent, const wxString& suggested)> chooseReportFolder;

private:
    void OnPrevious(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnOpenInAcrobat(wxCommandEvent& event);
    void OnRecompare(wxCommandEvent& event);
    void OnPreviousChange(wxCommandEvent& event);
    void OnNextChange(wxCommandEvent& event);
    void OnExportReport(wxCommandEvent& event);
    void OnMasksMode(wxCommandEvent& event);
    void OnDeleteMask(wxCommandEvent& event);
    void OnApplyMasks(wxCommandEvent& event);
    void OnRowActivated(wxListEvent& event);
    void OnReviewed(wxCommandEvent& event);
    void OnNextUnreviewed(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnInitDialog(wxInitDialogEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnAnyKeyDown(wxKeyEvent& event);
    void OnAnyKeyUp(wxKeyEvent& event);
    void OnAnyFocusLost(wxFocusEvent& event);
    // Escape and Ctrl+W close the viewer as its close box does.
    void OnCharHook(wxKeyEvent& event);

    // Sends the key events of the dialog and of every descendant to the
    // overview pane.
    void ConnectKeys(wxWindow* window);
    void DisconnectKeys(wxWindow* window);
    // Keys in the page list also work the list (arrows, Enter, Space).
    bool InPageList(const wxObject* source) const;
    // Keys on these controls also work the control (Space presses a
    // button, the arrows move the list); elsewhere they only flip.
    bool WorksWithKeys(const wxObject* source) const;
    // After a page step: navigation, the page, and its row selected.
    void ShowCurrentAndSelectRow();
    void FillList();
    // Narrows the file columns (never below their contents' width as
    // filled, down to a minimum) so that every column fits the list.
    void FitColumns();
    void OnPageListResized(wxSizeEvent& event);
    // The check box and "Next unreviewed" for page `index`.
    void UpdateReviewControls(size_t index);
    // Shows the change at `position`, moving to its page first when needed.
    void ShowChange(const PageChanges::Position& position);
    // Runs `job` on the project on show under a progress window, with
    // message boxes; true when the project was replaced.
    bool RunRecompare(RecompareJob job);
    // Hands the shown page's masks to the panes and sets the mask buttons.
    void UpdateMasks();
    // The page pair on show, or 0.
    int CurrentPair() const;

    PageList pageList;
    PageChanges changes;
    MaskEditor maskEditor;
    int currentChange = -1;
    wxString firstPdf;
    wxString secondPdf;
    bool firstIdleDone = false;
    // The widths the file columns' contents need.
    std::pair<int, int> fileColumnWidths{0, 0};

    wxDECLARE_EVENT_TABLE();
};
