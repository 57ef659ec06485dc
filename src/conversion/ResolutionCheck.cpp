#include "conversion/ResolutionCheck.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>

#include "projects/ProjectFiles.h"
#include "settings/AppState.h"
#include "settings/DataFiles.h"
#include "settings/ImageCodecs.h"

int CheckConversionResolution(wxString& message)
{
    return CheckConversionResolution(message, ResolutionCheckInputs{});
}

int CheckConversionResolution(wxString& message, const ResolutionCheckInputs& inputs)
{
    wxString testPdf = inputs.testPdf;
    if (testPdf.empty())
        testPdf = FindDataFile("test.pdf");
    const wxString baseDir = inputs.baseDir.empty() ? AppSettings.baseDir : inputs.baseDir;
    const wxString testImage = JoinPath(baseDir, "test" + pageImageExt);

    // An image left by an earlier check must never pass for a new result.
    if (wxFileExists(testImage))
        wxRemoveFile(testImage);
    if (testPdf.empty() || !wxFileExists(testPdf)) {
        message = "Please, reinstall Sidora!";
        return kResolutionError;
    }

    PagimoPtr bridge(inputs.makeBridge ? inputs.makeBridge() : IPagimo::CreateInstance());
    (void)bridge->ConvertToTiff(testPdf, testImage);

    RegisterImageCodecs();
    int outcome = kResolutionFine;
    {
        wxLogNull quiet;  // a failed load shows nothing
        wxImage image;
        if (!wxFileExists(testImage) || !image.LoadFile(testImage, wxBITMAP_TYPE_ANY)) {
            message = "Please, adjust pdf to tiff settings in the Acrobat preferences according "
                      "to the manual.";
            outcome = kResolutionError;
        } else if (image.GetWidth() > kTestImageMaxWidth) {
            message = "Acrobat pdf to tiff settings are set to high resolution. Processing will "
                      "be slow!\nContinue?";
            outcome = kResolutionHigh;
        }
    }
    return outcome;
}
