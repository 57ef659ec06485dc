#include "conversion/SamePages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// poppler's own object model: the parser the renderer draws from.
#include <Annot.h>
#include <Catalog.h>
#include <Dict.h>
#include <Error.h>
#include <GlobalParams.h>
#include <Lexer.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <XRef.h>

namespace {

long long Nanoseconds(const timespec& t)
{
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp StampFromStat(const struct stat& info)
{
    FileStamp stamp;
    stamp.valid = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    return stamp;
}

// A fast 64-bit hash of a file's bytes, fed in blocks whose size is a
// multiple of 32 except for the last. Not cryptographic: it backs up the
// change time, which already tells a rewrite.
class ContentHash {
public:
    void Add(const unsigned char* data, size_t size)
    {
        size_t i = 0;
        for (; i + 32 <= size; i += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                std::uint64_t word;
                std::memcpy(&word, data + i + 8 * lane, 8);
                lanes[lane] = Rotate(lanes[lane] ^ (word * kPrime1), 31) * kPrime2;
            }
        }
        for (; i < size; ++i)
            tail = (tail ^ data[i]) * 0x100000001b3ULL;
        total += size;
    }
    std::uint64_t Value() const
    {
        std::uint64_t h = total * kPrime1 ^ tail;
        for (std::uint64_t lane : lanes)
            h = Rotate(h ^ (lane * kPrime2), 27) * kPrime1 + 0x85ebca77c2b2ae63ULL;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }

private:
    static constexpr std::uint64_t kPrime1 = 0x9e3779b185ebca87ULL;
    static constexpr std::uint64_t kPrime2 = 0xc2b2ae3d27d4eb4fULL;
    static std::uint64_t Rotate(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    std::uint64_t lanes[4] = {1, 2, 3, 4};
    std::uint64_t tail = 0xcbf29ce484222325ULL;
    std::uint64_t total = 0;
};

// Reads a regular file whole (into `bytes` when given) and stamps it with
// the hash of what was read. Invalid when the file cannot be read or
// changed while it was read.
FileStamp ReadStamped(const wxString& path, std::vector<char>* bytes)
{
    const int fd = open(static_cast<const char*>(path.fn_str()), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat before {};
    FileStamp stamp;
    if (fstat(fd, &before) == 0 && S_ISREG(before.st_mode)) {
        ContentHash hash;
        size_t totalRead = 0;
        std::vector<char> block(size_t(1) << 20);
        std::vector<char> whole;
        bool ok = true;
        try {
            if (bytes)
                whole.reserve(size_t(before.st_size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        while (ok) {
            // Fill the block completely (but at end of file), so that every
            // block but the last is a multiple of 32 bytes.
            size_t filled = 0;
            while (filled < block.size()) {
                const ssize_t got = read(fd, block.data() + filled, block.size() - filled);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    ok = false;
                if (got <= 0)
                    break;
                filled += size_t(got);
            }
            if (!ok)
                break;
            hash.Add(reinterpret_cast<const unsigned char*>(block.data()), filled);
            totalRead += filled;
            if (bytes)
                whole.insert(whole.end(), block.begin(), block.begin() + long(filled));
            if (filled < block.size())
                break;
        }
        struct stat after {};
        if (ok && fstat(fd, &after) == 0) {
            const FileStamp first = StampFromStat(before), second = StampFromStat(after);
            if (first == second && totalRead == size_t(first.size)) {
                stamp = first;
                stamp.hashed = true;
                stamp.contentHash = hash.Value();
                if (bytes)
                    bytes->swap(whole);
            }
        }
    }
    close(fd);
    return stamp;
}

// ---------------------------------------------------------------------------
// The parser's messages. poppler reports every problem it meets (and works
// round) through one process-wide callback. While a proof runs on a thread,
// a message raised on that thread vetoes the proof; messages of other
// threads (the renderer's) are dropped, as the bridge's QuietPopplerMessages
// drops them.

struct Veto {
    bool raised = false;
};
thread_local Veto* threadVeto = nullptr;

void RouteParserMessage(ErrorCategory, Goffset, const char*)
{
    if (threadVeto)
        threadVeto->raised = true;
}

// Catches the parser's messages of this thread while it lives.
class VetoScope {
public:
    VetoScope() : outer(threadVeto)
    {
        threadVeto = &veto;
        // A parser told to be quiet would report nothing at all.
        if (!globalParams || globalParams->getErrQuiet())
            veto.raised = true;
    }
    ~VetoScope() { threadVeto = outer; }
    VetoScope(const VetoScope&) = delete;
    VetoScope& operator=(const VetoScope&) = delete;
    bool Raised() const { return veto.raised; }

private:
    Veto veto;
    Veto* outer;
};

// Objects the walks of one document pair, and the scan of one document,
// may visit before they give up.
constexpr long kPageBudget = 400'000;
constexpr long kScanBudget = 20'000'000;
// Stream bytes that count as one visit (a block of 16 counts 32: both
// sides, decoded or not).
constexpr size_t kBytesPerVisit = 4096;
// Objects and tokens the look at one page's drawn content streams may read.
constexpr long kContentBudget = 50'000'000;

std::uint64_t Key(Ref ref)
{
    return (std::uint64_t(std::uint32_t(ref.num)) << 32) | std::uint32_t(ref.gen);
}

// Page dictionary keys that never change drawing, or whose value the walk
// takes from poppler's resolved page instead (boxes, rotation, resources,
// all inherited as the renderer inherits them; the annotations, compared
// on their own).
const std::set<std::string>& PageKeysNotCompared()
{
    static const std::set<std::string> keys = {"Parent",
                                               "MediaBox",
                                               "CropBox",
                                               "Rotate",
                                               "Resources",
                                               "Annots",
                                               "BleedBox",
                                               "TrimBox",
                                               "ArtBox",
                                               "BoxColorInfo",
                                               "Thumb",
                                               "B",
                                               "Dur",
                                               "Trans",
                                               "AA",
                                               "Metadata",
                                               "PieceInfo",
                                               "StructParents",
                                               "ID",
                                               "PZ",
                                               "SeparationInfo",
                                               "Tabs",
                                               "TemplateInstantiated",
                                               "PresSteps",
                                               "VP",
                                               "LastModified",
                                               "AF",
                                               "DPart"};
    return keys;
}

// Link annotation keys that never change drawing: the page it belongs to,
// its name, date and text, where it leads.
const std::set<std::string>& LinkKeysNotCompared()
{
    static const std::set<std::string> keys = {"P", "NM",   "M",  "Contents",
                                               "A", "Dest", "PA", "StructParent"};
    return keys;
}

const std::set<std::string>& StreamKeysNotCompared()
{
    // /Length describes the raw bytes, which are compared as poppler read
    // them.
    static const std::set<std::string> keys = {"Length"};
    return keys;
}

}  // namespace

FileStamp StampOf(const wxString& path)
{
    struct stat info {};
    if (stat(static_cast<const char*>(path.fn_str()), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return StampFromStat(info);
}

FileStamp StampWithContentOf(const wxString& path)
{
    return ReadStamped(path, nullptr);
}

// Holds poppler's global parameters while the finder lives and routes the
// parser's messages to the proof. While the holder lives no other user of
// the library can set its own callback again (that happens only when the
// last user goes), so the routing stays in place.
struct SamePageFinder::Library {
    GlobalParamsIniter initer{RouteParserMessage};
    Library() { setErrorCallback(RouteParserMessage); }
};

// One document as poppler reads it from the bytes the stamp was taken of;
// `usable` is false when it could not be read cleanly (then none of its
// pages is ever called the same).
struct SamePageFinder::Document {
    std::vector<char> bytes;  // outlives `pdf`, which reads from it
    std::unique_ptr<PDFDoc> pdf;
    FileStamp stamp;
    int pageCount = 0;
    bool usable = false;
    bool rebuilt = false;  // poppler rebuilt the cross-reference table
    // Streams drawn as content, by reference: whether they hold no object
    // reference (see DrawnContentFree).
    std::unordered_map<std::uint64_t, bool> contentFree;

    XRef* Xref() const { return pdf->getXRef(); }

    // Whether fetching `ref` reads an object of the table.
    bool Resolves(Ref ref) const
    {
        XRef* xref = Xref();
        if (ref.num < 0 || ref.num >= xref->getNumObjects())
            return false;
        const XRefEntry* entry = xref->getEntry(ref.num, false);
        return (entry->type == xrefEntryUncompressed && entry->gen == ref.gen) ||
               entry->type == xrefEntryCompressed;
    }

    // Whether every reference inside `root` (not following them) resolves.
    bool ReferencesResolve(const Object& root, long& budget) const
    {
        std::vector<const Object*> pending{&root};
        while (!pending.empty()) {
            const Object* object = pending.back();
            pending.pop_back();
            if (--budget < 0)
                return false;
            switch (object->getType()) {
            case objRef:
                if (!Resolves(object->getRef()))
                    return false;
                break;
            case objArray:
                for (int i = 0; i < object->arrayGetLength(); ++i)
                    pending.push_back(&object->arrayGetNF(i));
                break;
            case objDict:
                for (int i = 0; i < object->dictGetLength(); ++i)
                    pending.push_back(&object->dictGetValNF(i));
                break;
            case objStream: {
                Dict* dict = object->streamGetDict();
                for (int i = 0; i < dict->getLength(); ++i)
                    pending.push_back(&dict->getValNF(i));
                break;
            }
            default: break;
            }
        }
        return true;
    }

    // Whether the content streams page `index` (from 0) draws hold no
    // object reference. The renderer's content parser makes "N G R" a
    // reference to object N of the document (an inline image's colour
    // space may be one), which the object walk, comparing stream bytes,
    // never pairs: two pages of equal bytes would then draw different
    // objects. Such references are not used by sound documents, so a page
    // that draws one is never proved. The streams looked at are every one
    // the renderer parses as content: the page's contents (as the one
    // sequence of tokens the renderer reads from them), forms, tiling
    // patterns, glyph procedures of Type 3 fonts, soft mask groups and
    // annotation appearances reachable from the page.
    bool DrawnContentFree(int index)
    {
        Page* page = pdf->getPage(index + 1);
        if (!page)
            return false;
        long budget = kContentBudget;
        Object contents = page->getContents();
        if (!contents.isNull() && !NoReferenceIn(contents, budget))
            return false;

        enum Kind { Resources, XObjects, Patterns, Fonts, GraphicStates, Content, Appearances };
        struct Item {
            Object object;
            Kind kind;
        };
        std::vector<Item> pending;
        std::set<std::pair<std::uint64_t, Kind>> seen;
        pending.push_back({page->getResourceDictObject()->copy(), Resources});
        const Object annots = page->getAnnotsObject();
        if (annots.isArray())
            for (int i = 0; i < annots.arrayGetLength(); ++i) {
                const Object annot = annots.arrayGet(i);
                if (annot.isDict())
                    pending.push_back({annot.dictLookupNF("AP").copy(), Appearances});
            }
        // The values of a dictionary, each as `kind`.
        const auto pushValues = [&pending](const Object& holder, Kind kind) {
            if (holder.isDict())
                for (int i = 0; i < holder.dictGetLength(); ++i)
                    pending.push_back({holder.dictGetValNF(i).copy(), kind});
        };
        // A graphics state's soft mask group is drawn as content.
        const auto pushMaskGroup = [&pending](const Object& state) {
            if (!state.isDict())
                return;
            const Object mask = state.dictLookup("SMask");
            if (mask.isDict())
                pending.push_back({mask.dictLookupNF("G").copy(), Content});
        };
        while (!pending.empty()) {
            if (--budget < 0)
                return false;
            Item item = std::move(pending.back());
            pending.pop_back();
            Object object = std::move(item.object);
            if (object.isRef()) {
                const Ref ref = object.getRef();
                if (!seen.insert({Key(ref), item.kind}).second)
                    continue;
                if (!Resolves(ref))
                    return false;
                if (item.kind == Content) {
                    // A stream drawn as content is read once per document.
                    if (const auto it = contentFree.find(Key(ref)); it != contentFree.end()) {
                        if (!it->second)
                            return false;
                        continue;
                    }
                    Object stream = Xref()->fetch(ref);
                    const bool free = !stream.isStream() || NoReferenceIn(stream, budget);
                    contentFree[Key(ref)] = free;
                    if (!free)
                        return false;
                    if (stream.isStream())
                        pending.push_back(
                            {stream.streamGetDict()->lookupNF("Resources").copy(), Resources});
                    continue;
                }
                object = Xref()->fetch(ref);
            }
            switch (item.kind) {
            case Resources:
                if (object.isDict()) {
                    pending.push_back({object.dictLookupNF("XObject").copy(), XObjects});
                    pending.push_back({object.dictLookupNF("Pattern").copy(), Patterns});
                    pending.push_back({object.dictLookupNF("Font").copy(), Fonts});
                    pending.push_back({object.dictLookupNF("ExtGState").copy(), GraphicStates});
                }
                break;
            case XObjects:
                // Images are drawn from their data, not parsed; anything
                // else may be a form.
                if (object.isDict())
                    for (int i = 0; i < object.dictGetLength(); ++i) {
                        const Object& entry = object.dictGetValNF(i);
                        if (!entry.isRef())
                            continue;  // streams are never direct
                        const Object target = entry.fetch(Xref());
                        if (!(target.isStream() &&
                              target.streamGetDict()->lookup("Subtype").isName("Image")))
                            pending.push_back({entry.copy(), Content});
                    }
                break;
            case Patterns:
                if (object.isDict())
                    for (int i = 0; i < object.dictGetLength(); ++i) {
                        const Object& entry = object.dictGetValNF(i);
                        const Object target = entry.fetch(Xref());
                        if (target.isStream())
                            pending.push_back({entry.copy(), Content});
                        else if (target.isDict())  // a shading pattern's graphics state
                            pushMaskGroup(target.dictLookup("ExtGState"));
                    }
                break;
            case Fonts:
                if (object.isDict())
                    for (int i = 0; i < object.dictGetLength(); ++i) {
                        const Object font = object.dictGetValNF(i).fetch(Xref());
                        if (!font.isDict())
                            continue;
                        pushValues(font.dictLookup("CharProcs"), Content);
                        pending.push_back({font.dictLookupNF("Resources").copy(), Resources});
                    }
                break;
            case GraphicStates:
                if (object.isDict())
                    for (int i = 0; i < object.dictGetLength(); ++i)
                        pushMaskGroup(object.dictGetValNF(i).fetch(Xref()));
                break;
            case Appearances:
                // /N, /R, /D: a stream, or a dictionary of states' streams.
                if (object.isDict())
                    for (int i = 0; i < object.dictGetLength(); ++i) {
                        const Object& entry = object.dictGetValNF(i);
                        const Object target = entry.fetch(Xref());
                        if (target.isStream())
                            pending.push_back({entry.copy(), Content});
                        else
                            pushValues(target, Content);
                    }
                break;
            case Content: break;  // met directly: streams are never direct
            }
        }
        return budget >= 0;
    }

    // Whether `content` (a stream, or an array of streams read as one)
    // holds no reference as the renderer's content parser reads it.
    bool NoReferenceIn(Object& content, long& budget)
    {
        // The renderer reads only a stream or an array of streams (anything
        // else draws nothing, with a message): nothing else is proved, and
        // the token reader is never handed another kind of object.
        if (content.isArray()) {
            for (int i = 0; i < content.arrayGetLength(); ++i)
                if (!content.arrayGet(i).isStream())
                    return false;
        } else if (!content.isStream()) {
            return false;
        }
        Lexer lexer(Xref(), &content);
        for (;;) {
            if (--budget < 0)
                return false;
            const Object token = lexer.getObj();
            if (token.isEOF())
                return true;
            if (token.isError() || token.isCmd("R"))
                return false;
            // An inline image's data is read raw, past any token reader:
            // then no "R" may stand anywhere in the content.
            if (token.isCmd("ID"))
                return !HoldsByte(content, 'R', budget);
        }
    }

    bool HoldsByte(const Object& content, unsigned char byte, long& budget)
    {
        std::vector<Object> streams;
        if (content.isStream())
            streams.push_back(content.copy());
        else if (content.isArray())
            for (int i = 0; i < content.arrayGetLength(); ++i)
                streams.push_back(content.arrayGet(i));
        std::vector<unsigned char> block(kBytesPerVisit);
        for (Object& stream : streams) {
            if (!stream.isStream())
                continue;
            stream.streamReset();
            for (;;) {
                const int got = stream.getStream()->doGetChars(int(block.size()), block.data());
                if (got <= 0)
                    break;
                if (--budget < 0 || std::memchr(block.data(), byte, size_t(got))) {
                    stream.streamClose();
                    return true;
                }
            }
            stream.streamClose();
        }
        return false;
    }

    // Reads the whole document as the renderer will: every object of the
    // table, every page both ways the renderer asks for it, and the form.
    // Any message, rebuilt table or unresolved reference makes it unusable,
    // so that no later fetch by the renderer can meet a repair the proof
    // did not see.
    bool ReadAll()
    {
        if (!pdf->isOk() || pdf->isEncrypted())
            return false;
        XRef* xref = Xref();
        // Every section of the table now, so that looking at an entry no
        // section defines cannot send poppler rebuilding the table.
        xref->scanSpecialFlags();
        long budget = kScanBudget;
        for (int num = 0; num < xref->getNumObjects(); ++num) {
            if (--budget < 0 || rebuilt)
                return false;
            const XRefEntry* entry = xref->getEntry(num, false);
            if (entry->type != xrefEntryUncompressed && entry->type != xrefEntryCompressed)
                continue;
            // Every reference must lead to an object of the table: poppler
            // fetching a missing one rebuilds a classic table, and one whose
            // sections it reads lazily, at a moment that differs between the
            // renderer and the proof.
            const Object object = xref->fetch(num, entry->gen);
            if (!ReferencesResolve(object, budget))
                return false;
        }
        if (!ReferencesResolve(*xref->getTrailerDict(), budget))
            return false;
        pageCount = pdf->getNumPages();
        for (int p = 1; p <= pageCount; ++p) {
            Page* fromTree = pdf->getCatalog()->getPage(p);
            Page* drawn = pdf->getPage(p);
            if (!fromTree || !drawn || !fromTree->isOk() || !drawn->isOk())
                return false;
        }
        (void)pdf->getCatalog()->getForm();
        return !rebuilt;
    }
};

// Indirect objects paired by the proved pages of one document pair, one to
// one. A pair is entered only when the walk that met it succeeded: then
// everything reachable from it was compared under the same pairing.
struct SamePageFinder::Matching {
    struct Partner {
        Ref other;
        // False for an object compared as a page or an annotation (with
        // some keys left out), never as a plain value.
        bool whole = true;
    };
    std::unordered_map<std::uint64_t, Partner> firstToSecond, secondToFirst;
};

namespace {

using Document = SamePageFinder::Document;
using Matching = SamePageFinder::Matching;

// One walk over a page pair: pairs found on the way are tentative until the
// whole walk succeeds.
class PageWalk {
public:
    PageWalk(Matching& proved, Document& a, Document& b) : matching(proved), docA(a), docB(b) {}

    bool SamePage(int index, int otherIndex)
    {
        Page* pageA = docA.pdf->getPage(index + 1);
        Page* pageB = docB.pdf->getPage(otherIndex + 1);
        if (!pageA || !pageB)
            return false;
        // Boxes and rotation as the renderer resolved them.
        if (!(*pageA->getMediaBox() == *pageB->getMediaBox()) ||
            !(*pageA->getCropBox() == *pageB->getCropBox()) ||
            pageA->getRotate() != pageB->getRotate())
            return false;
        if (!Pair(pageA->getRef(), pageB->getRef(), false))
            return false;
        Object dictA = docA.Xref()->fetch(pageA->getRef());
        Object dictB = docB.Xref()->fetch(pageB->getRef());
        if (!dictA.isDict() || !dictB.isDict())
            return false;
        if (!CompareDicts(dictA.getDict(), dictB.getDict(), PageKeysNotCompared()))
            return false;
        Push(*pageA->getResourceDictObject(), *pageB->getResourceDictObject());
        if (!SameAnnotations(pageA, pageB, dictA.dictLookupNF("Annots"),
                             dictB.dictLookupNF("Annots")))
            return false;
        // What the whole document sets for drawing: which optional content
        // is shown, and the output colour profile.
        Object catalogA = docA.Xref()->getCatalog(), catalogB = docB.Xref()->getCatalog();
        if (!catalogA.isDict() || !catalogB.isDict())
            return false;
        for (const char* key : {"OCProperties", "OutputIntents"})
            Push(catalogA.dictLookupNF(key), catalogB.dictLookupNF(key));
        return Run();
    }

    // Enters the tentative pairs into the matching (after a proved page).
    void Commit()
    {
        for (const auto& [key, partner] : firstToSecond) {
            auto [it, added] = matching.firstToSecond.try_emplace(key, partner);
            if (!added && partner.whole)
                it->second.whole = true;
            Matching::Partner back{Ref{int(key >> 32), int(std::uint32_t(key))}, partner.whole};
            auto [itBack, addedBack] = matching.secondToFirst.try_emplace(Key(partner.other), back);
            if (!addedBack && partner.whole)
                itBack->second.whole = true;
        }
    }

private:
    struct PendingPair {
        Object a, b;
    };

    void Push(const Object& a, const Object& b) { pending.push_back({a.copy(), b.copy()}); }

    // Pairs `a` with `b` (both indirect). A whole pair also has its objects
    // compared; a partial one (a page, an annotation) is compared by the
    // caller. False when either is paired with another object already.
    bool Pair(Ref a, Ref b, bool whole)
    {
        const std::uint64_t keyA = Key(a), keyB = Key(b);
        if (const auto it = matching.firstToSecond.find(keyA); it != matching.firstToSecond.end()) {
            // Proved before; a plain value is only taken as proved when it
            // was compared as one.
            return it->second.other == b && (it->second.whole || !whole);
        }
        if (matching.secondToFirst.count(keyB))
            return false;
        if (const auto it = firstToSecond.find(keyA); it != firstToSecond.end()) {
            if (!(it->second.other == b))
                return false;
            if (whole && !it->second.whole) {
                // Met as a plain value after being compared in part.
                it->second.whole = true;
                return Fetch(a, b);
            }
            return true;
        }
        if (secondToFirst.count(keyB))
            return false;
        firstToSecond[keyA] = {b, whole};
        secondToFirst[keyB] = {a, whole};
        return !whole || Fetch(a, b);
    }

    bool Fetch(Ref a, Ref b)
    {
        // Fetching a missing object may make poppler rebuild the table; the
        // scan let no such reference through, and none is fetched here.
        if (!docA.Resolves(a) || !docB.Resolves(b))
            return false;
        pending.push_back({docA.Xref()->fetch(a), docB.Xref()->fetch(b)});
        return true;
    }

    // The same keys (but those in `skip`), each key once, with values to be
    // compared.
    bool CompareDicts(Dict* a, Dict* b, const std::set<std::string>& skip)
    {
        std::set<std::string> keysA, keysB;
        for (int i = 0; i < a->getLength(); ++i)
            if (!keysA.insert(a->getKey(i)).second)
                return false;  // a repeated key: which one counts is poppler's business
        for (int i = 0; i < b->getLength(); ++i)
            if (!keysB.insert(b->getKey(i)).second)
                return false;
        for (const std::string& key : skip) {
            keysA.erase(key);
            keysB.erase(key);
        }
        if (keysA != keysB)
            return false;
        for (const std::string& key : keysA)
            Push(a->lookupNF(key.c_str()), b->lookupNF(key.c_str()));
        return true;
    }

    // Whether both streams read to the same bytes, compared in blocks.
    bool SameBytes(Stream* a, Stream* b)
    {
        a->reset();
        b->reset();
        std::vector<unsigned char> blockA(kBytesPerVisit * 16), blockB(kBytesPerVisit * 16);
        bool same = true;
        while (same) {
            const int gotA = a->doGetChars(int(blockA.size()), blockA.data());
            const int gotB = b->doGetChars(int(blockB.size()), blockB.data());
            budget -= 32;
            same = gotA == gotB && budget >= 0 &&
                   std::memcmp(blockA.data(), blockB.data(), size_t(gotA)) == 0;
            if (gotA == 0 || gotB == 0)
                break;
        }
        a->close();
        b->close();
        return same;
    }

    // Whether a stream's filters are all lossless and general (their output
    // is plain bytes that no reader treats by the filter's kind).
    static bool PlainFilters(Dict* dict)
    {
        static const std::set<std::string> plain = {
            "FlateDecode", "Fl",  "LZWDecode",     "LZW", "ASCIIHexDecode",
            "AHx",         "A85", "ASCII85Decode", "RL",  "RunLengthDecode"};
        const Object filter = dict->lookup("Filter");
        if (filter.isNull())
            return true;
        if (filter.isName())
            return plain.count(filter.getName()) > 0;
        if (!filter.isArray())
            return false;
        for (int i = 0; i < filter.arrayGetLength(); ++i) {
            const Object name = filter.arrayGet(i);
            if (!name.isName() || !plain.count(name.getName()))
                return false;
        }
        return true;
    }

    // Streams: the same raw bytes (as poppler read them) under the same
    // dictionary decode alike. Otherwise, as after a tool compressed a
    // stream that was not, or compressed it again: with lossless general
    // filters on both sides, the same decoded bytes under the same
    // dictionary (but for how it is encoded).
    bool SameStreams(const Object& a, const Object& b)
    {
        if (SameBytes(a.getStream()->getUndecodedStream(), b.getStream()->getUndecodedStream()))
            return CompareDicts(a.streamGetDict(), b.streamGetDict(), StreamKeysNotCompared());
        static const std::set<std::string> encoding = {"Length", "Filter", "DecodeParms"};
        return PlainFilters(a.streamGetDict()) && PlainFilters(b.streamGetDict()) &&
               SameBytes(a.getStream(), b.getStream()) &&
               CompareDicts(a.streamGetDict(), b.streamGetDict(), encoding);
    }

    bool Step(const Object& a, const Object& b)
    {
        if (a.isRef() || b.isRef())
            return a.isRef() && b.isRef() && Pair(a.getRef(), b.getRef(), true);
        if (a.getType() != b.getType())
            return false;
        switch (a.getType()) {
        case objNull: return true;
        case objBool: return a.getBool() == b.getBool();
        case objInt: return a.getInt() == b.getInt();
        case objInt64: return a.getInt64() == b.getInt64();
        case objReal: {
            const double x = a.getReal(), y = b.getReal();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        case objString: return a.getString()->cmp(b.getString()) == 0;
        case objHexString: return a.getHexString()->cmp(b.getHexString()) == 0;
        case objName: return std::strcmp(a.getName(), b.getName()) == 0;
        case objArray:
            if (a.arrayGetLength() != b.arrayGetLength())
                return false;
            for (int i = 0; i < a.arrayGetLength(); ++i)
                Push(a.arrayGetNF(i), b.arrayGetNF(i));
            return true;
        case objDict: {
            static const std::set<std::string> none;
            return CompareDicts(a.getDict(), b.getDict(), none);
        }
        case objStream: return SameStreams(a, b);
        default: return false;  // commands, errors, end of file: not values
        }
    }

    bool Run()
    {
        while (!pending.empty()) {
            if (--budget < 0)
                return false;
            PendingPair next = std::move(pending.back());
            pending.pop_back();
            if (!Step(next.a, next.b))
                return false;
        }
        return budget >= 0;
    }

    // Every annotation a link on both pages, in the same order, as poppler
    // parsed them; each compared whole but for the keys that do not draw.
    // Other annotations draw from form fields and settings outside the page.
    bool SameAnnotations(Page* pageA, Page* pageB, const Object& listA, const Object& listB)
    {
        if (listA.isRef() || listB.isRef()) {
            if (!listA.isRef() || !listB.isRef() || !Pair(listA.getRef(), listB.getRef(), false))
                return false;
        }
        const Object arrayA = listA.isRef() ? docA.Xref()->fetch(listA.getRef()) : listA.copy();
        const Object arrayB = listB.isRef() ? docB.Xref()->fetch(listB.getRef()) : listB.copy();
        const int countA = arrayA.isArray() ? arrayA.arrayGetLength() : 0;
        const int countB = arrayB.isArray() ? arrayB.arrayGetLength() : 0;
        if ((!arrayA.isArray() && !arrayA.isNull()) || (!arrayB.isArray() && !arrayB.isNull()) ||
            countA != countB)
            return false;
        const std::vector<Annot*>& parsedA = pageA->getAnnots()->getAnnots();
        const std::vector<Annot*>& parsedB = pageB->getAnnots()->getAnnots();
        if (int(parsedA.size()) != countA || int(parsedB.size()) != countB)
            return false;
        for (int i = 0; i < countA; ++i) {
            if (parsedA[size_t(i)]->getType() != Annot::typeLink ||
                parsedB[size_t(i)]->getType() != Annot::typeLink)
                return false;
            const Object& itemA = arrayA.arrayGetNF(i);
            const Object& itemB = arrayB.arrayGetNF(i);
            Object annotA, annotB;
            if (itemA.isRef() && itemB.isRef()) {
                // The parsed list must be this very list, in this order.
                if (!parsedA[size_t(i)]->getHasRef() || !parsedB[size_t(i)]->getHasRef() ||
                    !(parsedA[size_t(i)]->getRef() == itemA.getRef()) ||
                    !(parsedB[size_t(i)]->getRef() == itemB.getRef()) ||
                    !Pair(itemA.getRef(), itemB.getRef(), false))
                    return false;
                annotA = docA.Xref()->fetch(itemA.getRef());
                annotB = docB.Xref()->fetch(itemB.getRef());
            } else if (itemA.isDict() && itemB.isDict()) {
                if (parsedA[size_t(i)]->getHasRef() || parsedB[size_t(i)]->getHasRef())
                    return false;
                annotA = itemA.copy();
                annotB = itemB.copy();
            } else {
                return false;
            }
            if (!annotA.isDict() || !annotB.isDict() ||
                !CompareDicts(annotA.getDict(), annotB.getDict(), LinkKeysNotCompared()))
                return false;
        }
        return true;
    }

    Matching& matching;
    Document& docA;
    Document& docB;
    std::unordered_map<std::uint64_t, Matching::Partner> firstToSecond, secondToFirst;
    std::vector<PendingPair> pending;
    long budget = kPageBudget;
};

}  // namespace

SamePageFinder::SamePageFinder() : library(std::make_unique<Library>()) {}

SamePageFinder::~SamePageFinder()
{
    // Documents and matchings go before the library's global state.
    matchings.clear();
    documents.clear();
}

SamePageFinder::Document* SamePageFinder::Open(const wxString& pdf, int pageCount,
                                               const FileStamp& stamp)
{
    auto& slot = documents[pdf];
    if (!slot) {
        slot = std::make_unique<Document>();
        Document& document = *slot;
        document.stamp = ReadStamped(pdf, &document.bytes);
        if (document.stamp.valid) {
            VetoScope veto;
            try {
                auto* stream = new MemStream(document.bytes.data(), 0,
                                             Goffset(document.bytes.size()), Object(objNull));
                Document* self = &document;
                document.pdf = std::make_unique<PDFDoc>(stream, std::optional<GooString>{},
                                                        std::optional<GooString>{}, nullptr,
                                                        [self] { self->rebuilt = true; });
                document.usable = document.ReadAll() && !veto.Raised();
            } catch (const std::exception&) {
                document.usable = false;
            }
        }
    }
    Document* document = slot.get();
    if (!document->usable || !stamp.valid || !stamp.hashed || !(document->stamp == stamp) ||
        document->pageCount != pageCount)
        return nullptr;
    return document;
}

void SamePageFinder::Forget(const wxString& pdf)
{
    const auto it = documents.find(pdf);
    if (it == documents.end())
        return;
    const Document* document = it->second.get();
    std::erase_if(matchings, [document](const auto& entry) {
        return entry.first.first == document || entry.first.second == document;
    });
    documents.erase(it);
}

bool SamePageFinder::Same(const RenderedPage& rendered, const wxString& pdf, int page,
                          int pageCount, const FileStamp& stamp)
{
    if (rendered.page < 0 || rendered.page >= rendered.pageCount || page < 0 || page >= pageCount)
        return false;
    Document* a = Open(rendered.pdf, rendered.pageCount, rendered.stamp);
    Document* b = Open(pdf, pageCount, stamp);
    if (!a || !b)
        return false;
    auto& slot = matchings[{a, b}];
    if (!slot)
        slot = std::make_unique<Matching>();
    bool same = false;
    {
        VetoScope veto;
        try {
            PageWalk walk(*slot, *a, *b);
            same = walk.SamePage(rendered.page, page) && a->DrawnContentFree(rendered.page) &&
                   b->DrawnContentFree(page) && !veto.Raised() && !a->rebuilt && !b->rebuilt;
            if (same)
                walk.Commit();
        } catch (const std::exception&) {
            same = false;
        }
    }
    // A document whose table had to be rebuilt on the way is read otherwise
    // from now on: nothing more of it is proved.
    for (Document* document : {a, b})
        if (document->rebuilt)
            document->usable = false;
    return same;
}
