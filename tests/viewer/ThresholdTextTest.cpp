// The threshold value box rule shared by the edit and recompare dialogs.
#include <gtest/gtest.h>

#include "projects/FileLists.h"

TEST(ThresholdText, ReadsLikeAtoiAndClamps)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"45", 45},   {"150", 100}, {"-3", 0},     {"abc", 0},  {"", 0},
        {"  7", 7},   {"+12", 12},  {"12abc", 12}, {"1 2", 1},  {"100", 100},
        {"0", 0},     {"99999999999999999999", 100},             {"-99999999999999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThresholdFromText(c.text), c.value) << '"' << c.text << '"';
}
