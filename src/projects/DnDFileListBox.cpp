/*
 * Passes the dropped paths, unfiltered, to the dialog with the list's window id, which tells it
 * the side to fill.
 */
#include "projects/DnDFileListBox.h"

#include "projects/ProjectEditDialog.h"
#include "widgets/MyListBox.h"

DnDFileListBox::DnDFileListBox(MyListBox* list, ProjectEditDialog* owner)
    : listBox(list), dialog(owner)
{
}

bool DnDFileListBox::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
    dialog->DropFiles(listBox->GetId(), std::vector<wxString>(filenames.begin(), filenames.end()));
    return true;
}
