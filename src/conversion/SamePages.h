// Pages of two PDFs that provably render the same. A revised document
// usually leaves most pages untouched; such a page of the second set need
// not be rendered again when its partner of the first set has the same
// content streams, resources, boxes, rotation and drawn annotations. The
// proof is structural: the two object graphs are walked side by side (object
// numbers may differ, as after re-saving) and every value and every stream's
// bytes must match. Anything the walk cannot vouch for (a damaged file that
// needed repair, an encrypted one, annotations other than links, a graph
// too large to walk) counts as different, so the page is rendered.
#pragma once

#include <map>
#include <memory>
#include <sys/types.h>

#include <wx/string.h>

// Identifies one version of a file: a rewrite changes the modification time
// (to the nanosecond), the size or the inode.
struct FileStamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file; an invalid stamp for anything else.
FileStamp StampOf(const wxString& path);

// One rendered page: its document, its index there (from 0), the document's
// page count as the renderer saw it, the stamp the document had while it
// was rendered, and the page image written for it.
struct RenderedPage {
    wxString pdf;
    int page = 0;
    int pageCount = 0;
    FileStamp stamp;
    wxString image;
};

class SamePageFinder {
public:
    SamePageFinder();
    ~SamePageFinder();
    SamePageFinder(const SamePageFinder&) = delete;
    SamePageFinder& operator=(const SamePageFinder&) = delete;

    // Whether page `page` (from 0) of `pdf`, a document of `pageCount`
    // pages as the renderer sees it now with stamp `stamp`, renders exactly
    // as `rendered` did. False whenever it cannot be proved, including when
    // either file is not the version the renderer saw.
    bool Same(const RenderedPage& rendered, const wxString& pdf, int page, int pageCount,
              const FileStamp& stamp);

    // The parts of the proof, opaque outside SamePages.cpp.
    struct Document;
    struct Walk;

private:
    Document* Open(const wxString& pdf, int pageCount, const FileStamp& stamp);

    std::map<wxString, std::unique_ptr<Document>> documents;
    // Per pair of documents: what the walks proved of pairs of objects.
    std::map<std::pair<Document*, Document*>, std::unique_ptr<Walk>> walks;
};
