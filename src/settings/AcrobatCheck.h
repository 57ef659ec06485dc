// What start-up does about the state of the PDF renderer.
#pragma once

#include <wx/string.h>

#include "settings/Services.h"

struct PresenceOutcome {
    wxString message;         // empty: nothing to show
    bool disableNew = false;  // "New..." stays disabled for the whole run
    bool endProgram = false;  // the main window is destroyed at once
};

PresenceOutcome EvaluateRendererPresence(RendererStatus status);
