#include "engine/ReCompareDialog.h"
#include "engine/PageImageFiles.h"

#include <chrono>
#include <memory>

#include <wx/log.h>

#include "engine/CompareImagesThread.h"
#include "settings/AppState.h"
#include "widgets/ThresholdBox.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ReCompareDialog, ReCompareDlg)
    EVT_COMMAND_SCROLL_THUMBTRACK(kThresholdSliderId, ReCompareDialog::OnThumbTrack)
    EVT_COMMAND_SCROLL_THUMBRELEASE(kThresholdSliderId, ReCompareDialog::OnThumbRelease)
    EVT_CHECKBOX(kReduceErrorsBoxId, ReCompareDialog::OnReduceErrors)
    EVT_TEXT(kThresholdTextId, ReCompareDialog::OnValueText)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// A first preview slower than this makes the dialog recompute only when
// the slider's thumb is released.
constexpr long long kSlowPreviewMs = 400;

RgbImage LoadPng(const wxString& path)
{
    // A page image that cannot be read is compared as the engine compares
    // a missing image; no message here.
    return LoadPngImage(path);
}

}  // namespace

long long ReCompareDialog::NowMs() const
{
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ReCompareDialog::ReCompareDialog(wxWindow* parentWindow, const wxString& firstPath,
                                 const wxString& secondPath, Clock steadyClock)
    : ReCompareDlg(parentWindow), clock(std::move(steadyClock)), firstPagePath(firstPath),
      secondPagePath(secondPath), parent(parentWindow)
{
    firstPageImage = LoadPng(firstPagePath);
    secondPageImage = LoadPng(secondPagePath);
    preview->image = shownImages.diff.Copy();
    thresholdSlider->SetValue(AppSettings.threshold);
    reduceErrorsBox->SetValue(AppSettings.reduceErrors);
    ShowSliderValue();
    previewSlow = false;
    firstPreview = true;
    thresholdText->Bind(wxEVT_KILL_FOCUS, &ReCompareDialog::OnValueTextLeft, this);
    UpdatePreview();
}

ReCompareDialog::~ReCompareDialog()
{
    // The box loses the focus while the dialog is taken apart; by then this
    // part of the dialog is gone.
    thresholdText->Unbind(wxEVT_KILL_FOCUS, &ReCompareDialog::OnValueTextLeft, this);
}

void ReCompareDialog::ShowSliderValue()
{
    thresholdText->ChangeValue(wxString::Format("%d", thresholdSlider->GetValue()));
}

void ReCompareDialog::UpdatePreview()
{
    // Nothing to paint into: the page on show had no difference image.
    if (!preview->image.IsOk())
        return;
    auto worker = std::make_unique<CompareImagesThread>(
        &preview->image, &firstPageImage, &secondPageImage, thresholdSlider->GetValue(),
        reduceErrorsBox->GetValue());
    const long long start = NowMs();
    // The worker paints straight into the preview's image; the pane is not
    // painted before the wait below has returned.
    const WorkerRun run = RunWorker(*worker, nullptr);
    if (!run.started) {
        wxLogError("%s", "Cant create thread!");
        return;
    }
    if (NowMs() - start > kSlowPreviewMs && firstPreview)
        previewSlow = true;
    firstPreview = false;
    Refresh(true);
    preview->Refresh(false);
}

void ReCompareDialog::OnThumbTrack(wxScrollEvent&)
{
    ShowSliderValue();
    if (!previewSlow)
        UpdatePreview();
}

void ReCompareDialog::OnThumbRelease(wxScrollEvent&)
{
    ShowSliderValue();
    UpdatePreview();
}

void ReCompareDialog::OnReduceErrors(wxCommandEvent&)
{
    UpdatePreview();
}

void ReCompareDialog::OnValueText(wxCommandEvent&)
{
    thresholdSlider->SetValue(ApplyThresholdBoxText(*thresholdText));
    UpdatePreview();
}

void ReCompareDialog::OnValueTextLeft(wxFocusEvent& event)
{
    // Only the shown text can change here (a lone sign becomes "0"); the
    // value, and so the preview, is already that of the typed text.
    thresholdSlider->SetValue(FinishThresholdBoxText(*thresholdText));
    event.Skip();
}
