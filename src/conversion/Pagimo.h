// The PDF conversion bridge: renders the pages of a PDF into TIFF page
// images, counts pages and opens a page in the user's PDF viewer. Built on
// poppler; one instance per use, created and destroyed by the caller.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <wx/string.h>

#include "settings/Services.h"

// The bridge's own error type. Thrown by GetPageCount when the renderer
// fails in a way that is not a plain unreadable document (out of memory,
// an internal renderer failure); CountPages catches it.
class PagimoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IPagimo {
public:
    // A new instance of the poppler bridge. Give it back with Destroy.
    static IPagimo* CreateInstance();
    static void Destroy(IPagimo* instance);

    virtual ~IPagimo() = default;

    // Renders every page of `pdfPath` at CurrentRendererSettings().resolution
    // into RGB TIFF files in the folder of `tiffPath` (created when
    // missing): a one-page document exactly at `tiffPath`, a longer one as
    // <stem>_<page><ext> with the page number zero-padded, so that both the
    // natural and the plain order are page order. Stale page files of an
    // earlier conversion to the same target are removed first. All or
    // nothing: when any page fails, no page file is left. Returns false on
    // failure; LastError() says why.
    virtual bool ConvertToTiff(const wxString& pdfPath, const wxString& tiffPath) = 0;

    // Opens `pdfPath` at `page` (from 1) in the user's PDF viewer, started
    // with an argument list, never through a shell. Returns false when no
    // viewer could be started; LastError() says why.
    virtual bool OpenAtPage(const wxString& pdfPath, int page) = 0;

    // The number of pages, or 0 or less when the document cannot be read,
    // needs a password, or has a page too large to render at the current
    // resolution. May throw PagimoError.
    virtual int GetPageCount(const wxString& pdfPath) = 0;

    // Called on the calling thread after each page that ConvertToTiff has
    // written, so that a progress window stays painted; returning false
    // abandons the conversion (no page file is left). No hook by default.
    virtual void SetPageHook(std::function<bool()> hook);

    // For each page (from 0) of a document of `pageCount` pages: a file
    // that already holds exactly the image the page renders to, to be
    // copied instead of rendering the page, or an empty string. A shorter
    // list leaves the remaining pages to be rendered.
    using PageSource = std::function<std::vector<wxString>(int pageCount)>;
    // Called by ConvertToTiff on the calling thread once the document is
    // open, before any page is rendered. None by default.
    virtual void SetPageSource(PageSource source);
    // Pages the last ConvertToTiff copied from the page source's files
    // (a copy that failed was rendered instead). None by default.
    virtual int PagesCopied() const;

    // How many threads ConvertToTiff renders with (1 or 2; 0 or less: 2
    // when the machine has two cores or more, else 1). Nothing by default.
    virtual void SetRenderingThreads(int threads);

    // What went wrong in the last failed call, for logs; empty after a
    // successful one.
    virtual wxString LastError() const = 0;
};

// Destroys through IPagimo::Destroy.
struct PagimoDeleter {
    void operator()(IPagimo* instance) const { IPagimo::Destroy(instance); }
};
using PagimoPtr = std::unique_ptr<IPagimo, PagimoDeleter>;
inline PagimoPtr MakePagimo()
{
    return PagimoPtr(IPagimo::CreateInstance());
}

// Makes a bridge instance allocated with new (callers that are given one
// use it instead of IPagimo::CreateInstance).
using PagimoFactory = std::function<IPagimo*()>;

// The pause between the two page counts of CountPages and between the two
// CountPages calls of the file lists. The renderer works in-process and
// answers at once, so no pause is needed; the calls stay as they are.
inline constexpr int kCountPagesPauseMs = 0;

// Sleeps for kCountPagesPauseMs (nothing while it is 0).
void CountPagesPause();

// The guarded page count: asks the bridge twice, with the pause between, and
// returns the last answer obtained; a PagimoError ends it with the last
// answer so far (-1 when the first call threw).
int CountPages(IPagimo& bridge, const wxString& pdfPath);

// Pages above this many pixels at the set resolution are refused rather
// than rendered into memory.
inline constexpr long long kMaxPagePixels = 100'000'000;

// Why `pdfPath` cannot be rendered at `dpi` because of its size: the first
// page above kMaxPagePixels, with its number and pixel size; empty when the
// document cannot be opened or every page fits.
wxString FindPageTooLarge(const wxString& pdfPath, int dpi);

// The number of rendering threads `requested` gives: 1 or 2, and for 0 or
// less 2 when the machine has two cores or more, else 1.
int ConversionThreads(int requested = 0);

// Whether the poppler renderer can be used: Usable when it renders a tiny
// built-in document, TooOld for a library older than the bridge supports,
// Missing when it cannot render at all.
RendererStatus PopplerRendererStatus();
