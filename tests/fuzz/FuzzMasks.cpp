// Feeds arbitrary bytes to the masks file's reader (the text layer, then
// the line parser) and checks what a usable file promises: every mask has
// a page (or every page) and corners in order, each knows its line, the
// masks written back read back the same, and the check against a
// project's page count names a line of the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/init.h>
#include <wx/log.h>

#include "projects/MasksFile.h"
#include "projects/TextFile.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer toolkit;
    wxLog::EnableLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<wxString> lines, endings;
    if (!DecodeTextLines(bytes, lines, endings))
        return 0;
    const MasksRead read = ParseMasks(lines, "fuzz.txt");
    if (!read.ok) {
        Check(read.masks.empty() && !read.error.empty());
        return 0;
    }
    Check(read.masks.size() == read.lineNumbers.size());
    int highest = 0;
    for (size_t i = 0; i < read.masks.size(); ++i) {
        const PageMask& m = read.masks[i];
        Check(m.page >= 0 && m.x0 < m.x1 && m.y0 < m.y1);
        Check(read.lineNumbers[i] >= 1 && read.lineNumbers[i] <= lines.size());
        highest = std::max(highest, m.page);
    }
    // Written back, the masks read back the same.
    const MasksRead again = ParseMasks(FormatMasks(read.masks), "again");
    Check(again.ok && again.masks == read.masks);
    // Every page fits a project of the highest page; one page fewer is
    // refused with a line of the file.
    Check(MasksBeyondPages(read.masks, read.lineNumbers, read.source, highest).empty());
    if (highest > 0)
        Check(MasksBeyondPages(read.masks, read.lineNumbers, read.source, highest - 1)
                  .Contains("line "));
    return 0;
}
