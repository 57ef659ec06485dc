#include "projects/AlignedPages.h"

#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"

wxString BlankPageImageName(int number, const wxString& extension)
{
    return wxString::Format("Blank_%d", number) + extension;
}

bool MarkProjectAligned(const wxString& projectDir)
{
    TextFile marker;
    if (marker.LoadOrCreate(JoinPath(projectDir, kAlignedMarkerName)) != TextFile::Status::Ok)
        return false;
    if (marker.Lines().empty())
        marker.AddLine(kAlignedMarkerLine);
    return marker.Write();
}

bool IsProjectAligned(const wxString& projectDir)
{
    return IsRegularFile(JoinPath(projectDir, kAlignedMarkerName));
}
