/*
 * Checks how project names, image file names and project folders are formed, and how a new project
 * gets into the list file. The naming tests are pure string checks, while the fixture tests work
 * on a temporary projects folder and on the globals AppSettings, ProjectMap, currentProjectName
 * and currentProjectDir. Creation is followed from the typed name through the prompt and the
 * unique-name step to the folders on disk and the line in the list. Names count as taken through
 * ProjectMap or through a folder on disk, so tests seed either one.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "settings/AppState.h"
#include "support/TestSupport.h"

namespace {

class ProjectFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset has to come before baseDir is set. ResetGlobals runs again in TearDown so that
        // map entries and the current project do not leak into the next test.
        ResetGlobals();
        AppSettings.baseDir = base.Path() + "/Projects";
    }
    void TearDown() override { ResetGlobals(); }
    TempDir base;
};

}  // namespace

TEST(ProjectNaming, PageAndDifferenceImageNames)
{
    EXPECT_EQ(PageImageName(0, 3, ".tif"), "0__Page_3.tif");
    EXPECT_EQ(PageImageName(9, 12, ".tif"), "9__Page_12.tif");
    EXPECT_EQ(PageImageName(10, 1, ".tif"), "10__Page_1.tif");
    EXPECT_EQ(ChangeExtension("/p/x.cmp/1/0__Page_3.tif", "png"), "/p/x.cmp/1/0__Page_3.png");
    // A dot in a directory name does not start an extension, and neither does the leading dot of a
    // hidden file; in both cases the new extension is appended.
    EXPECT_EQ(ChangeExtension("/p/a.b/noext", "png"), "/p/a.b/noext.png");
    EXPECT_EQ(ChangeExtension("/p/.hidden", "png"), "/p/.hidden.png");

    struct Case {
        long long red, total;
        const char* text;
    };
    // The whole part is padded to two digits, so 325 of 10000 gives 3.25 and prints as "03.25". A
    // total of 0 must give zero rather than a division error, and 99.9999 rounds up to "100.00".
    const Case cases[] = {
        {0, 100, "00.00"},
        {0, 0, "00.00"},
        {100, 100, "100.00"},
        {325, 10000, "03.25"},
        {1, 3, "33.33"},
        {2, 3, "66.67"},
        {1, 1000000, "00.00"},
        {9999, 10000, "99.99"},
        {999999, 1000000, "100.00"},  // rounds as printf does
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDiffPercent(DiffPercent(c.red, c.total)), c.text)
            << c.red << "/" << c.total;
    EXPECT_EQ(FormatDiffPercent(std::nan("")), "00.00");

    // The result ends in .png whatever the inputs were, and only the base names of the two pages
    // go into it.
    EXPECT_EQ(DiffImageName(3.25, "/p/1/0__Page_3.png", "/p/2/0__Page_3.png"),
              "03.25-DIFF 0__Page_3---0__Page_3.png");
    EXPECT_EQ(DiffImageName(100.0, "/p/1/1__Page_1.tif", "/p/2/0__Page_2.tif"),
              "100.00-DIFF 1__Page_1---0__Page_2.png");
}

TEST_F(ProjectFilesTest, MakeProjectFoldersMakesTheWholeLayout)
{
    // The "%d" must reach the disk as plain text; a path used as a format string would create a
    // different folder and fail the checks below.
    const wxString dir = ProjectFolderPath(AppSettings.baseDir, "Report %d");
    MakeProjectFolders(dir);
    for (const char* sub : {"", "/1", "/1/temp", "/2", "/2/temp"})
        EXPECT_TRUE(wxDirExists(dir + sub)) << sub;
    // A second call changes nothing and reports nothing.
    MakeProjectFolders(dir);
    EXPECT_TRUE(wxDirExists(dir + "/2/temp"));
}

TEST_F(ProjectFilesTest, MakeUniqueProjectNameRules)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Map keys carry the ".cmp" ending, the names passed in do not. These folders are not on disk,
    // so the map alone makes the names taken.
    ProjectMap["Untitled.cmp"] = AppSettings.baseDir + "/Untitled.cmp";
    ProjectMap["Untitled-1.cmp"] = AppSettings.baseDir + "/Untitled-1.cmp";
    ProjectMap["a_b_.cmp"] = AppSettings.baseDir + "/a_b_.cmp";
    // Cleaning comes before the uniqueness test: "a,b!" becomes "a_b_", which is taken, hence
    // "a_b_-1". Each bad character gives its own underscore, so CR LF leaves two.
    const Case cases[] = {
        {"Untitled", "Untitled-2"},
        {"", "Untitled-2"},
        {"a,b!", "a_b_-1"},
        {"Report", "Report"},
        {"untitled", "untitled"},  // case-sensitive
        {"../evil", ".._evil"},
        {"x/y", "x_y"},
        // Control characters would split the project's line in the list.
        {"a\nb", "a_b"},
        {"a\r\nb", "a__b"},
        {"\tTab\x7f", "_Tab_"},
    };
    for (const Case& c : cases) {
        wxString name = c.in;
        MakeUniqueProjectName(name);
        EXPECT_EQ(name, c.out) << c.in;
    }
    // A folder left on disk without a line in the list is not reused.
    MakeFolders(AppSettings.baseDir + "/Orphan.cmp");
    wxString orphan = "Orphan";
    MakeUniqueProjectName(orphan);
    EXPECT_EQ(orphan, "Orphan-1");

    // Suffixes go on the base name, never on an earlier candidate.
    ProjectMap["Untitled-2.cmp"] = "x";
    wxString name = "Untitled";
    MakeUniqueProjectName(name);
    EXPECT_EQ(name, "Untitled-3");
}

TEST_F(ProjectFilesTest, CreateProjectAsksForUntitledNamesAndRegisters)
{
    ProjectMap["Untitled.cmp"] = AppSettings.baseDir + "/Untitled.cmp";
    ProjectMap["Untitled-1.cmp"] = AppSettings.baseDir + "/Untitled-1.cmp";

    // Cancelling the prompt keeps "Untitled", made unique.
    wxString field = "Untitled";
    std::vector<wxString> asked;
    // The prompt is offered the name already made unique, and an empty answer counts as
    // cancelling.
    CreatedProject p = CreateProject(field, [&](const wxString& current) {
        asked.push_back(current);
        return wxString();
    });
    EXPECT_EQ(asked, std::vector<wxString>{"Untitled-2"});
    EXPECT_EQ(p.name, "Untitled-2");
    EXPECT_EQ(currentProjectName, "Untitled-2");
    EXPECT_EQ(currentProjectDir, AppSettings.baseDir + "/Untitled-2.cmp");
    EXPECT_TRUE(wxDirExists(currentProjectDir + "/2/temp"));
    EXPECT_TRUE(p.registered);
    // Only the new project's line is in the file: the two entries seeded in the map are not
    // written, because registering appends instead of dumping the map.
    EXPECT_EQ(ReadBytes(ProjectListPath(AppSettings.baseDir)),
              (currentProjectDir + "\r\n").utf8_string());

    // A confirmed answer is used, made unique; a plain name is never asked.
    field = "My Untitled";
    // "My Untitled" still triggers the question, since it contains "Untitled". The answer is
    // cleaned like a typed name and written back to the caller's field.
    p = CreateProject(field, [](const wxString&) { return wxString("Q3, final!"); });
    EXPECT_EQ(p.name, "Q3_ final_");
    EXPECT_EQ(field, "Q3_ final_");
    field = "Plain";
    p = CreateProject(field, [](const wxString&) -> wxString {
        ADD_FAILURE() << "asked";
        return {};
    });
    EXPECT_EQ(p.name, "Plain");
    EXPECT_EQ(ReadBytes(ProjectListPath(AppSettings.baseDir)),
              (AppSettings.baseDir + "/Untitled-2.cmp\r\n" + AppSettings.baseDir +
               "/Q3_ final_.cmp\r\n" + AppSettings.baseDir + "/Plain.cmp\r\n")
                  .utf8_string());
}

TEST_F(ProjectFilesTest, CreateProjectDoesNotRegisterOverAnUnreadableList)
{
    MakeFolders(AppSettings.baseDir);
    const std::string broken = "/x/A.cmp\r\n\xFF\xFE\xFD";  // no mark, not UTF-8
    WriteBytes(ProjectListPath(AppSettings.baseDir), broken);
    wxString field = "Report";
    const CreatedProject p = CreateProject(field, {});
    EXPECT_FALSE(p.registered);
    EXPECT_TRUE(wxDirExists(p.folder));
    // A failed registration must leave the list byte for byte as it was, though the project folder
    // itself is still made.
    EXPECT_EQ(ReadBytes(ProjectListPath(AppSettings.baseDir)), broken);
}
