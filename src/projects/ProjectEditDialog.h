// The project edit dialog: the name, the two document lists with their page
// counts, the threshold and "Reduce errors", and the Compare step that
// creates, converts and compares the project.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "projects/FileLists.h"
#include <wx/listbox.h>

#include "projects/ProjectEditDlg.h"

class DnDFileListBox;

// One side of the dialog: its controls and its documents.
struct FileListGroup : FileListState {
    wxButton* addButton = nullptr;
    wxButton* removeButton = nullptr;
    MyListBox* listBox = nullptr;
    wxStaticText* selectionLabel = nullptr;
    wxStaticText* totalLabel = nullptr;
};

// The pattern of the "Add..." chooser: shown as "*.pdf", matching PDFs
// whatever the letter case of the extension (a GTK chooser's pattern is
// case-sensitive, and "*.pdf" alone would hide "X.PDF").
inline constexpr const char* kPdfWildcard = "*.pdf|*.[pP][dD][fF]";

// The file and folder choosers of the dialog. Tests replace them to answer
// without a real chooser.
struct ChosenFiles {
    wxString folder;
    std::vector<wxString> paths;
};
struct EditDialogChoosers {
    // "Choose pdf files", several at once; nothing when the user cancels.
    std::function<std::optional<ChosenFiles>(wxWindow* parent, const wxString& startFolder)>
        chooseFiles;
    // An existing folder; nothing when the user cancels.
    std::function<std::optional<wxString>(wxWindow* parent, const wxString& startFolder)>
        chooseFolder;
};
// The question of the box that asks for the project's name.
inline constexpr const char* kProjectNameQuestion = "Name of the new project:";

// Why "Compare" is greyed for these page totals, naming what would enable
// it; empty when it is enabled.
wxString CompareHintText(int firstTotal, int secondTotal, bool alignPages);
// The high-resolution warning with a line before its question that names
// Sidora's own resolution setting and its value.
wxString WithOwnResolution(const wxString& warning, int resolution);

class ProjectEditDialog : public ProjectEditDlg {
public:
    explicit ProjectEditDialog(wxWindow* parent);

    // How "Add...", "Add folder..." and "Quick add..." ask for files and
    // folders: the toolkit's choosers unless whoever holds the dialog hands
    // it others.
    EditDialogChoosers choosers;
    ~ProjectEditDialog() override;

    // Adds a batch of documents to one side (see AddDocuments).
    void AddFiles(FileListGroup& side, const std::vector<wxString>& paths, bool updateTotals);
    // The drop of `paths` onto the list with id `listId`.
    void DropFiles(int listId, const std::vector<wxString>& paths);
    void UpdatePageTotals();
    void UpdateSelection(FileListGroup& side);

    FileListGroup& First() { return first; }
    FileListGroup& Second() { return second; }
    const PageCountMap& PageCounts() const { return pageCounts; }
    wxTextCtrl* NameField() const { return nameField; }
    wxSlider* ThresholdSlider() const { return thresholdSlider; }
    wxTextCtrl* ThresholdText() const { return thresholdText; }
    wxCheckBox* ReduceErrorsBox() const { return reduceErrorsBox; }
    wxCheckBox* AlignPagesBox() const { return alignPagesBox; }
    wxButton* QuickAddButton() const { return quickAddButton; }
    wxButton* CompareButton() const { return compareButton; }
    wxButton* CancelButton() const { return cancelButton; }
    wxStaticText* CompareHint() const { return compareHint; }
    wxButton* AddFolderButton(int side) const
    {
        return side == 1 ? firstAddFolderButton : secondAddFolderButton;
    }

    std::vector<wxString> firstPageImages;
    std::vector<wxString> secondPageImages;

protected:
    void OnThresholdScroll(wxScrollEvent& event) override;

private:
    FileListGroup& SideOf(int id);
    void ShowSideFiles(FileListGroup& side);
    // `path` as a row of `list` shows it: shortened in the middle to the
    // list's width, so that the file name stays in view.
    static wxString ShownPath(const wxListBox& list, const wxString& path);
    void OnListResized(wxSizeEvent& event);
    void OnListMouseMove(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void SyncTextFromSlider();
    // Closes the dialog with `code` (ends the modal loop when there is one).
    void Finish(int code);

    void OnAddFiles(wxCommandEvent& event);
    void OnAddFolder(wxCommandEvent& event);
    void OnQuickAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnListSelected(wxCommandEvent& event);
    void OnCompare(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnThresholdText(wxCommandEvent& event);
    void OnAlignPages(wxCommandEvent& event);
    void OnThresholdTextLeft(wxFocusEvent& event);
    void OnSliderUpdated(wxCommandEvent& event);
    void OnDialogKeyDown(wxKeyEvent& event);
    void ConnectKeyDown(wxWindow* window);

    wxWindow* parentWindow;
    FileListGroup first;
    FileListGroup second;
    PageCountMap pageCounts;
    // The width each list's rows were last shortened for.
    std::map<const wxListBox*, int> shownWidth;

    wxDECLARE_EVENT_TABLE();
};
