// The manual's example of "Reduce errors": its documents rendered by the
// real bridge and compared by the real engine.
#include <gtest/gtest.h>
#include <wx/image.h>

#include "ManualDocuments.h"
#include "conversion/Pagimo.h"
#include "engine/PageCompare.h"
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
    wxImage first, second;
    ASSERT_TRUE(first.LoadFile(tmp / "black.tif"));
    ASSERT_TRUE(second.LoadFile(tmp / "red.tif"));
    for (const bool reduceErrors : {true, false}) {
        SCOPED_TRACE(reduceErrors ? "on" : "off");
        wxImage a = first.Copy(), b = second.Copy();
        wxImage diff = MakeBlackImage(a.GetWidth(), a.GetHeight());
        const CompareResult r = CompareImages(diff, a, b, 45, reduceErrors);
        const double percent =
            100.0 * r.diffCount / (static_cast<double>(a.GetWidth()) * a.GetHeight());
        if (reduceErrors)
            EXPECT_EQ(wxString::Format("%05.2f", percent), "00.00");
        else
            EXPECT_GT(r.diffCount, 500);
    }
}
