// The "Recompare" dialog under Xvfb: the value box, the live preview and
// the slow first preview.
#include <algorithm>
#include <deque>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "../viewer/ViewerFixture.h"
#include "engine/ReCompareDialog.h"
#include "settings/AppState.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace {

class TestReCompare : public ReCompareDialog {
public:
    using ReCompareDialog::ReCompareDialog;
    using ReCompareDlg::preview;
    using ReCompareDlg::reduceErrorsBox;
    using ReCompareDlg::thresholdSlider;
    using ReCompareDlg::thresholdText;
};

bool SamePixels(const RgbImage& a, const RgbImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// A clock that answers with the given times, then with the last one.
ReCompareDialog::Clock ScriptedClock(std::deque<long long> times)
{
    return [times]() mutable {
        const long long t = times.front();
        if (times.size() > 1)
            times.pop_front();
        return t;
    };
}

class ReCompareGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // The fixture's two page images differ in every background pixel
        // by at most 85 per channel: red everywhere at a low threshold,
        // only the text marks at 100.
        project = WriteFixtureProject(temp / "P.cmp", {{12.0, 0, 1}}, 200, 260);
        const PageResult& page = project.pages[0];
        shownImages.diff = LoadPngImage(page.diffPath);
        AppSettings.threshold = 45;
        AppSettings.reduceErrors = false;
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        PumpEvents(30);
        ResetGlobals();
    }

    TestReCompare* Open()
    {
        const PageResult& page = project.pages[0];
        dialog = new TestReCompare(nullptr, page.firstPath, page.secondPath, clock);
        dialog->Show();
        PumpEvents(60);
        return dialog;
    }

    void Scroll(wxEventType type, int value)
    {
        dialog->thresholdSlider->SetValue(value);
        wxScrollEvent event(type, kThresholdSliderId, value, wxHORIZONTAL);
        event.SetEventObject(dialog->thresholdSlider);
        dialog->thresholdSlider->ProcessWindowEvent(event);
        PumpEvents(20);
    }

    TempDir temp;
    FixtureProject project;
    TestReCompare* dialog = nullptr;
    ReCompareDialog::Clock clock;  // empty: the real clock
};

}  // namespace

TEST_F(ReCompareGuiTest, OpensWithTheStoredSettingsAndAFirstPreview)
{
    AppSettings.threshold = 7;
    AppSettings.reduceErrors = true;
    Open();
    EXPECT_EQ(dialog->GetTitle(), "Recompare");
    EXPECT_EQ(dialog->thresholdSlider->GetValue(), 7);
    EXPECT_EQ(dialog->thresholdText->GetValue(), "7");
    EXPECT_TRUE(dialog->reduceErrorsBox->GetValue());
    // The preview was recomputed from the page images: no longer the stored
    // difference image, same size.
    EXPECT_EQ(dialog->PreviewImage().GetSize(), shownImages.diff.GetSize());
    EXPECT_FALSE(SamePixels(dialog->PreviewImage(), shownImages.diff));
    EXPECT_FALSE(dialog->PreviewSlow());
    SaveScreenshot(dialog, "recompare-dialog");
}

TEST_F(ReCompareGuiTest, ValueBoxReadsLikeAtoiAndClamps)
{
    Open();
    const struct {
        const char* typed;
        int value;
        const char* shown;
    } cases[] = {{"150", 100, "100"}, {"-3", 0, "0"}, {"abc", 0, "0"}, {"12", 12, "12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog->thresholdText->SetValue(c.typed);
        PumpEvents(20);
        EXPECT_EQ(dialog->thresholdSlider->GetValue(), c.value);
        EXPECT_EQ(dialog->thresholdText->GetValue(), c.shown);
        EXPECT_EQ(dialog->Threshold(), c.value);
    }
}

// Typed with real key presses over a selected box: every digit lands where
// it is typed, and the preview follows the value.
TEST_F(ReCompareGuiTest, ValueBoxTypedKeyByKey)
{
    Open();
    const struct {
        const char* keys;
        int value;
        const char* shown;
    } cases[] = {{"150", 100, "100"}, {"-3", 0, "0"}, {"abc", 0, "0"},
                 {"35", 35, "35"},    {"3", 3, "3"},  {"\b12", 12, "12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        FocusForTyping(dialog->thresholdText);
        dialog->thresholdText->SelectAll();
        TypeKeys(c.keys);
        EXPECT_EQ(dialog->thresholdText->GetValue(), c.shown);
        EXPECT_EQ(dialog->Threshold(), c.value);
    }
    // The preview is that of the last value typed.
    const RgbImage typed = dialog->PreviewImage().Copy();
    dialog->UpdatePreview();
    EXPECT_TRUE(SamePixels(typed, dialog->PreviewImage()));
    Scroll(wxEVT_SCROLL_THUMBRELEASE, 90);
    EXPECT_FALSE(SamePixels(typed, dialog->PreviewImage()));
}

TEST_F(ReCompareGuiTest, SlowFirstPreviewStopsLiveDragging)
{
    // The first preview takes 500 ms on this clock.
    clock = ScriptedClock({1000, 1500});
    AppSettings.threshold = 0;
    Open();
    ASSERT_TRUE(dialog->PreviewSlow());
    const RgbImage atZero = dialog->PreviewImage().Copy();

    // Dragging changes only the value box.
    Scroll(wxEVT_SCROLL_THUMBTRACK, 100);
    EXPECT_EQ(dialog->thresholdText->GetValue(), "100");
    EXPECT_TRUE(SamePixels(dialog->PreviewImage(), atZero));

    // Releasing the thumb recomputes.
    Scroll(wxEVT_SCROLL_THUMBRELEASE, 100);
    EXPECT_FALSE(SamePixels(dialog->PreviewImage(), atZero));
    SaveScreenshot(dialog, "recompare-dialog-threshold-100");
}

TEST_F(ReCompareGuiTest, FastFirstPreviewKeepsLiveDraggingForGood)
{
    // 300 ms first, then every preview 900 ms: only the first one counts.
    clock = ScriptedClock({0, 300, 1000, 1900, 3000, 3900});
    AppSettings.threshold = 0;
    Open();
    EXPECT_FALSE(dialog->PreviewSlow());
    const RgbImage atZero = dialog->PreviewImage().Copy();
    Scroll(wxEVT_SCROLL_THUMBTRACK, 100);
    EXPECT_FALSE(SamePixels(dialog->PreviewImage(), atZero));
    EXPECT_FALSE(dialog->PreviewSlow());
    const RgbImage atHundred = dialog->PreviewImage().Copy();
    Scroll(wxEVT_SCROLL_THUMBTRACK, 0);
    EXPECT_TRUE(SamePixels(dialog->PreviewImage(), atZero));
    EXPECT_FALSE(SamePixels(atHundred, atZero));

    // The check box recomputes too.
    dialog->reduceErrorsBox->SetValue(true);
    wxCommandEvent click(wxEVT_CHECKBOX, kReduceErrorsBoxId);
    click.SetEventObject(dialog->reduceErrorsBox);
    click.SetInt(1);
    dialog->reduceErrorsBox->ProcessWindowEvent(click);
    EXPECT_TRUE(dialog->ReduceErrors());
    EXPECT_FALSE(SamePixels(dialog->PreviewImage(), atZero));
}

// A stray key in "42" leaves the value, the caret and the slider as they
// were; Tab and Shift+Tab go round every control; Escape cancels.
TEST_F(ReCompareGuiTest, StrayKeysTabAndEscape)
{
    Open();
    wxTextCtrl* box = dialog->thresholdText;
    for (const char* key : {"q", ".", " "}) {
        for (long at = 0; at <= 2; ++at) {
            SCOPED_TRACE(testing::Message() << '"' << key << "\" at " << at);
            FocusForTyping(box);
            box->SelectAll();
            TypeKeys("42");
            box->SetInsertionPoint(at);
            TypeKeys(key);
            EXPECT_EQ(box->GetValue(), "42");
            EXPECT_EQ(box->GetInsertionPoint(), at);
            EXPECT_EQ(dialog->thresholdSlider->GetValue(), 42);
        }
    }

    wxUIActionSimulator input;
    for (int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
        FocusForTyping(box);
        std::vector<wxWindow*> seen;
        for (int i = 0; i < 12; ++i) {
            input.Char(WXK_TAB, modifiers);
            PumpEvents(40);
            seen.push_back(wxWindow::FindFocus());
            if (seen.back() == box)
                break;
        }
        for (wxWindow* w : {static_cast<wxWindow*>(dialog->reduceErrorsBox),
                            static_cast<wxWindow*>(dialog->thresholdSlider),
                            dialog->FindWindow(wxID_OK), dialog->FindWindow(wxID_CANCEL)})
            EXPECT_NE(std::find(seen.begin(), seen.end(), w), seen.end()) << modifiers;
        EXPECT_EQ(seen.back(), box) << modifiers;
    }

    FocusForTyping(dialog->thresholdSlider);
    input.Char(WXK_ESCAPE);
    PumpEvents(80);
    EXPECT_FALSE(dialog->IsShown());
}
