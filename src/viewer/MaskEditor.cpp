/*
 * Keeps a working list of page masks beside a copy of the list last applied, so an edit shows as a
 * difference between the two. Masks are addressed by their index in the working list: the page
 * lookup yields such indexes, hit testing returns one, and the selection holds one or -1. A free
 * function reads back the settings of the last comparison.
 */
#include "viewer/MaskEditor.h"

#include "projects/MasksFile.h"
#include "projects/Project.h"
#include "projects/RegionsFile.h"
#include "settings/AppState.h"

wxString MaskEditor::Load(const wxString& projectDir)
{
    MasksRead read = ReadProjectMasks(projectDir);
    masks = std::move(read.masks);
    applied = masks;
    selected = -1;
    return read.ok ? wxString() : read.error;
}

std::vector<int> MaskEditor::OnPage(int pair) const
{
    std::vector<int> own;
    for (size_t i = 0; i < masks.size(); ++i)
        if (masks[i].page == kEveryPage || masks[i].page == pair)
            own.push_back(int(i));
    return own;
}

std::vector<MaskArea> MaskEditor::AreasOnPage(int pair, int resolution, int width, int height,
                                              int& selectedArea) const
{
    std::vector<MaskArea> areas;
    selectedArea = -1;
    for (int index : OnPage(pair)) {
        // Taken before the push, the size is the position this mask is about to get: with masks 0,
        // 2 and 5 on the page and 2 selected, the result is 1.
        if (index == selected)
            selectedArea = int(areas.size());
        areas.push_back(MaskPixels(masks[size_t(index)], resolution, width, height));
    }
    return areas;
}

void MaskEditor::Add(const PageMask& mask)
{
    masks.push_back(mask);
    selected = int(masks.size()) - 1;
}

int MaskEditor::HitTest(int pair, int x, int y, int resolution, int width, int height) const
{
    const std::vector<int> own = OnPage(pair);
    for (auto it = own.rbegin(); it != own.rend(); ++it) {
        const MaskArea area = MaskPixels(masks[size_t(*it)], resolution, width, height);
        // The right and bottom edges are exclusive, so an area of zero width or height is never
        // hit.
        if (x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1)
            return *it;
    }
    return -1;
}

bool MaskEditor::DeleteSelected()
{
    if (selected < 0)
        return false;
    // Later masks move down one index, so indexes obtained before this call may no longer fit.
    masks.erase(masks.begin() + selected);
    selected = -1;
    return true;
}

bool LastComparisonSettings(const wxString& projectDir, int& threshold, bool& reduceErrors)
{
    // The project's own record ("comparison.txt"; a project made before it
    // existed: the copies in its regions cache).
    const ComparisonSettings settings =
        Project::OpenByLine(AppSettings.baseDir, projectDir).Settings();
    if (!settings.Known())
        return false;
    threshold = settings.threshold;
    reduceErrors = settings.reduceErrors == 1;
    return true;
}
