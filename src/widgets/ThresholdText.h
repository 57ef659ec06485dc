// The rule of the threshold value boxes of the edit and recompare dialogs:
// how typed text becomes a threshold, and what the box shows afterwards.
#pragma once

#include <wx/string.h>

// The threshold typed into the value box: read as the C library's atoi reads
// (leading blanks, a sign, digits; 0 without digits), then held to 0..100.
int ThresholdFromText(const wxString& text);

// What the value box does with a text the user has just typed or pasted.
// The box always ends up showing the value it stands for as "%d", but only
// a text that differs is rewritten, and the insertion point stays where the
// user types (held to the new length), so the next key lands where expected:
// - a character that cannot be part of a number (a letter, a dot, a blank,
//   a sign after the first place) is dropped, and the insertion point moves
//   back over it: the value and the caret stay as they were;
// - an empty box shows "0", selected, so that the next digit replaces it;
// - a lone sign stays as typed while the user is still
//   typing (`typing`), so that "-5" can be entered, and counts as 0 meanwhile;
//   once the box loses the focus it shows "0" as well.
struct ThresholdBoxEdit {
    int value = 0;
    bool rewrite = false;     // put `text` into the box
    wxString text;            // "%d" of value
    long insertionPoint = 0;  // where the cursor goes after the rewrite
    bool selectAll = false;   // select the rewritten text instead
};
ThresholdBoxEdit EditThresholdBox(const wxString& typedText, long insertionPoint, bool typing);
