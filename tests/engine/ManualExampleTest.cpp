// The manual's example of "Reduce errors": its documents rendered by the
// real bridge and compared by the real engine.
#include <gtest/gtest.h>

#include "ManualDocuments.h"
#include "conversion/Pagimo.h"
#include "engine/PageCompare.h"
#include "engine/PageImageFiles.h"
#include "support/TestSupport.h"

// What the manual says about "Reduce errors", on its own example: an
// invoice whose total line turned from black to red, rendered by the real
// bridge, compares as 00.00 with the switch on and marks the letters with
// it off.
TEST(PageCompare, RecolouredLineOfTheManualIsIgnoredOnlyWithReduceErrors)
{
    TempDir tmp;
    ASSERT_TRUE(WriteRecolouredTotalPdf(tmp / "black.pdf", false));
    ASSERT_TRUE(WriteRecolouredTotalPdf(tmp / "red.pdf", true));
    PagimoPtr bridge = MakePagimo();
    ASSERT_TRUE(bridge);
    ASSERT_TRUE(bridge->ConvertToTiff(tmp / "black.pdf", tmp / "black.tif"));
    ASSERT_TRUE(bridge->ConvertToTiff(tmp / "red.pdf", tmp / "red.tif"));
    const RgbImage first = LoadTiffImage(tmp / "black.tif");
    const RgbImage second = LoadTiffImage(tmp / "red.tif");
    ASSERT_TRUE(first.IsOk());
    ASSERT_TRUE(second.IsOk());
    for (const bool reduceErrors : {true, false}) {
        SCOPED_TRACE(reduceErrors ? "on" : "off");
        RgbImage a = first.Copy(), b = second.Copy();
        RgbImage diff = MakeBlackImage(a.GetWidth(), a.GetHeight());
        const CompareResult r = CompareImages(diff, a, b, 45, reduceErrors);
        const double percent =
            100.0 * r.diffCount / (static_cast<double>(a.GetWidth()) * a.GetHeight());
        if (reduceErrors)
            EXPECT_EQ(wxString::Format("%05.2f", percent), "00.00");
        else
            EXPECT_GT(r.diffCount, 500);
    }
}
