/*
 * Names blank page images, words the moved-page warning, and writes and reads back the marker file
 * of an aligned project. MarkProjectAligned and ReadMovedPages share one line format, so a change
 * to its word or field order must be made on both sides. IsProjectAligned asks only whether the
 * file exists, not what it says.
 */
#include "projects/AlignedPages.h"

#include <cstdlib>
#include <string>

#include <wx/filename.h>
#include <wx/tokenzr.h>

#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"

wxString BlankPageImageName(int number, const wxString& extension)
{
    return wxString::Format("Blank_%d", number) + extension;
}

namespace {

constexpr const char* kMovedWord = "moved";

}  // namespace

wxString MovedPageWarning(long from, long to)
{
    return wxString::Format("Page moved from %ld to %ld", from, to);
}

long PageNumberOfImage(const wxString& imagePath)
{
    const wxString name = wxFileName(imagePath).GetName();
    // The number starts 6 characters after the match, the length of "_Page_": in "0__Page_12.png"
    // the match is at 2, so the text from 8 on, "12", is read.
    const int at = name.Find("_Page_");
    if (at == wxNOT_FOUND)
        return 0;
    // As the C library reads a number: blanks, a sign, leading digits, 0
    // without digits; saturates instead of overflowing.
    const std::string rest = name.Mid(static_cast<size_t>(at) + 6).utf8_string();
    return std::strtol(rest.c_str(), nullptr, 10);
}

bool MarkProjectAligned(const wxString& projectDir, const std::vector<MovedPage>& moved)
{
    TextFile marker;
    if (marker.LoadOrCreate(JoinPath(projectDir, kAlignedMarkerName)) != TextFile::Status::Ok)
        return false;
    if (marker.Lines().empty())
        marker.AddLine(kAlignedMarkerLine);
    for (const MovedPage& page : moved)
        marker.AddLine(wxString(kMovedWord) + " " + page.firstStem + " " + page.secondStem);
    return marker.Write();
}

std::vector<MovedPage> ReadMovedPages(const wxString& projectDir)
{
    std::vector<MovedPage> moved;
    TextFile marker;
    const wxString path = JoinPath(projectDir, kAlignedMarkerName);
    if (!IsRegularFile(path) || marker.Load(path) != TextFile::Status::Ok)
        return moved;
    for (size_t i = 1; i < marker.LineCount(); ++i) {
        const wxArrayString words = wxStringTokenize(marker.Line(i), " ", wxTOKEN_STRTOK);
        if (words.size() == 3 && words[0] == kMovedWord)
            moved.push_back({words[1], words[2]});
    }
    return moved;
}

bool IsProjectAligned(const wxString& projectDir)
{
    return IsRegularFile(JoinPath(projectDir, kAlignedMarkerName));
}
