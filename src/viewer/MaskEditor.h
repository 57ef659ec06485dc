// The masks of the project on show in the viewer, as the user edits them:
// drawn on a page or on every page, selected, deleted, and applied by a
// recompare. No window here: the viewer moves these into its panes.
#pragma once

#include <vector>

#include <wx/string.h>

#include "engine/PageMasks.h"

class MaskEditor {
public:
    // Reads the project's masks. A masks file that cannot be used leaves
    // none, and its error is returned for the user (empty otherwise).
    wxString Load(const wxString& projectDir);

    const std::vector<PageMask>& Masks() const { return masks; }
    // Whether the masks differ from those the project was compared with.
    bool Changed() const { return masks != applied; }
    // The masks of page pair `pair` (its own and those of every page), as
    // indexes into Masks().
    std::vector<int> OnPage(int pair) const;

    // The pixels the masks of page pair `pair` cover on an image of `width`
    // x `height` made at `resolution`, in their order; `selected` becomes
    // the position of the selected mask among them, or -1.
    std::vector<MaskArea> AreasOnPage(int pair, int resolution, int width, int height,
                                      int& selected) const;

    // Adds a mask and selects it.
    void Add(const PageMask& mask);
    // The mask of page pair `pair` that covers image pixel (x, y) of an
    // image of `width` x `height` made at `resolution`, the one drawn last
    // first; -1 when none does.
    int HitTest(int pair, int x, int y, int resolution, int width, int height) const;
    void Select(int index) { selected = index >= 0 && index < int(masks.size()) ? index : -1; }
    int Selected() const { return selected; }
    // Removes the selected mask (a mask of every page from every page).
    // False when none is selected.
    bool DeleteSelected();
    // The masks are now the project's.
    void MarkApplied() { applied = masks; }

private:
    std::vector<PageMask> masks;
    std::vector<PageMask> applied;
    int selected = -1;
};

// The threshold and "Reduce errors" the project's pages were last compared
// with, as the project records them (Project::Settings); false, leaving
// both alone, when it records none.
bool LastComparisonSettings(const wxString& projectDir, int& threshold, bool& reduceErrors);
