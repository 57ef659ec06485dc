// The file of the pixels in which each page pair differs: what is written
// reads back, and only for the page files and size it names; anything
// damaged, cut short or planted is not used.
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>

#include "projects/DifferencesFile.h"
#include "support/TestSupport.h"

namespace {

PixelDifferences List(int width, int height, std::vector<DifferingPixel> pixels)
{
    PixelDifferences list;
    list.complete = true;
    list.width = width;
    list.height = height;
    list.pixels = std::move(pixels);
    return list;
}

bool SamePixels(const PixelDifferences& a, const PixelDifferences& b)
{
    if (a.pixels.size() != b.pixels.size())
        return false;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i].offset != b.pixels[i].offset ||
            a.pixels[i].difference != b.pixels[i].difference ||
            a.pixels[i].flags != b.pixels[i].flags)
            return false;
    return true;
}

const ContentHash kFirst{1, 2}, kSecond{3, 4}, kOther{5, 6};

}  // namespace

TEST(DifferencesFile, RecordsReadBackOnlyForTheirPageFilesAndSize)
{
    TempDir dir;
    const wxString path = dir / "differences.bin";
    const PixelDifferences one = List(10, 5, {{0, 7, 0}, {9, 255, 3}, {49, 1, 2}});
    const PixelDifferences none = List(3, 3, {});
    {
        DifferencesWriter writer(path);
        ASSERT_TRUE(writer.Ok());
        EXPECT_TRUE(writer.Add(kFirst, kSecond, one));
        EXPECT_TRUE(writer.Add(kOther, kOther, none));
        // An incomplete list is not written.
        PixelDifferences incomplete = one;
        incomplete.complete = false;
        EXPECT_TRUE(writer.Add(kSecond, kFirst, incomplete));
        EXPECT_TRUE(writer.Commit());
    }
    const DifferencesFile file(path);
    EXPECT_EQ(file.RecordCount(), 2u);
    EXPECT_TRUE(file.HasSecond(kSecond));
    EXPECT_TRUE(file.HasSecond(kOther));
    EXPECT_FALSE(file.HasSecond(kFirst));
    PixelDifferences got;
    std::vector<unsigned char> raw;
    ASSERT_TRUE(file.Read(kFirst, kSecond, 10, 5, got, &raw));
    EXPECT_TRUE(got.complete);
    EXPECT_TRUE(SamePixels(got, one));
    ASSERT_TRUE(file.Read(kOther, kOther, 3, 3, got));
    EXPECT_TRUE(got.pixels.empty());
    // Another page file, pair order or size: no record.
    EXPECT_FALSE(file.Read(kSecond, kFirst, 10, 5, got));
    EXPECT_FALSE(file.Read(kFirst, kOther, 10, 5, got));
    EXPECT_FALSE(file.Read(kFirst, kSecond, 5, 10, got));
    EXPECT_FALSE(got.complete);

    // A record copied as read is the same record.
    {
        DifferencesWriter copy(dir / "copy.bin");
        EXPECT_TRUE(copy.AddRaw(raw));
        EXPECT_TRUE(copy.Commit());
    }
    const DifferencesFile copied(dir / "copy.bin");
    ASSERT_TRUE(copied.Read(kFirst, kSecond, 10, 5, got));
    EXPECT_TRUE(SamePixels(got, one));
}

TEST(DifferencesFile, DamagedOrPlantedFilesGiveNoRecord)
{
    TempDir dir;
    const wxString path = dir / "differences.bin";
    const PixelDifferences one = List(10, 5, {{0, 7, 0}, {9, 255, 3}});
    {
        DifferencesWriter writer(path);
        EXPECT_TRUE(writer.Add(kFirst, kSecond, one));
        EXPECT_TRUE(writer.Add(kOther, kSecond, one));
        EXPECT_TRUE(writer.Commit());
    }
    const std::string good = ReadBytes(path);
    const size_t recordBytes = 4 + 44 + 2 * 6 + 4;
    ASSERT_EQ(good.size(), 8 + 2 * recordBytes);
    auto flipped = [&](size_t at) {
        std::string bytes = good;
        bytes[at] = char(bytes[at] ^ 1);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool firstKept, secondKept;
    };
    const Case cases[] = {
        {"whole", good, true, true},
        {"another kind of file", flipped(3), false, false},
        {"cut inside the second record", good.substr(0, good.size() - 3), true, false},
        {"a pixel of the first record changed", flipped(8 + 4 + 44 + 4), false, true},
        {"the first record's checksum changed", flipped(8 + recordBytes - 1), false, true},
        {"the first record's length changed", flipped(8), false, false},
        {"empty", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.bytes);
        const DifferencesFile file(path);
        PixelDifferences got;
        EXPECT_EQ(file.Read(kFirst, kSecond, 10, 5, got), c.firstKept);
        EXPECT_EQ(file.Read(kOther, kSecond, 10, 5, got), c.secondKept);
        if (c.secondKept) {
            EXPECT_TRUE(SamePixels(got, one));
        }
    }

    // Lists that cannot be of their page, though written whole: a pixel
    // outside it, out of order, twice, without a difference, with flags
    // unknown.
    const std::vector<std::vector<DifferingPixel>> impossible = {
        {{50, 1, 0}}, {{9, 1, 0}, {3, 1, 0}}, {{4, 1, 0}, {4, 2, 0}}, {{4, 0, 0}}, {{4, 9, 4}}};
    for (const auto& pixels : impossible) {
        {
            DifferencesWriter writer(path);
            EXPECT_TRUE(writer.Add(kFirst, kSecond, List(10, 5, pixels)));
            EXPECT_TRUE(writer.Commit());
        }
        PixelDifferences got;
        EXPECT_FALSE(DifferencesFile(path).Read(kFirst, kSecond, 10, 5, got));
        EXPECT_TRUE(got.pixels.empty());
    }

    // A link is neither read nor written through: a new file replaces it
    // when committed, and a writer that is not committed leaves it.
    WriteBytes(dir / "elsewhere.bin", good);
    ASSERT_TRUE(wxRemoveFile(path));
    ASSERT_EQ(::symlink((dir / "elsewhere.bin").fn_str(), path.fn_str()), 0);
    EXPECT_EQ(DifferencesFile(path).RecordCount(), 0u);
    {
        DifferencesWriter dropped(path);
        EXPECT_TRUE(dropped.Add(kFirst, kSecond, one));
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.fn_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    DifferencesWriter writer(path);
    EXPECT_TRUE(writer.Add(kFirst, kSecond, one));
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(ReadBytes(dir / "elsewhere.bin"), good);
    ASSERT_EQ(::lstat(path.fn_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(DifferencesFile(path).RecordCount(), 1u);
    // No temporary file is left beside them.
    wxArrayString files;
    wxDir::GetAllFiles(dir.Path(), &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_EQ(files.size(), 2u);  // differences.bin and elsewhere.bin
}
