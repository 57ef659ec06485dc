#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "projects/FileLists.h"
#include "settings/Progress.h"
#include "support/TestSupport.h"

namespace {

// Reports Cancel from the n-th pulse on, as the "Searching..." window does
// once its Cancel button was pressed.
class CancelAfter : public ProgressReporter {
public:
    explicit CancelAfter(int allowed) : left(allowed) {}
    void Begin(const wxString&, int) override {}
    bool Update(int, const wxString&) override { return true; }
    bool Pulse(const wxString&) override
    {
        ++pulses;
        return --left > 0;
    }
    bool KeepAlive() override { return true; }
    void End() override {}
    int pulses = 0;

private:
    int left;
};

// Page counts by file name: "<n>p..." has n pages, anything else none.
int CountByName(const wxString& path)
{
    const wxString name = path.AfterLast('/');
    long n = 0;
    return name.BeforeFirst('p').ToLong(&n) ? static_cast<int>(n) : 0;
}

}  // namespace

TEST(FileLists, AddDocumentsCountsSortsAndSkips)
{
    FileListState side, other;
    PageCountMap counts;
    other.files = {"/o/2p.pdf"};
    std::vector<wxString> unreadable;
    const bool added = AddDocuments(
        side, other, counts, {"/d/3p10.pdf", "/d/bad.pdf", "/d/2p9.pdf", "/o/2p.pdf", "/d/2p9.pdf"},
        CountByName, [&](const wxString& p, const wxString&) { unreadable.push_back(p); }, nullptr);
    EXPECT_TRUE(added);
    EXPECT_EQ(side.files, (std::vector<wxString>{"/d/2p9.pdf", "/d/3p10.pdf"}));
    EXPECT_EQ(side.pageTotal, 5);
    EXPECT_EQ(unreadable, std::vector<wxString>{"/d/bad.pdf"});
    EXPECT_EQ(counts.size(), 2u);

    // A cancel during the batch adds nothing at all.
    CancelAfter cancel(2);
    EXPECT_FALSE(AddDocuments(side, other, counts, {"/d/1pa.pdf", "/d/1pb.pdf", "/d/1pc.pdf"},
                              CountByName, {}, &cancel));
    EXPECT_EQ(cancel.pulses, 2);
    EXPECT_EQ(side.files.size(), 2u);
    EXPECT_EQ(side.pageTotal, 5);
    EXPECT_EQ(counts.count("/d/1pa.pdf"), 0u);

    // Removing selected rows takes their pages off the total.
    RemoveDocuments(side, counts, {1});
    EXPECT_EQ(side.files, std::vector<wxString>{"/d/2p9.pdf"});
    EXPECT_EQ(side.pageTotal, 2);
    EXPECT_EQ(SelectedPageSum(counts, {"/d/2p9.pdf", "/nowhere.pdf"}), 2);
}

TEST(FileLists, LabelsAndPdfExtension)
{
    EXPECT_EQ(PageTotalText(1), "1 page total");
    EXPECT_EQ(PageTotalText(12), "12 pages total");
    EXPECT_EQ(PageSelectionText(0), "");
    EXPECT_EQ(PageSelectionText(1), "1 page selected");
    EXPECT_EQ(PageSelectionText(3), "3 pages selected");
    EXPECT_TRUE(HasPdfExtension("/a.b/X.PDF"));
    EXPECT_FALSE(HasPdfExtension("/a.pdf/readme"));
    EXPECT_FALSE(HasPdfExtension("/a/pdf"));
}

TEST(FileLists, SearchesFollowLinksOnceAndStopOnCancel)
{
    TempDir tmp;
    const wxString root = tmp / "tree";
    for (const char* f : {"/Documents/a.pdf", "/Documents/sub/b.PDF", "/Pagefiles/a.pdf",
                          "/.hidden/c.pdf", "/other/d.pdf", "/other/e.txt"}) {
        MakeFolders((root + f).BeforeLast('/'));
        WriteBytes(root + f, "x");
    }
    // A link back to the top: walked once, never in a loop.
    ASSERT_EQ(::symlink(root.fn_str(), (root + "/other/loop").fn_str()), 0);

    const std::vector<wxString> all = FindPdfFiles(root);
    EXPECT_EQ(all.size(), 5u);

    const QuickAddResult q = QuickAddCollect(root + "/", "Documents", "Pagefiles", nullptr);
    EXPECT_FALSE(q.cancelled);
    EXPECT_EQ(q.name, "tree");
    EXPECT_EQ(q.first,
              (std::vector<wxString>{root + "/Documents/a.pdf", root + "/Documents/sub/b.PDF"}));
    EXPECT_EQ(q.second, std::vector<wxString>{root + "/Pagefiles/a.pdf"});

    // The chosen folder's own path decides when it holds the filter.
    const QuickAddResult inside =
        QuickAddCollect(root + "/Documents", "tree", "Pagefiles", nullptr);
    EXPECT_EQ(inside.first.size(), 2u);

    CancelAfter cancel(3);
    const QuickAddResult stopped = QuickAddCollect(root, "Documents", "Pagefiles", &cancel);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.first.empty() && stopped.second.empty());

    // Drops: folders give their PDFs, files count by their extension.
    const std::vector<wxString> dropped = CollectDroppedBatch(
        {root + "/Pagefiles", root + "/other/e.txt", root + "/Documents/a.pdf"}, nullptr);
    EXPECT_EQ(dropped,
              (std::vector<wxString>{root + "/Pagefiles/a.pdf", root + "/Documents/a.pdf"}));
}

TEST(FileLists, PageImagesListInPageOrder)
{
    TempDir tmp;
    const wxString project = tmp / "P.cmp";
    for (const char* f : {"/1/0__Page_10.tif", "/1/0__Page_9.tif", "/1/10__Page_1.tif",
                          "/1/9__Page_1.tif", "/1/0__Page_9.png", "/2/0__Page_1.tif"}) {
        MakeFolders((project + f).BeforeLast('/'));
        WriteBytes(project + f, "x");
    }
    MakeFolders(project + "/2/temp");
    std::vector<wxString> first, second;
    ListPageImages(project, ".tif", first, second);
    EXPECT_EQ(first,
              (std::vector<wxString>{project + "/1/0__Page_9.tif", project + "/1/0__Page_10.tif",
                                     project + "/1/9__Page_1.tif", project + "/1/10__Page_1.tif"}));
    EXPECT_EQ(second, std::vector<wxString>{project + "/2/0__Page_1.tif"});
}

// "Add folder..." and drops pulse while they walk, not only over what the
// walk found: on a tree of many other files and few PDFs, a Cancel given at
// the fifth pulse stops the walk right there.
TEST(FileLists, FolderWalksPulseAsTheyGoAndStopAtCancel)
{
    TempDir tmp;
    const wxString root = tmp / "big";
    for (int d = 0; d < 30; ++d) {
        const wxString dir = root + wxString::Format("/d%02d", d);
        MakeFolders(dir);
        for (int f = 0; f < 20; ++f)
            WriteBytes(dir + wxString::Format("/f%02d.txt", f), "");
    }
    for (const char* pdf : {"/d03/a.pdf", "/d17/b.PDF", "/d29/c.pdf"})
        WriteBytes(root + pdf, "x");

    // Not cancelled: every PDF, each pulsed at least once.
    CancelAfter never(1 << 30);
    EXPECT_EQ(CollectFolderBatch(root, &never).size(), 3u);
    EXPECT_GT(never.pulses, 600);

    const struct {
        const char* what;
        std::function<std::vector<wxString>(ProgressReporter*)> collect;
    } walks[] = {
        {"add folder", [&](ProgressReporter* p) { return CollectFolderBatch(root, p); }},
        {"drop", [&](ProgressReporter* p) { return CollectDroppedBatch({root}, p); }},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.what);
        CancelAfter cancel(5);
        const std::vector<wxString> batch = walk.collect(&cancel);
        EXPECT_LE(cancel.pulses, 6);  // the cancelling pulse, and at most one more
        EXPECT_LT(batch.size(), 3u);
    }
}
