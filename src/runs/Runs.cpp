#include "runs/Runs.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "conversion/ConversionRun.h"
#include "conversion/ResolutionCheck.h"
#include "engine/RecompareRun.h"
#include "projects/MasksFile.h"
#include "projects/FileLists.h"
#include "projects/ProjectList.h"
#include "projects/RemoveFolder.h"
#include "runs/PageAlignmentStep.h"
#include "settings/AppState.h"

namespace {

// Shows the run's messages through the front end and remembers that one
// was shown: a run that ends early after a message failed, one that ends
// early without one was cancelled.
class MessageChannel {
public:
    explicit MessageChannel(const RunServices& given) : services(given) {}

    std::function<void(const wxString&)> Sink()
    {
        return [this](const wxString& message) {
            if (first.empty())
                first = message;
            if (services.showError)
                services.showError(message);
            else
                wxLogError("%s", message);
        };
    }
    // The same for messages meant for the error log ("Cant create thread!").
    std::function<void(const wxString&)> LogSink(std::function<void(const wxString&)> log)
    {
        return [this, log](const wxString& message) {
            if (first.empty())
                first = message;
            if (log)
                log(message);
            else
                wxLogError("%s", message);
        };
    }
    template <class Outcome>
    Outcome& End(Outcome& outcome) const
    {
        outcome.kind = first.empty() ? RunOutcome::Kind::Cancelled : RunOutcome::Kind::Failed;
        outcome.message = first;
        return outcome;
    }

private:
    const RunServices& services;
    wxString first;
};

}  // namespace

int CheckBeforeNewProject(wxString& message)
{
    const wxString errorsFile = JoinPath(AppSettings.baseDir, "errors.txt");
    if (wxFileExists(errorsFile))
        wxRemoveFile(errorsFile);
    return CheckConversionResolution(message);
}

void DiscardProject(const wxString& baseDir, const wxString& folder)
{
    (void)RewriteProjectList(baseDir, ProjectMap, folder);
    if (wxFileName(folder).GetExt().IsSameAs("cmp", false) &&
        IsFolderDirectlyInside(baseDir, folder))
        (void)RemDirRF(folder);
}

NewProjectOutcome NewProjectRun(const NewProjectRequest& request, ProgressReporter& progress,
                                const RunServices& services)
{
    MessageChannel messages(services);
    NewProjectOutcome outcome;
    runCancelled = false;

    wxString name = request.name;
    const CreatedProject project = CreateProject(name, request.askName);
    outcome.name = project.name;
    outcome.folder = project.folder;
    auto discard = [&]() -> NewProjectOutcome& {
        runCancelled = true;
        DiscardProject(AppSettings.baseDir, project.folder);
        return messages.End(outcome);
    };
    if (!project.registered && request.requireListing) {
        messages.Sink()("cannot register the project in " + ProjectListPath(AppSettings.baseDir));
        return discard();
    }

    ConversionJob conversion;
    conversion.firstFiles = request.firstFiles;
    conversion.secondFiles = request.secondFiles;
    conversion.projectDir = project.folder;
    conversion.pageImageExt = request.pageImageExt;
    conversion.makeBridge = services.makeBridge;
    conversion.renderingThreads = services.renderingThreads;
    conversion.freeDiskSpace = services.comparison.freeDiskSpace;
    conversion.showError = messages.Sink();
    conversion.reuseSamePages = request.reusePages;
    ConversionTotals converted;
    if (ConvertProject(conversion, progress, &converted))
        return discard();
    outcome.reusedPages = converted.reusedPages;

    ComparisonJob comparison;
    ListPageImages(project.folder, request.pageImageExt, comparison.firstPageImages,
                   comparison.secondPageImages);
    comparison.projectDir = project.folder;
    if (request.alignPages &&
        AlignProjectPages(comparison, request.pageImageExt, progress, messages.Sink()))
        return discard();
    outcome.firstPageImages = comparison.firstPageImages;
    outcome.secondPageImages = comparison.secondPageImages;
    comparison.threshold = request.threshold;
    comparison.reduceErrors = request.reduceErrors;
    comparison.masks = request.masks;
    if (!WriteProjectMasks(project.folder, request.masks)) {
        messages.Sink()(CannotSaveMessage(JoinPath(project.folder, kMasksFileName)));
        return discard();
    }
    ComparisonServices compareServices = services.comparison;
    compareServices.showError = messages.Sink();
    compareServices.logError = messages.LogSink(services.comparison.logError);
    if (ComparePages(comparison, progress, compareServices))
        return discard();
    return outcome;
}

RunOutcome RecompareRun(const RecompareJob& job, ProgressReporter& progress,
                        const RunServices& services)
{
    MessageChannel messages(services);
    ComparisonServices compareServices = services.comparison;
    compareServices.showError = messages.Sink();
    compareServices.logError = messages.LogSink(services.comparison.logError);
    RunOutcome outcome;
    if (RecompareProject(job, progress, compareServices))
        return outcome;
    return messages.End(outcome);
}
