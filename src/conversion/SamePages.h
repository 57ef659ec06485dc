// Pages of two PDFs that provably render the same. A revised document
// usually leaves most pages untouched; such a page of the second set need
// not be rendered again when its partner of the first set draws from the
// same objects.
//
// The proof reads both documents with the renderer's own parser (poppler's
// object model, the library the bridge renders with), so it sees exactly
// the objects the renderer draws: the page as PDFDoc::getPage gives it, its
// boxes, rotation and resources inherited as the renderer inherits them, its
// content streams, its annotations, and the document-wide parts that change
// drawing (/OCProperties, /OutputIntents). The two object graphs are walked
// side by side, iteratively, and every value and every stream's raw bytes
// must match. Indirect objects are paired one to one per pair of documents:
// an object of the first document matches one object of the second and the
// reverse, so that anything the renderer looks up by identity (optional
// content groups, forms drawing themselves) behaves alike.
//
// Anything the walk cannot vouch for counts as different, so the page is
// rendered: any message of the parser while a document is opened or walked,
// a cross-reference table that had to be rebuilt, a reference to a missing
// object (whose fetch may make poppler rebuild the table), an encrypted file,
// annotations other than links, a walk larger than its budget.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <sys/types.h>

#include <wx/string.h>

// Identifies one version of a file: a rewrite changes the change time (which
// no one can set back), the modification time, the size or the inode; a
// stamp taken with StampWithContentOf also holds a hash of the bytes.
struct FileStamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    bool hashed = false;
    std::uint64_t contentHash = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file (no hash); an invalid stamp for anything else.
FileStamp StampOf(const wxString& path);
// The stamp with a hash of the file's bytes, read once; invalid when the
// file changed while it was read.
FileStamp StampWithContentOf(const wxString& path);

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
    // pages as the renderer sees it now with stamp `stamp` (taken with
    // StampWithContentOf), renders exactly as `rendered` did. False
    // whenever it cannot be proved, including when either file is not the
    // version the renderer saw.
    bool Same(const RenderedPage& rendered, const wxString& pdf, int page, int pageCount,
              const FileStamp& stamp);

    // Lets go of what was read of `pdf` (its bytes and objects, and what
    // was proved with it); a later Same reads it again.
    void Forget(const wxString& pdf);

    // The parts of the proof, opaque outside SamePages.cpp.
    struct Document;
    struct Matching;
    struct Library;

private:
    Document* Open(const wxString& pdf, int pageCount, const FileStamp& stamp);

    // Keeps the parser's global state alive and its messages routed to the
    // proof while the finder lives; declared first, so it goes last.
    std::unique_ptr<Library> library;
    std::map<wxString, std::unique_ptr<Document>> documents;
    // Per pair of documents: the objects paired by proved pages.
    std::map<std::pair<Document*, Document*>, std::unique_ptr<Matching>> matchings;
};
