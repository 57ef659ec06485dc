// "Recompare..." in the viewer: the dialog, the run and the reload.
#include <set>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/slider.h>

#include "../viewer/ViewerFixture.h"
#include "engine/ReCompareDialog.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "viewer/ViewerDialog.h"

namespace {

// Presses the viewer's Recompare button on generated projects and checks what a confirmed and a
// cancelled dialog leave behind. Both tests put the projects folder in a temporary directory, load
// a project into a TestViewer, which makes two inherited controls reachable, and send the button a
// click whose modal dialog is answered by a handler. Settings are shared global state, so
// ResetGlobals runs at both ends, the last time after the viewer is destroyed.
class TestViewer : public ViewerDialog {
public:
    using ViewerDialog::ViewerDialog;
    using ViewerDlg::listCtrl;
    using ViewerDlg::recompareButton;
};

std::vector<wxString> ProjectLines(const wxString& dir)
{
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    TextFile file;
    EXPECT_EQ(file.Load(dir + "/project.txt"), TextFile::Status::Ok);
    return file.Lines();
}

}  // namespace

TEST(ViewerRecompareGuiTest, ConfirmedRecompareReloadsTheProject)
{
    ResetGlobals();
    TempDir temp;
    // Recompare writes only projects directly inside the projects folder.
    AppSettings.baseDir = temp.Path();
    // Page images whose backgrounds differ by at most 85 per channel: at
    // threshold 100 only the text marks count, far below the stored names.
    const FixtureProject project =
        WriteFixtureProject(temp / "R.cmp", {{91.0, 0, 1}, {92.0, 0, 2}, {93.0, 0, 3}}, 160, 200);
    // The run has to move the threshold from 10 to 100, so the check at the end cannot pass on a
    // value left from before.
    AppSettings.threshold = 10;
    AppSettings.reduceErrors = false;

    // Allocated with new because Destroy() deletes a top-level window later, during event
    // processing; that is why events are pumped after it.
    auto* viewer = new TestViewer(nullptr);
    ASSERT_TRUE(viewer->Load(project.dir));
    viewer->Show();
    PumpEvents(100);
    // The project was written in the order 91, 92, 93, so 93.00 in row 0 shows that the list puts
    // the most different page first.
    EXPECT_EQ(viewer->listCtrl->GetItemText(0, 0), "93.00");

    int shown = 0;
    wxCommandEvent click(wxEVT_BUTTON, kRecompareId);
    click.SetEventObject(viewer->recompareButton);
    // The click is processed synchronously: the handler runs inside this call, and the ID it
    // returns stands for the button the user would have pressed.
    wxTEST_DIALOG(viewer->recompareButton->ProcessWindowEvent(click),
                  ExpectDialog<ReCompareDialog>([&](ReCompareDialog* dialog) {
                      ++shown;
                      EXPECT_EQ(dialog->Threshold(), 10);
                      auto* slider =
                          wxDynamicCast(dialog->FindWindow(kThresholdSliderId), wxSlider);
                      // The lambda returns a value, so ASSERT is not possible here; the if below
                      // keeps a missing slider from being dereferenced.
                      EXPECT_NE(slider, nullptr);
                      if (slider) {
                          slider->SetValue(100);
                          // SetValue moves the slider without sending an event, so the thumb
                          // release that makes the dialog take the value is sent by hand.
                          wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, kThresholdSliderId, 100,
                                                wxHORIZONTAL);
                          release.SetEventObject(slider);
                          slider->ProcessWindowEvent(release);
                      }
                      EXPECT_EQ(dialog->Threshold(), 100);
                      return wxID_OK;
                  }));
    PumpEvents(100);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(AppSettings.threshold, 100);
    EXPECT_FALSE(AppSettings.reduceErrors);

    // Three new groups with new names; the old difference images are gone.
    const std::vector<wxString> lines = ProjectLines(project.dir);
    // Three groups of three lines: the difference image, then the first and the second page image.
    ASSERT_EQ(lines.size(), 9u);
    for (const PageResult& old : project.pages)
        EXPECT_FALSE(wxFileExists(old.diffPath)) << old.diffPath;
    std::set<wxString> listed;
    for (size_t i = 0; i < lines.size(); i += 3) {
        EXPECT_TRUE(wxFileExists(lines[i])) << lines[i];
        // A difference image's file name begins with its percentage in five characters, such as
        // "12.34".
        listed.insert(wxFileName(lines[i]).GetFullName().Left(5));
    }

    // The viewer shows the reloaded list from its first row.
    ASSERT_EQ(viewer->listCtrl->GetItemCount(), 3);
    std::set<wxString> shownPercents;
    for (long row = 0; row < 3; ++row) {
        const wxString percent = viewer->listCtrl->GetItemText(row, 0);
        // A comparison of text, which works for zero-padded percentages: "05.10" sorts before
        // "90.00". A row still showing 91, 92 or 93 fails.
        EXPECT_LT(percent, "90.00");
        shownPercents.insert(percent);
    }
    // Compared as sets because the file is in page order and the list is sorted by percentage.
    EXPECT_EQ(shownPercents, listed);
    EXPECT_EQ(viewer->Pages().Current(), 0u);
    EXPECT_EQ(viewer->listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    EXPECT_EQ(viewer->Pages().Pages()[0].diffPath.Left(project.dir.length()), project.dir);
    SaveScreenshot(viewer, "viewer-after-recompare");

    viewer->Destroy();
    PumpEvents(50);
    ResetGlobals();
}

TEST(ViewerRecompareGuiTest, CancelledDialogOpensOverTheViewerAndChangesNothing)
{
    ResetGlobals();
    TempDir temp;
    AppSettings.baseDir = temp.Path();
    const FixtureProject project = WriteFixtureProject(temp / "C.cmp", {{5.0, 0, 1}});
    AppSettings.threshold = 33;
    auto* viewer = new TestViewer(nullptr);
    ASSERT_TRUE(viewer->Load(project.dir));
    // A viewer away from the screen's corner: the dialog opens over its
    // middle.
    viewer->SetSize(200, 150, 900, 700);
    viewer->Show();
    PumpEvents(100);
    // The window manager may place a window when it is shown, so the geometry is set again
    // afterwards.
    viewer->SetSize(200, 150, 900, 700);
    PumpEvents(50);
    const std::string before = ReadBytes(project.dir + "/project.txt");
    wxCommandEvent click(wxEVT_BUTTON, kRecompareId);
    click.SetEventObject(viewer->recompareButton);
    wxPoint dialogCentre;
    wxTEST_DIALOG(viewer->recompareButton->ProcessWindowEvent(click),
                  ExpectDialog<ReCompareDialog>([&](ReCompareDialog* dialog) {
                      // Measured inside the handler, while the dialog exists. Halving whole pixel
                      // sizes rounds down, which the tolerance of 2 below absorbs.
                      dialogCentre = dialog->GetScreenRect().GetPosition() +
                                     wxSize(dialog->GetSize().x / 2, dialog->GetSize().y / 2);
                      return wxID_CANCEL;
                  }));
    const wxRect viewerRect = viewer->GetScreenRect();
    const wxPoint viewerCentre =
        viewerRect.GetPosition() + wxSize(viewerRect.width / 2, viewerRect.height / 2);
    EXPECT_NEAR(dialogCentre.x, viewerCentre.x, 2);
    EXPECT_NEAR(dialogCentre.y, viewerCentre.y, 2);
    EXPECT_EQ(AppSettings.threshold, 33);
    EXPECT_EQ(ReadBytes(project.dir + "/project.txt"), before);
    EXPECT_TRUE(wxFileExists(project.pages[0].diffPath));
    viewer->Destroy();
    PumpEvents(50);
    ResetGlobals();
}
