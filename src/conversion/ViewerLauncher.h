// Opening a PDF at a page in the user's PDF viewer, with an argument list
// and never through a shell, so that no file name can change what runs.
#pragma once

#include <functional>
#include <vector>

#include <wx/string.h>

// Full path of an executable program: `name` itself when it holds a "/",
// otherwise the first match in PATH. Empty when there is none.
wxString FindProgramInPath(const wxString& name);

using ProgramFinder = std::function<wxString(const wxString& name)>;

// The argument list that opens `pdfPath` at `page` (from 1):
// - `configuredCommand` (the "pdfViewer" setting) when it is set: split into
//   arguments like a shell would split words (quotes and backslashes), but
//   nothing else of a shell applies. In each argument "%f" stands for the
//   file, "%p" for the page number and "%%" for "%". Without "%f" the
//   command gets the page arguments of a viewer it names (see below), or
//   else the file as its last argument;
// - otherwise the first installed of evince, okular, zathura, qpdfview,
//   mupdf, atril and xpdf, with its page argument;
// - otherwise xdg-open with the file and no page.
// The first element is the program's full path. Empty when nothing usable
// is installed. A relative file name is given as "./name" so that one
// starting with "-" is never read as an option.
std::vector<wxString> BuildViewerCommand(const wxString& pdfPath, int page,
                                         const wxString& configuredCommand,
                                         const ProgramFinder& findProgram = FindProgramInPath);

// Starts `argv` (argv[0] a full path) detached from this process: its own
// session, no inherited descriptors besides the standard ones, no zombie
// left behind. Returns false with `error` when it could not be started.
bool LaunchDetached(const std::vector<wxString>& argv, wxString& error);
