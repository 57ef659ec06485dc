// Drop target of a document list: hands the dropped files and folders to the
// edit dialog that owns the list.
#pragma once

#include <wx/dnd.h>

class MyListBox;
class ProjectEditDialog;

class DnDFileListBox : public wxFileDropTarget {
public:
    DnDFileListBox(MyListBox* listBox, ProjectEditDialog* dialog);

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

private:
    MyListBox* listBox;
    ProjectEditDialog* dialog;
};
