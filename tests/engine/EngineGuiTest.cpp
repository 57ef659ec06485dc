// The comparison worker under a real progress window: while the GUI thread
// waits for a worker, the window keeps handling events (timers, its Cancel
// button), and Cancel is noticed.
#include <atomic>
#include <cstring>

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "engine/CompareImagesThread.h"
#include "engine/PageCompare.h"
#include "support/GuiTestSupport.h"
#include "widgets/ProgressWindow.h"

namespace {

// A worker that runs until released (or at most 10 seconds).
class GatedWorker final : public WaitableThread {
public:
    explicit GatedWorker(std::atomic<bool>& releaseFlag) : release(releaseFlag) {}

protected:
    ExitCode Entry() override
    {
        for (int i = 0; i < 1000 && !release; ++i)
            wxMilliSleep(10);
        MarkFinished();
        return nullptr;
    }

private:
    std::atomic<bool>& release;
};

void PressCancel(wxGenericProgressDialog* dialog)
{
    wxWindow* button = dialog->FindWindow(wxID_CANCEL);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

}  // namespace

TEST(EngineGui, CancelIsHonouredWhileAWorkerRuns)
{
    ProgressWindow progress(nullptr);
    progress.Begin("Comparing images...", 3);
    ASSERT_TRUE(progress.Update(0, "File 1 of 3"));

    std::atomic<bool> release{false};
    GatedWorker worker(release);
    bool workerRunningAtCancel = false;
    bool pressed = false;

    // Both timers can only fire while the GUI thread waits for the worker.
    wxTimer cancelTimer, releaseTimer;
    cancelTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        workerRunningAtCancel = !worker.WaitForEnd(0);
        PressCancel(progress.Dialog());
        pressed = true;
        releaseTimer.StartOnce(150);
    });
    releaseTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { release = true; });
    cancelTimer.StartOnce(100);

    const WorkerRun run = RunWorker(worker, &progress);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(workerRunningAtCancel);
    EXPECT_TRUE(release);
    EXPECT_TRUE(run.cancelRequested);
    // The caller looks at Cancel before the next page.
    EXPECT_FALSE(progress.Update(1, "File 2 of 3"));
    progress.End();
}

TEST(EngineGui, RealWorkerUnderAProgressWindowGivesTheDirectResult)
{
    // A page-sized pair with a changed block.
    const int w = 1275, h = 1650;
    RgbImage first = MakeBlackImage(w, h);
    std::memset(first.GetData(), 255, std::size_t(w) * h * 3);
    for (int y = 100; y < 1500; y += 20)
        for (int x = 100; x < 1100; ++x)
            if ((x / 7 + y / 20) % 3 != 0)
                first.SetRGB(x, y, 0, 0, 0);
    RgbImage second = first.Copy();
    for (int y = 300; y < 340; ++y)
        for (int x = 400; x < 500; ++x)
            second.SetRGB(x, y, 0, 0, 200);

    RgbImage directFirst = first.Copy(), directSecond = second.Copy();
    RgbImage directDiff = MakeBlackImage(w, h);
    const CompareResult direct = CompareImages(directDiff, directFirst, directSecond, 45, true);

    ProgressWindow progress(nullptr);
    progress.Begin("Comparing images...", 1);
    ASSERT_TRUE(progress.Update(0, "File 1 of 1"));
    RgbImage diff = MakeBlackImage(w, h);
    CompareImagesThread worker(&diff, &first, &second, 45, true);
    const WorkerRun run = RunWorker(worker, &progress);
    progress.End();
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.cancelRequested);
    EXPECT_GT(worker.GetDiffCount(), 0);
    EXPECT_EQ(worker.GetDiffCount(), direct.diffCount);
    EXPECT_TRUE(worker.GetWarningText().empty());
    EXPECT_EQ(std::memcmp(diff.GetData(), directDiff.GetData(), std::size_t(w) * h * 3), 0);
}
