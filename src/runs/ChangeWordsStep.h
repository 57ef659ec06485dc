// The step that records the words of each change: after a project is
// compared (new or recompared), the text of every page image with changed
// regions is read from its PDF and kept in the project ("words.txt"), so
// that the words of every region are known later without the PDFs.
#pragma once

#include <wx/string.h>

class ProgressReporter;

inline constexpr const char* kReadingTextTitle = "Reading text...";

// Records the words of the changed pages of the project in `projectFolder`
// (opened through its owner; nothing happens to a project that may not be
// written). Pages whose words the file holds already keep them; the other
// page images with changed regions are read from their PDFs, each PDF
// opened once, when the PDF is still a regular file and its page still has
// the page image's size; a blank side of an aligned project has no words.
// A page whose text cannot be had is left out, and its words read as
// unknown. Entries of images the project no longer lists are dropped.
// `progress` shows "Page n of m" while PDFs are read (opened only when
// there is something to read); Cancel stops the reading and keeps what was
// read. A file that cannot be written is not an error of the run: the
// words then read as unknown.
void RecordChangeWords(const wxString& projectFolder, ProgressReporter& progress);
