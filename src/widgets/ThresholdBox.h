// The threshold value box shared by the edit and recompare dialogs: what it
// does after the user typed, pasted or deleted a character, and when it
// loses the focus.
#pragma once

class wxTextCtrl;

// Brings `box` in line with the threshold it stands for (see
// EditThresholdBox) and returns that threshold. Rewrites the text only when
// it differs, and puts the insertion point back where the user types: a
// rewrite alone would leave it at the start on GTK, and the next digit would
// land in front.
int ApplyThresholdBoxText(wxTextCtrl& box);

// The same once the user has left the box: a lone sign becomes "0" too.
int FinishThresholdBoxText(wxTextCtrl& box);
