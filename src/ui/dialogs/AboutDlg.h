// Layout of the "About Sidora..." box.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

inline constexpr int kAboutNameId = 1006;
inline constexpr int kAboutVersionId = 1007;
inline constexpr int kAboutNoticeId = 1008;
// The derived dialog's event table finds the button by this id, so no other control of the box may
// share it.
inline constexpr int kCreditsButtonId = 1009;

// A derived class sets the label texts through the protected pointers. The controls belong to the
// dialog as their parent window, so they must not be deleted through these pointers.
class AboutDlg : public wxDialog {
public:
    AboutDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "About Sidora...",
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(510, 318),
             long style = wxDEFAULT_DIALOG_STYLE);

protected:
    wxStaticBox* groupBox = nullptr;
    wxStaticText* nameLabel = nullptr;
    wxStaticText* versionLabel = nullptr;
    wxStaticText* noticeLabel = nullptr;
    wxStaticLine* separator = nullptr;
    wxButton* creditsButton = nullptr;
    wxButton* okButton = nullptr;
};
