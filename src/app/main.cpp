/*
 * Starts the graphical program: a request for help or the version is answered on standard output
 * with status 0, and any other command line goes to wxEntry, which creates MyApp, calls its OnInit
 * and runs the event loop.
 */
#include <cstdio>
#include <cstring>

#include "app/MyApp.h"

// Defines how wxEntry creates the MyApp object, but no main, because the one below must look at
// the arguments first.
wxIMPLEMENT_APP_NO_MAIN(MyApp);

namespace {

const char kHelp[] =
    "Usage: sidora [--help] [--version] [PDF...]\n"
    "Finds the visual differences between two sets of PDF documents, page by page.\n"
    "\n"
    "Opens the main window: the list of comparison projects, where \"New...\" makes a\n"
    "project from two ordered lists of PDFs, a threshold and the \"Reduce errors\"\n"
    "option, and \"View\" opens the viewer of a project. PDFs named on the command\n"
    "line open \"New...\" with the first half of them in the first list and the rest\n"
    "in the second (two PDFs: one in each). Projects are kept in\n"
    "~/SidoraProjects unless another folder is chosen in File > Preferences;\n"
    "settings are kept in ~/.config/Brennick Sidora.conf.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Environment:\n"
    "  SIDORA_LOG_TO_STDERR=1  write start-up errors to standard error instead of\n"
    "                          showing them in message boxes\n"
    "\n"
    "The same projects are made and read from scripts by sidora-cli(1).\n";

}  // namespace

int main(int argc, char** argv)
{
    // Answered before the toolkit starts, so that they work without a
    // display (the manual page is made from them).
    for (int i = 1; i < argc; ++i) {
        // Every argument is looked at, so the option also works after a PDF path. The first match
        // wins: "--version --help" prints only the version.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("sidora %s\n", SIDORA_VERSION);
            return 0;
        }
    }
    return wxEntry(argc, argv);
}
