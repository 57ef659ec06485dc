// The comparison worker: compares one pair of page images on a thread of
// its own while the GUI thread stays responsive, and the helper that runs
// one worker to its end while keeping a progress display alive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/RgbImage.h"
#include <wx/string.h>
#include <wx/thread.h>

#include "engine/PageCompare.h"

class ProgressReporter;

// A joinable thread that tells when its body has finished, so that the
// creator can wait in short slices and keep its windows alive meanwhile
// (the toolkit's own wait dispatches no events on GTK).
class WaitableThread : public wxThread {
public:
    WaitableThread() : wxThread(wxTHREAD_JOINABLE) {}

    // Waits at most `milliseconds` for the body to finish; true once it has.
    bool WaitForEnd(int milliseconds);

protected:
    // Called by the body as its last action.
    void MarkFinished();

private:
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
};

// Compares `firstImage` with `secondImage` into `diffImage` (see
// CompareImages). The three images belong to the caller and must stay alive
// and untouched by anyone else until the worker has been waited for. Used
// once: construct, Create, Run, Wait (or RunWorker), read the results,
// delete.
class CompareImagesThread : public WaitableThread {
public:
    // `diffImage` must have the first image's size; its pixels are
    // overwritten. `allocate` provides the mark arrays (empty: the heap).
    CompareImagesThread(RgbImage* diffImage, RgbImage* firstImage, RgbImage* secondImage,
                        int threshold, bool reduceErrors, MarkAllocator allocate = {});

    wxString GetErrorText() const { return errorText; }
    wxString GetWarningText() const { return warningText; }
    int GetDiffCount() const { return diffCount; }

protected:
    ExitCode Entry() override;

private:
    RgbImage* diffImage;
    wxString errorText;
    wxString warningText;
    RgbImage* firstImage;
    RgbImage* secondImage;
    bool reduceErrors;
    std::int32_t threshold;
    std::int32_t diffCount = 0;
    MarkAllocator allocate;
};

struct WorkerRun {
    // False when the operating-system thread could not be made or started;
    // the worker then never ran and its results are empty.
    bool started = false;
    // True when the progress display reported Cancel while the worker ran.
    bool cancelRequested = false;
};

// Creates and starts `worker`, waits for its end and joins it. While it
// runs, `progress` (may be null) gets KeepAlive calls every few
// milliseconds, so that its window stays painted and its Cancel button can
// be pressed; the worker itself is never interrupted. Call on the thread
// that owns the windows.
[[nodiscard]] WorkerRun RunWorker(WaitableThread& worker, ProgressReporter* progress);
