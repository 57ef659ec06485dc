// Layout of the "Recompare" dialog: the preview of the page on show, the
// "Reduce errors" switch, the threshold slider with its value box, OK and
// Cancel. Controls only.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "viewer/CustomScrWnd.h"

inline constexpr int kReduceErrorsBoxId = 1031;
inline constexpr int kThresholdSliderId = 1032;
inline constexpr int kThresholdTextId = 1033;

class ReCompareDlg : public wxDialog {
public:
    ReCompareDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Recompare",
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(507, 481),
                 long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX |
                              wxMAXIMIZE_BOX | wxRESIZE_BORDER);
    ~ReCompareDlg() override;

protected:
    CustomScrWnd_4* preview;
    wxCheckBox* reduceErrorsBox;
    wxStaticText* thresholdLabel;
    wxSlider* thresholdSlider;
    wxTextCtrl* thresholdText;
    wxButton* okButton;
    wxButton* cancelButton;
};
