// Main of the pixel tests: the toolkit's base library only, no program
// state, no display.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <wx/init.h>
#include <wx/log.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 2;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // The tests read their own TIFFs quietly, as the program does.
    TIFFSetWarningHandler(nullptr);
    return RUN_ALL_TESTS();
}
