#include "conversion/SamePages.h"

#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

// qpdf's pointer type is std::shared_ptr throughout.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

FileStamp StampOf(const wxString& path)
{
    struct stat info {};
    FileStamp stamp;
    if (stat(static_cast<const char*>(path.fn_str()), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.valid = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs =
        static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return stamp;
}

// One document as qpdf reads it; `usable` is false when it could not be
// read cleanly (then none of its pages is ever called the same).
struct SamePageFinder::Document {
    std::string fileName;
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    FileStamp stamp;
    bool usable = false;

    bool Clean() const { return usable && !pdf.anyWarnings(); }
};

namespace {

// Objects visited by one page comparison before it gives up and renders.
constexpr long kVisitBudget = 400'000;

struct OutOfBudget {};

}  // namespace

// The side-by-side walk over the objects of two documents. Pairs of
// indirect objects proved equal or different are remembered across pages:
// fonts and images shared by many pages are compared once.
struct SamePageFinder::Walk {
    enum class State { InProgress, Same, Different };
    std::map<std::pair<QPDFObjGen, QPDFObjGen>, State> known;
    long budget = 0;
    // Set when a pair still being compared was met again (a cycle) and
    // taken as equal; a result that rests on it is not remembered as
    // proved, since the pair may yet turn out different.
    bool assumed = false;

    bool Equal(QPDFObjectHandle a, QPDFObjectHandle b)
    {
        if (--budget < 0)
            throw OutOfBudget{};
        if (!a.isIndirect() || !b.isIndirect())
            return EqualValues(a, b);
        const std::pair key{a.getObjGen(), b.getObjGen()};
        if (const auto it = known.find(key); it != known.end()) {
            if (it->second == State::InProgress)
                assumed = true;
            return it->second != State::Different;
        }
        known[key] = State::InProgress;
        const bool outerAssumed = assumed;
        assumed = false;
        const bool equal = EqualValues(a, b);
        if (!equal)
            known[key] = State::Different;  // true whatever was assumed
        else if (!assumed)
            known[key] = State::Same;
        else
            known.erase(key);
        assumed = outerAssumed || (equal && assumed);
        return equal;
    }

    // Dictionaries with the same keys (except `skip`) and equal values.
    bool EqualDictionaries(QPDFObjectHandle a, QPDFObjectHandle b, const char* skip = nullptr)
    {
        std::set<std::string> keysA = a.getKeys(), keysB = b.getKeys();
        if (skip) {
            keysA.erase(skip);
            keysB.erase(skip);
        }
        if (keysA != keysB)
            return false;
        for (const std::string& key : keysA)
            if (!Equal(a.getKey(key), b.getKey(key)))
                return false;
        return true;
    }

    bool EqualValues(QPDFObjectHandle a, QPDFObjectHandle b)
    {
        const qpdf_object_type_e type = a.getTypeCode();
        if (type != b.getTypeCode())
            return false;
        switch (type) {
        case ::ot_null: return true;
        case ::ot_boolean: return a.getBoolValue() == b.getBoolValue();
        case ::ot_integer: return a.getIntValue() == b.getIntValue();
        case ::ot_real: return a.getRealValue() == b.getRealValue();
        case ::ot_string: return a.getStringValue() == b.getStringValue();
        case ::ot_name: return a.getName() == b.getName();
        case ::ot_operator: return a.getOperatorValue() == b.getOperatorValue();
        case ::ot_inlineimage: return a.getInlineImageValue() == b.getInlineImageValue();
        case ::ot_array: {
            const int n = a.getArrayNItems();
            if (n != b.getArrayNItems())
                return false;
            for (int i = 0; i < n; ++i)
                if (!Equal(a.getArrayItem(i), b.getArrayItem(i)))
                    return false;
            return true;
        }
        case ::ot_dictionary: return EqualDictionaries(a, b);
        case ::ot_stream: {
            // The raw bytes with their filters: equal raw data decodes the
            // same. /Length only describes the raw bytes compared below.
            if (!EqualDictionaries(a.getDict(), b.getDict(), "/Length"))
                return false;
            const std::shared_ptr<Buffer> rawA = a.getRawStreamData();
            const std::shared_ptr<Buffer> rawB = b.getRawStreamData();
            budget -= long((rawA->getSize() + rawB->getSize()) / 4096);
            return rawA->getSize() == rawB->getSize() &&
                   (rawA->getSize() == 0 ||
                    std::memcmp(rawA->getBuffer(), rawB->getBuffer(), rawA->getSize()) == 0);
        }
        default: return false;
        }
    }
};

namespace {

// The annotation keys that change how a link is drawn.
const char* const kLinkDrawingKeys[] = {"/Subtype", "/Rect", "/Border", "/BS",
                                        "/C",       "/F",    "/AP",     "/AS",
                                        "/H",       "/CA",   "/BE",     "/QuadPoints"};

// Equal annotation lists, when every annotation on both sides is a link
// (other annotations draw from form fields and other objects outside the
// page, which the walk does not follow).
bool EqualAnnotations(SamePageFinder::Walk& walk, QPDFObjectHandle a, QPDFObjectHandle b)
{
    const bool noneA = a.isNull() || (a.isArray() && a.getArrayNItems() == 0);
    const bool noneB = b.isNull() || (b.isArray() && b.getArrayNItems() == 0);
    if (noneA || noneB)
        return noneA && noneB;
    if (!a.isArray() || !b.isArray() || a.getArrayNItems() != b.getArrayNItems())
        return false;
    for (int i = 0; i < a.getArrayNItems(); ++i) {
        QPDFObjectHandle annotA = a.getArrayItem(i), annotB = b.getArrayItem(i);
        if (!annotA.isDictionary() || !annotB.isDictionary())
            return false;
        for (QPDFObjectHandle annot : {annotA, annotB}) {
            QPDFObjectHandle subtype = annot.getKey("/Subtype");
            if (!subtype.isName() || subtype.getName() != "/Link")
                return false;
        }
        for (const char* key : kLinkDrawingKeys)
            if (!walk.Equal(annotA.getKey(key), annotB.getKey(key)))
                return false;
    }
    return true;
}

}  // namespace

SamePageFinder::SamePageFinder() = default;
SamePageFinder::~SamePageFinder() = default;

SamePageFinder::Document* SamePageFinder::Open(const wxString& pdf, int pageCount,
                                               const FileStamp& stamp)
{
    auto& slot = documents[pdf];
    if (!slot) {
        slot = std::make_unique<Document>();
        Document& document = *slot;
        document.stamp = StampOf(pdf);
        try {
            document.pdf.setSuppressWarnings(true);
            // qpdf may keep the name's pointer: it must outlive the reading.
            document.fileName = pdf.fn_str();
            document.pdf.processFile(document.fileName.c_str());
            // Encrypted streams are decrypted with keys that depend on the
            // object numbers; leave them to the renderer.
            if (!document.pdf.isEncrypted()) {
                document.pages = QPDFPageDocumentHelper(document.pdf).getAllPages();
                document.usable = true;
            }
        } catch (const std::exception&) {
            document.usable = false;
        }
        // The version qpdf read must be the one stamped before and after.
        if (!(StampOf(pdf) == document.stamp))
            document.usable = false;
    }
    Document* document = slot.get();
    if (!document->Clean() || !stamp.valid || !(document->stamp == stamp) ||
        int(document->pages.size()) != pageCount)
        return nullptr;
    return document;
}

bool SamePageFinder::Same(const RenderedPage& rendered, const wxString& pdf, int page,
                          int pageCount, const FileStamp& stamp)
{
    Document* a = Open(rendered.pdf, rendered.pageCount, rendered.stamp);
    Document* b = Open(pdf, pageCount, stamp);
    if (!a || !b || rendered.page < 0 || rendered.page >= rendered.pageCount || page < 0 ||
        page >= pageCount)
        return false;
    auto& walkSlot = walks[{a, b}];
    if (!walkSlot)
        walkSlot = std::make_unique<Walk>();
    Walk& walk = *walkSlot;
    walk.budget = kVisitBudget;
    walk.assumed = false;
    bool same = false;
    try {
        QPDFPageObjectHelper pageA = a->pages[size_t(rendered.page)];
        QPDFPageObjectHelper pageB = b->pages[size_t(page)];
        same = true;
        // What the page draws and where: inherited boxes, rotation and
        // resources included.
        for (const char* key : {"/MediaBox", "/CropBox", "/Rotate", "/Resources"})
            same =
                same && walk.Equal(pageA.getAttribute(key, false), pageB.getAttribute(key, false));
        QPDFObjectHandle dictA = pageA.getObjectHandle(), dictB = pageB.getObjectHandle();
        for (const char* key : {"/Contents", "/Group", "/UserUnit"})
            same = same && walk.Equal(dictA.getKey(key), dictB.getKey(key));
        same = same && EqualAnnotations(walk, dictA.getKey("/Annots"), dictB.getKey("/Annots"));
        // Document-wide settings that change drawing: which optional
        // content is shown, and the output colour profile.
        QPDFObjectHandle rootA = a->pdf.getRoot(), rootB = b->pdf.getRoot();
        for (const char* key : {"/OCProperties", "/OutputIntents"})
            same = same && walk.Equal(rootA.getKey(key), rootB.getKey(key));
    } catch (const OutOfBudget&) {
        same = false;
    } catch (const std::exception&) {
        same = false;
    }
    // A walk cut short leaves pairs marked as being compared; later walks
    // would take them as equal.
    std::erase_if(walk.known,
                  [](const auto& entry) { return entry.second == Walk::State::InProgress; });
    // Objects that needed repair on the way may be read otherwise by the
    // renderer.
    return same && a->Clean() && b->Clean();
}
