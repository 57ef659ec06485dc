// Layout of the "Diff Viewer": a splitter with the four image panes and
// their labels above, the buttons and the page list below. Controls only.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/wrapsizer.h>

#include "viewer/CustomScrWnd.h"
#include "widgets/MyListCtrl.h"

inline constexpr int kSplitterId = 1025;
inline constexpr int kPreviousId = 1026;
inline constexpr int kNextId = 1027;
inline constexpr int kOpenInAcrobatId = 1028;
inline constexpr int kRecompareId = 1029;
inline constexpr int kPageListId = 1030;
inline constexpr int kPreviousChangeId = 1034;
inline constexpr int kNextChangeId = 1035;
inline constexpr int kExportReportId = 1036;
// Review marks: 1040 to 1049. Masks: 1050 to 1059.
inline constexpr int kMasksModeId = 1050;
inline constexpr int kMaskScopeId = 1051;
inline constexpr int kDeleteMaskId = 1052;
inline constexpr int kApplyMasksId = 1053;
// The choices of the scope box, in this order.
inline constexpr const char* kMaskThisPage = "This page";
inline constexpr const char* kMaskEveryPage = "Every page";
inline constexpr int kReviewedId = 1040;
inline constexpr int kNextUnreviewedId = 1041;

class ViewerDlg : public wxDialog {
public:
    ViewerDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Diff Viewer",
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(506, 508),
              long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX |
                           wxMINIMIZE_BOX | wxMAXIMIZE_BOX);
    ~ViewerDlg() override;

protected:
    // Puts the sash `distance` pixels above the splitter's bottom edge, or as
    // low as the lower pane's minimum size allows. The position is given as
    // one the splitter can take: a request it cannot meet would stay pending
    // and be applied again at every resize, so the sash gravity would never
    // act and the page list would never grow with the window.
    void PlaceSashAboveBottom(int distance);
    // The height the lower pane wants: its control lines at the present
    // width and several rows of the page list.
    int LowerPaneHeightWanted();
    // The least the lower pane needs: its control lines and a few rows of
    // the page list.
    int LowerPaneHeightNeeded();

    wxSplitterWindow* splitter;
    wxPanel* upperPanel;
    CustomScrWnd_1* overviewPane;
    CustomScrWnd_3* leftPagePane;
    wxStaticText* leftLabel;
    CustomScrWnd_2* diffDetailPane;
    CustomScrWnd_3* rightPagePane;
    wxStaticText* rightLabel;
    wxPanel* lowerPanel;
    wxButton* previousButton;
    wxButton* nextButton;
    wxButton* openButton;
    wxButton* recompareButton;
    wxButton* previousChangeButton;
    wxButton* nextChangeButton;
    wxButton* exportButton;
    // The lines of controls over the page list: the page buttons, the
    // change buttons, the page's review mark, then the masks.
    wxWrapSizer* controlRows;
    wxBoxSizer* reviewControls;
    wxCheckBox* reviewedBox;
    wxButton* nextUnreviewedButton;

    wxBoxSizer* maskControls;
    wxToggleButton* masksButton;
    wxChoice* maskScopeChoice;
    wxButton* deleteMaskButton;
    wxButton* applyMasksButton;
    wxStaticText* masksStatus;  // why the project's masks file is not used
    // The words of the change on show, before and after.
    wxStaticText* changeWords;

    MyListCtrl* listCtrl;

private:
    void OnSplitterIdle(wxIdleEvent& event);
    // After a resize (a window manager maximising or shrinking the viewer
    // to its screen), the sash gravity shares the change between the panes;
    // the page list gets its rows back when it lost them.
    void OnSplitterResized(wxSizeEvent& event);
};
