// The threshold value box rule shared by the edit and recompare dialogs.
#include <gtest/gtest.h>

#include "widgets/ThresholdText.h"

TEST(ThresholdText, ReadsLikeAtoiAndClamps)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"45", 45},
        {"150", 100},
        {"-3", 0},
        {"abc", 0},
        {"", 0},
        {"  7", 7},
        {"+12", 12},
        {"12abc", 12},
        {"1 2", 1},
        {"100", 100},
        {"0", 0},
        {"99999999999999999999", 100},
        {"-99999999999999999999", 0},
        {" +12abc", 12},
        {"--3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThresholdFromText(c.text), c.value) << '"' << c.text << '"';
}

// The value box after a key press: what it shows next, and where the cursor
// goes. `at` is the insertion point the toolkit reports after the key.
TEST(ThresholdText, BoxRewritesOnlyWhatDiffersAndKeepsTheCursor)
{
    const struct {
        const char* typed;
        long at;
        bool typing;
        int value;
        bool rewrite;
        const char* shown;
        long cursor;
        bool selectAll;
    } cases[] = {
        {"45", 2, true, 45, false, "45", 0, false},    // already "%d": left alone
        {"150", 3, true, 100, true, "100", 3, false},  // clamped, cursor stays at the end
        {"7x", 2, true, 7, true, "7", 1, false},       // cursor held to the new length
        {"", 0, true, 0, true, "0", 0, true},          // emptied: "0", replaced by the next key
        {"", 0, false, 0, true, "0", 0, true},
        {"-", 1, true, 0, false, "-", 0, false},   // a sign still being typed
        {"  +", 3, true, 0, true, "+", 1, false},  // blanks are no part of it
        {"-", 1, false, 0, true, "0", 1, false},   // ... until the box is left
        {"-5", 2, true, 0, true, "0", 1, false},
        {"--5", 3, true, 0, true, "0", 1, false},
        {"05", 2, true, 5, true, "5", 1, false},
        {"a", 1, true, 0, true, "0", 0, true},
        {"125", 1, true, 100, true, "100", 1, false},  // typed in the middle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << '"' << c.typed << "\" at " << c.at << (c.typing ? " typing" : " left"));
        const ThresholdBoxEdit edit = EditThresholdBox(c.typed, c.at, c.typing);
        EXPECT_EQ(edit.value, c.value);
        EXPECT_EQ(edit.rewrite, c.rewrite);
        if (edit.rewrite) {
            EXPECT_EQ(edit.text, c.shown);
            EXPECT_EQ(edit.selectAll, c.selectAll);
            if (!c.selectAll) {
                EXPECT_EQ(edit.insertionPoint, c.cursor);
            }
        }
    }
}

// One key that is no part of a number, typed anywhere into "42" (the box's
// text and the insertion point right after the key): the box shows "42"
// again with the caret where it was before the key.
TEST(ThresholdText, StrayKeyLeavesValueAndCaretAsTheyWere)
{
    const wxString stray[] = {
        "a", "Z", ".", ",", " ", "\t", "e", "%", "+", "-", wxString(L"\u00e9")};
    for (const wxString& key : stray) {
        for (long before = 0; before <= 2; ++before) {
            const wxString typed = wxString("42").insert(static_cast<size_t>(before), key);
            // A sign in front is the start of a number: "-42" is read as 0.
            if (before == 0 && (key == "+" || key == "-"))
                continue;
            SCOPED_TRACE(testing::Message() << '"' << typed.utf8_string() << "\" at " << before);
            const ThresholdBoxEdit edit = EditThresholdBox(typed, before + 1, true);
            EXPECT_EQ(edit.value, 42);
            EXPECT_TRUE(edit.rewrite);
            EXPECT_EQ(edit.text, "42");
            EXPECT_FALSE(edit.selectAll);
            EXPECT_EQ(edit.insertionPoint, before);
        }
    }
    // A pasted text keeps its digits in order.
    const ThresholdBoxEdit pasted = EditThresholdBox("1.5 x", 5, true);
    EXPECT_EQ(pasted.value, 15);
    EXPECT_EQ(pasted.text, "15");
    EXPECT_EQ(pasted.insertionPoint, 2);
}
