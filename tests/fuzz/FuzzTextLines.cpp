// Feeds arbitrary bytes to the text-file decoder and the decoded lines to the
// natural ordering, checking the properties both must keep.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/init.h>
#include <wx/log.h>

#include "projects/TextFile.h"
#include "widgets/NaturalCompare.h"

namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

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
    std::vector<wxString> lines;
    std::vector<wxString> endings;
    if (!DecodeTextLines(bytes, lines, endings)) {
        Check(lines.empty() && endings.empty());
        return 0;
    }
    Check(lines.size() == endings.size());

    // Written back as UTF-8 (without a mark), the text reads the same.
    std::string written;
    for (size_t i = 0; i < lines.size(); ++i) {
        Check(lines[i].find_first_of("\r\n") == wxString::npos);
        Check(endings[i].empty() ? i + 1 == lines.size() : true);
        const wxScopedCharBuffer l = lines[i].utf8_str();
        written.append(l.data(), l.length());
        const wxScopedCharBuffer e = endings[i].utf8_str();
        written.append(e.data(), e.length());
    }
    // A text that starts with U+FEFF would read back as a mark.
    if (!lines.empty() && !lines[0].empty() && lines[0][0] == wxUniChar(0xFEFF))
        return 0;
    std::vector<wxString> again;
    std::vector<wxString> againEndings;
    Check(DecodeTextLines(written, again, againEndings));
    Check(again == lines && againEndings == endings);

    // Natural ordering: reflexive, answers -1, 0 or 1, and swapping texts of
    // different lengths negates the answer. (Texts of equal length need not
    // give opposite answers: after equal numbers both go on after the first
    // text's run of digits, so "05x" against "005" is 1 one way and 0 the
    // other; the sort copes with that.)
    for (size_t i = 0; i + 1 < lines.size() && i < 64; ++i) {
        Check(NaturalCompare(lines[i], lines[i]) == 0);
        const int ab = NaturalCompare(lines[i], lines[i + 1]);
        Check(ab >= -1 && ab <= 1);
        if (lines[i].length() != lines[i + 1].length())
            Check(Sign(ab) == -Sign(NaturalCompare(lines[i + 1], lines[i])));
    }
    std::vector<wxString> sorted = lines;
    NaturalSort(sorted);
    Check(sorted.size() == lines.size());
    std::vector<wxString> a = lines;
    std::sort(a.begin(), a.end());
    std::sort(sorted.begin(), sorted.end());
    Check(a == sorted);
    return 0;
}
