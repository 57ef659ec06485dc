// The "Recompare" dialog: a live preview of the page on show, recomputed
// from its two page images as the threshold or "Reduce errors" changes.
// The viewer reads the chosen values after OK and runs the recomparison.
#pragma once

#include <functional>

#include <wx/image.h>

#include "engine/ReCompareDlg.h"

class ReCompareDialog : public ReCompareDlg {
public:
    ReCompareDialog(wxWindow* parent, const wxString& firstPagePath,
                    const wxString& secondPagePath);
    ~ReCompareDialog() override;

    // Recomputes the preview with the slider's threshold and the switch.
    void UpdatePreview();

    int Threshold() const { return thresholdSlider->GetValue(); }
    bool ReduceErrors() const { return reduceErrorsBox->GetValue(); }
    bool PreviewSlow() const { return previewSlow; }
    const wxImage& PreviewImage() const { return preview->image; }

    // Milliseconds of a steady clock; tests replace it to make a preview
    // look slow. An empty function restores the real clock.
    using Clock = std::function<long long()>;
    static void SetClock(Clock clock);

private:
    void OnThumbTrack(wxScrollEvent& event);
    void OnThumbRelease(wxScrollEvent& event);
    void OnReduceErrors(wxCommandEvent& event);
    void OnValueText(wxCommandEvent& event);
    void OnValueTextLeft(wxFocusEvent& event);
    // Shows the slider's value in the value box without a text event.
    void ShowSliderValue();

    wxString firstPagePath;
    wxString secondPagePath;
    wxWindow* parent;
    wxImage firstPageImage;
    wxImage secondPageImage;
    bool previewSlow = false;
    bool firstPreview = true;

    wxDECLARE_EVENT_TABLE();
};
