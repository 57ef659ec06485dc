/*
 * Converts a sample PDF into a page image, loads that image and judges the conversion resolution
 * by its width. Sample, folder and bridge come from the inputs, each with a default when not
 * given. The caller's message is written only for an error or a high resolution and stays as it
 * was when all is fine.
 */
#include "conversion/ResolutionCheck.h"

#include <atomic>

#include <unistd.h>

#include <wx/filefn.h>
#include <wx/time.h>
#include <wx/log.h>

#include "engine/PageImageFiles.h"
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
    // A name of this check's own: several programs may check at once in one
    // projects folder, and none may remove or read another's image. A
    // name that was never used also means no earlier image can pass for a
    // new result.
    static std::atomic<unsigned> checks{0};
    // fetch_add returns the count before adding, so the first two checks of process 4711 get
    // test-4711-0-... and test-4711-1-..., distinct even within one millisecond.
    const wxString testImage = JoinPath(
        baseDir,
        wxString::Format("test-%ld-%u-%lld", static_cast<long>(::getpid()), checks.fetch_add(1),
                         static_cast<long long>(wxGetUTCTimeMillis().GetValue())) +
            pageImageExt);
    if (testPdf.empty() || !wxFileExists(testPdf)) {
        message = "Please, reinstall Sidora!";
        return kResolutionError;
    }

    // The result can be dropped: a failed conversion shows below as an image that does not load.
    PagimoPtr bridge(inputs.makeBridge ? inputs.makeBridge() : IPagimo::CreateInstance());
    (void)bridge->ConvertToTiff(testPdf, testImage);
    // Holds the path by reference, so testImage has to be declared before it and outlive it.
    struct Remove {
        const wxString& path;
        ~Remove()
        {
            wxLogNull quiet;
            if (wxFileExists(path))
                wxRemoveFile(path);
        }
    } removeAfterwards{testImage};

    RegisterImageCodecs();
    int outcome = kResolutionFine;
    {
        const RgbImage image = LoadImageFile(testImage);
        const bool loaded = image.IsOk();
        // A width of 0 reports an image that did not load; the early return above leaves the
        // caller's value untouched.
        if (inputs.testImageWidth)
            *inputs.testImageWidth = loaded ? image.GetWidth() : 0;
        if (!loaded) {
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
