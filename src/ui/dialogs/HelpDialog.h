// The Help window: shows the installed user manual, maximised; Escape and
// Ctrl+W close it.
#pragma once

#include "ui/dialogs/HelpDlg.h"

// Where the manual is looked for, relative to the program's data folders.
inline constexpr const char* kHelpPage = "Help/Help.html";

class HelpDialog : public HelpDlg {
public:
    explicit HelpDialog(wxWindow* parent);
};
