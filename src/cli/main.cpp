/*
 * Starts the toolkit, installs the interrupt handler before any work begins, and returns RunCli's
 * result as the exit status.
 */
#include <string>
#include <vector>

#include <wx/init.h>

#include "cli/Cli.h"
#include "cli/TerminalProgress.h"

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::fputs("sidora-cli: cannot start the toolkit\n", stderr);
        return kExitError;
    }
    InstallInterruptHandler();
    return RunCli(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
