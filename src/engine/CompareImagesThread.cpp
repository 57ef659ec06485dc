#include "engine/CompareImagesThread.h"

#include <chrono>

#include "settings/Progress.h"

bool WaitableThread::WaitForEnd(int milliseconds)
{
    std::unique_lock lock(mutex);
    return finishedSignal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                   [this] { return finished; });
}

void WaitableThread::MarkFinished()
{
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    finishedSignal.notify_all();
}

CompareImagesThread::CompareImagesThread(RgbImage* diff, RgbImage* first, RgbImage* second,
                                         int thresholdValue, bool reduceErrorsFlag,
                                         MarkAllocator allocator)
    : diffImage(diff), firstImage(first), secondImage(second), reduceErrors(reduceErrorsFlag),
      threshold(thresholdValue), allocate(std::move(allocator))
{
    // The worker writes the difference image and may replace all three
    // images. Pixels shared with copies elsewhere are split off here, on the
    // creating thread, so that nobody else's copy changes while the worker
    // writes, and the images change hands only here.
    diffImage->UnShare();
    if (ImageWidth(*first) != ImageWidth(*second) || ImageHeight(*first) != ImageHeight(*second)) {
        firstImage->UnShare();
        secondImage->UnShare();
    }
}

wxThread::ExitCode CompareImagesThread::Entry()
{
    struct FinishGuard {
        CompareImagesThread* self;
        ~FinishGuard() { self->MarkFinished(); }
    } guard{this};
    const CompareResult result =
        CompareImages(*diffImage, *firstImage, *secondImage, threshold, reduceErrors, allocate);
    errorText = result.errorText;
    warningText = result.warningText;
    diffCount = result.diffCount;
    return nullptr;
}

WorkerRun RunWorker(WaitableThread& worker, ProgressReporter* progress)
{
    WorkerRun run;
    if (worker.Create() != wxTHREAD_NO_ERROR || worker.Run() != wxTHREAD_NO_ERROR)
        return run;
    run.started = true;
    // Short slices: a page usually takes a few milliseconds, and the wait
    // ends as soon as the worker signals its end.
    while (!worker.WaitForEnd(15)) {
        if (progress && !progress->KeepAlive())
            run.cancelRequested = true;
    }
    worker.Wait();
    return run;
}
