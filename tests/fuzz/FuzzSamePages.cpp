// The same-page proof against the renderer on mutated PDFs: the fuzzer's
// bytes are a second document (or, split at a line "%%SPLIT", a first and
// a second one) compared with a small document written here, which has
// optional content, forms drawing forms and a link. Whenever the proof
// says two pages are the same, the bridge must render them to the same
// pixels; the proof must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <poppler-document.h>
#include <poppler-page.h>
#include <wx/init.h>
#include <wx/log.h>

#include "../conversion/RawPdf.h"
#include "conversion/PageRaster.h"
#include "conversion/SamePages.h"

namespace {

std::string folder;

// Every page of `path` rendered at a small resolution; empty when the
// document cannot be rendered.
std::vector<std::vector<unsigned char>> RenderAll(const wxString& path)
{
    std::vector<std::vector<unsigned char>> pages;
    OpenedDocument opened = OpenPdf(path);
    if (!opened.document)
        return pages;
    for (int i = 0; i < opened.document->pages() && i < 4; ++i) {
        std::unique_ptr<poppler::page> page(opened.document->create_page(i));
        std::vector<unsigned char> pixels;
        wxString error;
        if (page && PagePixels(*page, 36).Pixels() < 1'000'000)
            RenderPageRgb(*page, 36, error, [&](const RgbRows& rows) {
                pixels.push_back(static_cast<unsigned char>(rows.width & 0xff));
                pixels.push_back(static_cast<unsigned char>(rows.height & 0xff));
                for (int y = 0; y < rows.height; ++y) {
                    const unsigned char* row = rows.data + size_t(y) * size_t(rows.stride);
                    pixels.insert(pixels.end(), row, row + size_t(rows.width) * 3);
                }
                return true;
            });
        pages.push_back(std::move(pixels));
    }
    return pages;
}

bool WriteWhole(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

int PageCount(const wxString& path)
{
    OpenedDocument opened = OpenPdf(path);
    return opened.document ? opened.document->pages() : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer initializer;
    wxLog::EnableLogging(false);
    char pattern[] = "/tmp/fuzz-same-pages-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string first = rawpdf::ProofSeed(), second = input;
    if (const size_t split = input.find("\n%%SPLIT\n"); split != std::string::npos) {
        first = input.substr(0, split);
        second = input.substr(split + 9);
    }
    const wxString a = wxString::FromUTF8(folder + "/a.pdf");
    const wxString b = wxString::FromUTF8(folder + "/b.pdf");
    if (!WriteWhole(folder + "/a.pdf", first) || !WriteWhole(folder + "/b.pdf", second))
        return 0;
    const int countA = PageCount(a), countB = PageCount(b);
    if (countA <= 0 || countB <= 0)
        return 0;
    SamePageFinder finder;
    std::vector<bool> same;
    for (int i = 0; i < countA && i < countB && i < 4; ++i) {
        const RenderedPage rendered{a, i, countA, StampWithContentOf(a), wxString()};
        same.push_back(finder.Same(rendered, b, i, countB, StampWithContentOf(b)));
    }
    bool anySame = false;
    for (bool s : same)
        anySame = anySame || s;
    if (!anySame)
        return 0;
    const auto pixelsA = RenderAll(a), pixelsB = RenderAll(b);
    for (size_t i = 0; i < same.size(); ++i)
        if (same[i] && (i >= pixelsA.size() || i >= pixelsB.size() || pixelsA[i] != pixelsB[i]))
            std::abort();  // "same" where the renderer draws otherwise
    return 0;
}
