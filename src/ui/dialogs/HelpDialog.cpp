#include "ui/dialogs/HelpDialog.h"

#include <wx/filename.h>

#include "settings/DataFiles.h"

HelpDialog::HelpDialog(wxWindow* parent) : HelpDlg(parent)
{
    Maximize();
    // The manual is installed with the program; it is found from any
    // working folder.
    const wxString page = FindDataFile(kHelpPage);
    if (page.empty() || !htmlWindow->LoadFile(wxFileName(page)))
        htmlWindow->SetPage("<html><body><p>The help page " + wxString(kHelpPage) +
                            " could not be found. Please, reinstall Sidora!</p></body></html>");
}
