// The check before every comparison that page images will not be too large:
// the bridge converts the tiny shipped document "test.pdf", and the width
// of its image tells whether the resolution is the recommended one.
#pragma once

#include <wx/string.h>

#include "conversion/Pagimo.h"

// Outcomes of CheckConversionResolution.
enum ResolutionCheckOutcome : int {
    kResolutionFine = 0,   // go on
    kResolutionHigh = 1,   // warn that processing will be slow
    kResolutionError = 2,  // stop with the message
};

inline constexpr int kTestImageMaxWidth = 20;

struct ResolutionCheckInputs {
    // The test document; empty: "test.pdf" found next to the program, in
    // its installed data or in the working folder.
    wxString testPdf;
    // Where the test image goes; empty: AppSettings.baseDir.
    wxString baseDir;
    // The bridge to use; empty: IPagimo::CreateInstance.
    PagimoFactory makeBridge;
    // Receives the test image's width (0 when there was none). May be null.
    int* testImageWidth = nullptr;
};

// Converts the test document to an image in the projects folder named
// "test" + a name of this check's own + pageImageExt (several programs may
// check at once), looks at the image's width and removes it again:
// kResolutionFine (message untouched), kResolutionHigh or kResolutionError
// with `message` set. Shows nothing itself.
int CheckConversionResolution(wxString& message);
int CheckConversionResolution(wxString& message, const ResolutionCheckInputs& inputs);
