// The "Recompare" dialog: a live preview of the page on show, recomputed
// from its two page images as the threshold or "Reduce errors" changes.
// The viewer reads the chosen values after OK and runs the recomparison.
#pragma once

#include <functional>

#include "engine/ReCompareDlg.h"
#include "engine/RgbImage.h"

class ReCompareDialog : public ReCompareDlg {
public:
    // Milliseconds of a steady clock, which decides whether the first
    // preview was slow; empty: the real steady clock.
    using Clock = std::function<long long()>;

    ReCompareDialog(wxWindow* parent, const wxString& firstPagePath, const wxString& secondPagePath,
                    Clock clock = {});
    ~ReCompareDialog() override;

    // Recomputes the preview with the slider's threshold and the switch.
    void UpdatePreview();

    int Threshold() const { return thresholdSlider->GetValue(); }
    bool ReduceErrors() const { return reduceErrorsBox->GetValue(); }
    bool PreviewSlow() const { return previewSlow; }
    const RgbImage& PreviewImage() const { return preview->image; }

private:
    void OnThumbTrack(wxScrollEvent& event);
    void OnThumbRelease(wxScrollEvent& event);
    void OnReduceErrors(wxCommandEvent& event);
    void OnValueText(wxCommandEvent& event);
    void OnValueTextLeft(wxFocusEvent& event);
    // Shows the slider's value in the value box without a text event.
    void ShowSliderValue();

    long long NowMs() const;

    Clock clock;
    wxString firstPagePath;
    wxString secondPagePath;
    wxWindow* parent;
    RgbImage firstPageImage;
    RgbImage secondPageImage;
    bool previewSlow = false;
    bool firstPreview = true;

    wxDECLARE_EVENT_TABLE();
};
