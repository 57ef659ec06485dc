#include "conversion/Pagimo.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

#include <poppler-document.h>
#include <poppler-page.h>
#include <poppler-version.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "conversion/PageRaster.h"
#include "conversion/SamePages.h"
#include "engine/PageImageFiles.h"
#include "files/SafeWrite.h"
#include "conversion/ViewerLauncher.h"
#include "settings/RendererSettings.h"
#include "settings/Services.h"

namespace {

int DecimalDigits(int n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// Where the page files of one conversion go: the target path as given (it
// is never normalised), split into its folder, name and extension.
struct PageTarget {
    wxString path;
    wxString folder;  // "." for a bare file name
    wxString name;
    wxString ext;  // with its dot, or empty

    explicit PageTarget(const wxString& tiffPath) : path(tiffPath)
    {
        wxString extension;
        bool hasExt = false;
        wxFileName::SplitPath(tiffPath, nullptr, &folder, &name, &extension, &hasExt);
        if (folder.empty())
            folder = tiffPath.StartsWith("/") ? "/" : ".";
        if (hasExt)
            ext = "." + extension;
    }

    // "name_0007.ext" style names: zero-padded to the width of the page
    // count, so that plain and natural order agree with page order. A
    // one-page document goes exactly to the target path.
    wxString PageFile(int pageIndex, int pageCount) const
    {
        if (pageCount == 1)
            return path;
        return folder + wxFILE_SEP_PATH + name +
               wxString::Format("_%0*d", DecimalDigits(pageCount), pageIndex + 1) + ext;
    }

    // Whether `fileName` (in `folder`) is a page file of this target.
    bool IsPageFile(const wxString& fileName) const
    {
        if (!fileName.EndsWith(ext))
            return false;
        const wxString stem = fileName.Left(fileName.length() - ext.length());
        if (stem == name)
            return true;
        wxString digits;
        if (!stem.StartsWith(name + "_", &digits) || digits.empty())
            return false;
        for (wxUniChar c : digits)
            if (c < '0' || c > '9')
                return false;
        return true;
    }
};

// Page files left by an earlier conversion to the same target would be
// taken for pages of this document.
void RemoveStalePageFiles(const PageTarget& target)
{
    wxDir dir(target.folder);
    if (!dir.IsOpened())
        return;
    std::vector<wxString> stale;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        if (target.IsPageFile(name))
            stale.push_back(target.folder + wxFILE_SEP_PATH + name);
    for (const wxString& path : stale)
        wxRemoveFile(path);
}

// Copies a page image that is known to equal the page's rendering. False
// when it could not be copied (the page is then rendered).
bool CopyPageImage(const wxString& from, const wxString& to)
{
    return CopyFileSafely(std::string(from.fn_str()), std::string(to.fn_str())) == 0;
}

// Renders the pages first, first + step, ... of an open document into their
// files; a page with an entry in `copies` is copied from there instead.
// Stops early once `failed` is set by either side.
void RenderPages(const poppler::document& document, const std::vector<wxString>& files,
                 const std::vector<wxString>& copies, std::vector<char>& copied, int dpi,
                 size_t first, size_t step, std::atomic<bool>& failed, wxString& error,
                 const std::function<bool()>* pageHook)
{
    try {
        for (size_t i = first; i < files.size() && !failed.load(); i += step) {
            bool ok = true;
            if (i < copies.size() && !copies[i].empty() && CopyPageImage(copies[i], files[i])) {
                copied[i] = 1;  // each thread marks only its own pages
            } else {
                std::unique_ptr<poppler::page> page(document.create_page(static_cast<int>(i)));
                ok = page != nullptr;
                if (!ok)
                    error = wxString::Format("Page %zu cannot be read", i + 1);
                else
                    ok = RenderPageRgb(*page, dpi, error, [&](const RgbRows& rows) {
                        return WriteRgbTiff(files[i], rows, dpi, error);
                    });
            }
            if (ok && pageHook && *pageHook && !(*pageHook)()) {
                error = "The conversion was cancelled";
                ok = false;
            }
            if (!ok)
                failed = true;
        }
    } catch (const std::bad_alloc&) {
        error = "Out of memory while rendering";
        failed = true;
    } catch (const std::exception& e) {
        error = "The renderer failed: " + wxString::FromUTF8(e.what());
        failed = true;
    }
}

class PopplerPagimo final : public IPagimo {
public:
    bool ConvertToTiff(const wxString& pdfPath, const wxString& tiffPath) override;
    bool OpenAtPage(const wxString& pdfPath, int page) override;
    int GetPageCount(const wxString& pdfPath) override;
    wxString LastError() const override { return lastError; }
    void SetPageHook(std::function<bool()> hook) override { pageHook = std::move(hook); }
    void SetRenderingThreads(int threads) override { renderingThreads = threads; }
    void SetPageSource(PageSource source) override { pageSource = std::move(source); }
    int PagesCopied() const override { return pagesCopied; }

    // The first page too large to render at `dpi`, or an empty message.
    static wxString CheckPageSizes(const poppler::document& document, const wxString& pdfPath,
                                   int dpi);

private:
    bool Fail(const wxString& message)
    {
        lastError = message;
        return false;
    }

    wxString lastError;
    std::function<bool()> pageHook;
    PageSource pageSource;
    int renderingThreads = 0;  // 0: chosen from the machine
    int pagesCopied = 0;       // by the last ConvertToTiff
    // The last answer of GetPageCount, for the repeated question of
    // CountPages about an unchanged file.
    wxString countedPath;
    FileStamp countedStamp;
    int countedDpi = 0;
    int countedPages = 0;
    wxString countedError;
};

wxString PopplerPagimo::CheckPageSizes(const poppler::document& document, const wxString& pdfPath,
                                       int dpi)
{
    const int count = document.pages();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<poppler::page> page(document.create_page(i));
        if (!page)
            return wxString::Format("Page %d of %s cannot be read", i + 1, pdfPath);
        const PagePixelSize size = PagePixels(*page, dpi);
        if (size.Pixels() > kMaxPagePixels)
            return wxString::Format(
                "Page %d of %s is too large to render at %d dpi (%d x %d pixels)", i + 1, pdfPath,
                dpi, size.width, size.height);
    }
    return {};
}

bool PopplerPagimo::ConvertToTiff(const wxString& pdfPath, const wxString& tiffPath)
{
    lastError.clear();
    pagesCopied = 0;
    const int dpi = CurrentRendererSettings().resolution;
    const PageTarget target(tiffPath);
    if (!wxDirExists(target.folder) &&
        !wxFileName::Mkdir(target.folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return Fail("Cannot create the folder " + target.folder);
    RemoveStalePageFiles(target);

    OpenedDocument opened;
    try {
        opened = OpenPdf(pdfPath);
    } catch (const std::bad_alloc&) {
        return Fail("Out of memory while reading " + pdfPath);
    }
    if (!opened.document)
        return Fail(opened.error);
    const poppler::document& document = *opened.document;
    const int count = document.pages();
    if (const wxString tooLarge = CheckPageSizes(document, pdfPath, dpi); !tooLarge.empty())
        return Fail(tooLarge);

    std::vector<wxString> files;
    files.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        files.push_back(target.PageFile(i, count));
    // Pages known to render as an image already written are copied.
    const std::vector<wxString> copies = pageSource ? pageSource(count) : std::vector<wxString>{};
    std::vector<char> copied(files.size(), 0);

    // Pages are independent: a second thread with its own copy of the
    // document renders every other page while this thread does the rest.
    // Each page goes to its own file, so the output is the same as with one
    // thread.
    std::atomic<bool> failed{false};
    wxString errorHere, errorThere;
    std::unique_ptr<std::jthread> helper;  // joins when it goes
    if (count >= 2 && ConversionThreads(renderingThreads) >= 2) {
        try {
            helper = std::make_unique<std::jthread>([&] {
                OpenedDocument own;
                try {
                    own = OpenPdf(pdfPath);
                } catch (const std::bad_alloc&) {
                    own.error = "Out of memory while reading " + pdfPath;
                }
                if (!own.document || own.document->pages() != count) {
                    errorThere =
                        own.error.empty() ? "The document changed while it was read" : own.error;
                    failed = true;
                    return;
                }
                RenderPages(*own.document, files, copies, copied, dpi, 1, 2, failed, errorThere,
                            nullptr);
            });
        } catch (const std::system_error&) {
            helper.reset();  // no thread to be had: render everything here
        }
    }
    if (helper)
        RenderPages(document, files, copies, copied, dpi, 0, 2, failed, errorHere, &pageHook);
    else
        RenderPages(document, files, copies, copied, dpi, 0, 1, failed, errorHere, &pageHook);
    if (helper)
        helper->join();
    pagesCopied = int(std::count(copied.begin(), copied.end(), 1));

    if (failed) {
        for (const wxString& file : files)
            if (wxFileExists(file))
                wxRemoveFile(file);
        return Fail(pdfPath + ": " + (errorHere.empty() ? errorThere : errorHere));
    }
    return true;
}

bool PopplerPagimo::OpenAtPage(const wxString& pdfPath, int page)
{
    lastError.clear();
    const std::vector<wxString> argv =
        BuildViewerCommand(pdfPath, page, CurrentRendererSettings().pdfViewer);
    if (argv.empty())
        return Fail("No PDF viewer is installed");
    return LaunchDetached(argv, lastError);
}

int PopplerPagimo::GetPageCount(const wxString& pdfPath)
{
    lastError.clear();
    const int dpi = CurrentRendererSettings().resolution;
    const FileStamp stamp = StampOf(pdfPath);
    if (stamp.valid && countedPath == pdfPath && countedStamp == stamp && countedDpi == dpi) {
        lastError = countedError;
        return countedPages;
    }

    int pages = -1;
    try {
        OpenedDocument opened = OpenPdf(pdfPath);
        if (!opened.document) {
            lastError = opened.error;
        } else if (wxString tooLarge = CheckPageSizes(*opened.document, pdfPath, dpi);
                   !tooLarge.empty()) {
            lastError = tooLarge;
        } else {
            pages = opened.document->pages();
        }
    } catch (const std::bad_alloc&) {
        throw PagimoError("Out of memory while reading " + pdfPath.utf8_string());
    }
    countedPath = pdfPath;
    countedStamp = stamp;
    countedDpi = dpi;
    countedPages = pages;
    countedError = lastError;
    return pages;
}

// A one-page document of 10 x 10 points, drawn black in its upper half.
const char kProbePdf[] =
    "%PDF-1.4\n"
    "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]/Contents 4 0 R>>endobj\n"
    "4 0 obj<</Length 21>>stream\n"
    "0 0 0 rg 0 5 10 5 re f\n"
    "endstream endobj\n"
    "trailer<</Root 1 0 R>>\n"
    "%%EOF\n";

}  // namespace

void IPagimo::SetPageHook(std::function<bool()>) {}

void IPagimo::SetRenderingThreads(int) {}

void IPagimo::SetPageSource(PageSource) {}

int IPagimo::PagesCopied() const
{
    return 0;
}

IPagimo* IPagimo::CreateInstance()
{
    KeepPageBuffersWarm();
    return new PopplerPagimo;
}

void IPagimo::Destroy(IPagimo* instance)
{
    delete instance;
}

int ConversionThreads(int requested)
{
    if (requested > 0)
        return requested >= 2 ? 2 : 1;
    return UsableCpuCount() >= 2 ? 2 : 1;
}

void CountPagesPause()
{
    if (kCountPagesPauseMs > 0)
        wxMilliSleep(kCountPagesPauseMs);
}

wxString FindPageTooLarge(const wxString& pdfPath, int dpi)
{
    try {
        const OpenedDocument opened = OpenPdf(pdfPath);
        if (opened.document)
            return PopplerPagimo::CheckPageSizes(*opened.document, pdfPath, dpi);
    } catch (const std::bad_alloc&) {
    }
    return {};
}

int CountPages(IPagimo& bridge, const wxString& pdfPath)
{
    int answer = -1;
    try {
        answer = bridge.GetPageCount(pdfPath);
        CountPagesPause();
        answer = bridge.GetPageCount(pdfPath);
    } catch (const PagimoError&) {
    }
    return answer;
}

RendererStatus PopplerRendererStatus()
{
    // The rgb24 output and the quiet error callback need poppler 0.65.
    const unsigned major = poppler::version_major();
    const unsigned minor = poppler::version_minor();
    if (major == 0 && minor < 65)
        return RendererStatus::TooOld;
    QuietPopplerMessages();
    try {
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_raw_data(kProbePdf, sizeof kProbePdf - 1));
        if (!document || document->pages() != 1)
            return RendererStatus::Missing;
        std::unique_ptr<poppler::page> page(document->create_page(0));
        if (!page)
            return RendererStatus::Missing;
        wxString error;
        bool drawn = false;
        RenderPageRgb(*page, 72, error, [&](const RgbRows& rows) {
            // Upper half black, lower half white.
            drawn = rows.width == 10 && rows.height == 10 && rows.data[0] == 0 &&
                    rows.data[static_cast<size_t>(9) * rows.stride] == 255;
            return true;
        });
        return drawn ? RendererStatus::Usable : RendererStatus::Missing;
    } catch (const std::exception&) {
        return RendererStatus::Missing;
    }
}
