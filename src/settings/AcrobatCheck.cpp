/*
 * Maps the renderer's status to what start-up should do, with no side effects: a missing renderer
 * only disables new projects, while one too old ends the program.
 */
#include "settings/AcrobatCheck.h"

PresenceOutcome EvaluateRendererPresence(RendererStatus status)
{
    PresenceOutcome outcome;
    switch (status) {
    case RendererStatus::Missing:
        outcome.message = "This product requires Adobe Acrobat Standard or Professional!";
        outcome.disableNew = true;
        break;
    case RendererStatus::TooOld:
        outcome.message = "Sidora requires Acrobat 7 or newer!";
        outcome.endProgram = true;
        break;
    // Keeps the defaults: no message, both flags false.
    case RendererStatus::Usable: break;
    }
    return outcome;
}
