/*
 * Applies the outcome of EditThresholdBox to a text control; the two entry points differ only in
 * whether the user counts as still typing.
 */
#include "widgets/ThresholdBox.h"

#include <wx/textctrl.h>

#include "widgets/ThresholdText.h"

namespace {

int ApplyEdit(wxTextCtrl& box, bool typing)
{
    const ThresholdBoxEdit edit = EditThresholdBox(box.GetValue(), box.GetInsertionPoint(), typing);
    if (edit.rewrite) {
        // ChangeValue sends no text event, so the rewrite does not trigger a text handler again.
        box.ChangeValue(edit.text);
        if (edit.selectAll)
            box.SelectAll();
        else
            box.SetInsertionPoint(edit.insertionPoint);
    }
    return edit.value;
}

}  // namespace

int ApplyThresholdBoxText(wxTextCtrl& box)
{
    return ApplyEdit(box, box.HasFocus());
}

int FinishThresholdBoxText(wxTextCtrl& box)
{
    return ApplyEdit(box, false);
}
