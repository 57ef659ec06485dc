/*
 * Carries a comparison project from request to finished folder, and recompares an existing one. A
 * new project is created first, then goes either through one pass that renders and compares
 * together or through separate conversion, optional alignment and comparison. Masks are checked
 * and saved before the comparison starts, and the settings record is written after it. Steps
 * report errors through a message channel, which later decides whether an early end counts as
 * failed or cancelled. For a new project, every early end also removes what was created, so a
 * message has to be sent before the discard.
 */
#include "runs/Runs.h"

#include <algorithm>
#include <optional>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "conversion/ConversionRun.h"
#include "conversion/ResolutionCheck.h"
#include "engine/RecompareRun.h"
#include "engine/ChangedRegions.h"
#include "projects/MasksFile.h"
#include "projects/Project.h"
#include "settings/Services.h"
#include "projects/FileLists.h"
#include "projects/ProjectList.h"
#include "projects/RemoveFolder.h"
#include "runs/ChangeWordsStep.h"
#include "runs/PageAlignmentStep.h"
#include "runs/RenderAndCompare.h"
#include "settings/RendererSettings.h"
#include "settings/AppState.h"

namespace {

// Shows the run's messages through the front end and remembers that one
// was shown: a run that ends early after a message failed, one that ends
// early without one was cancelled.
class MessageChannel {
public:
    explicit MessageChannel(const RunServices& given) : services(given) {}

    // The returned function holds a pointer to this channel, so the channel must outlive every job
    // and service struct that stores it. In both run functions it is the first local declared and
    // so is destroyed last.
    std::function<void(const wxString&)> Sink()
    {
        return [this](const wxString& message) {
            // Only the first message is kept for the outcome, since later ones are often
            // consequences of it. All of them are still shown.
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
        // `log` is captured by value because it is a parameter and would be gone by the time the
        // function is called.
        return [this, log](const wxString& message) {
            if (first.empty())
                first = message;
            if (log)
                log(message);
            else
                wxLogError("%s", message);
        };
    }
    // A template, so that a NewProjectOutcome comes back as its own type with name, folder and
    // page lists intact instead of being cut down to a RunOutcome.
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
    const int outcome = CheckConversionResolution(message);
    if (outcome == kResolutionError) {
        // The test page cannot be written on a full disk either: then the
        // disk is what the user must hear about.
        const long long freeBytes =
            AppServices().freeDiskSpace ? AppServices().freeDiskSpace(AppSettings.baseDir) : -1;
        // Without a disk space service the value is -1, which means unknown and adds nothing to
        // the message. The returned outcome stays the same either way.
        if (freeBytes >= 0 && freeBytes < kMinimumFreeBytes)
            message += wxString::Format("\nThe disk of the projects folder %s is almost full "
                                        "(%lld bytes free).",
                                        AppSettings.baseDir, freeBytes);
    }
    return outcome;
}

// The folder is deleted with its contents, so both tests must pass first. With `baseDir` "/p",
// "/p/a.cmp" is removed, while "/p/a" and "/p/sub/a.cmp" stay on disk. The extension is compared
// without regard to case.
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
    // Clears what an earlier run may have left, since a discard sets this flag to true.
    runCancelled = false;

    wxString name = request.name;
    const CreatedProject project = CreateProject(name, request.askName);
    outcome.name = project.name;
    outcome.folder = project.folder;
    // Shared exit for every early end after creation. It captures by reference, so the outcome
    // already holds the settled name and folder, and its kind depends on the messages sent so far.
    auto discard = [&]() -> NewProjectOutcome& {
        runCancelled = true;
        DiscardProject(AppSettings.baseDir, project.folder);
        return messages.End(outcome);
    };
    // Without `requireListing` an unregistered project is accepted and the run simply continues.
    if (!project.registered && request.requireListing) {
        wxString why = project.problem;
        const long long freeBytes = services.comparison.freeDiskSpace
                                        ? services.comparison.freeDiskSpace(AppSettings.baseDir)
                                    : AppServices().freeDiskSpace
                                        ? AppServices().freeDiskSpace(AppSettings.baseDir)
                                        : -1;
        // A nearly full disk replaces the reported reason, as it is the likelier cause and the one
        // the user can act on.
        if (freeBytes >= 0 && freeBytes < kMinimumFreeBytes)
            why = kDiskFullMessage + wxString::Format(" (%lld bytes free on the disk of %s)",
                                                      freeBytes, AppSettings.baseDir);
        messages.Sink()("cannot register the project in " + ProjectListPath(AppSettings.baseDir) +
                        (why.empty() ? wxString() : ": " + why));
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
    ComparisonJob comparison;
    comparison.projectDir = project.folder;
    // Pairs by position, TIFF page images and the renderer of the program
    // itself: each pair is rendered and compared in one pass. Otherwise
    // (and for documents the pass does not take) the steps run one after
    // the other.
    std::optional<PairPlan> plan;
    // The plan reads `conversion`, so the job must be filled in before this call. An empty result
    // is no error here, it only selects the other branch.
    if (!request.alignPages && request.pageImageExt == ".tif" && !services.makeBridge)
        plan = PlanRenderAndCompare(conversion, CurrentRendererSettings().resolution);
    if (plan) {
        // These images do not exist yet: the lists name the files the pass will write, which lets
        // the mask check below run before any rendering.
        comparison.firstPageImages = plan->firstPageImages;
        comparison.secondPageImages = plan->secondPageImages;
    } else {
        ConversionTotals converted;
        // True means the step stopped early, by Cancel or by an error. AlignProjectPages,
        // RenderAndComparePages and ComparePages are read the same way.
        if (ConvertProject(conversion, progress, &converted))
            return discard();
        outcome.reusedPages = converted.reusedPages;
        ListPageImages(project.folder, request.pageImageExt, comparison.firstPageImages,
                       comparison.secondPageImages);
        if (request.alignPages &&
            AlignProjectPages(comparison, request.pageImageExt, progress, messages.Sink()))
            return discard();
    }
    // Taken after both branches and any alignment, so the outcome reports the lists that the
    // comparison is given.
    outcome.firstPageImages = comparison.firstPageImages;
    outcome.secondPageImages = comparison.secondPageImages;
    comparison.threshold = request.threshold;
    comparison.reduceErrors = request.reduceErrors;
    comparison.masks = request.masks;
    // The number of pairs is the length of the shorter list: with 5 and 3 pages, a mask for page 4
    // lies beyond the project.
    if (const wxString beyond = MasksBeyondPages(
            request.masks, request.maskLines, request.masksSource,
            int(std::min(comparison.firstPageImages.size(), comparison.secondPageImages.size())));
        !beyond.empty()) {
        messages.Sink()(beyond);
        return discard();
    }
    if (!WriteProjectMasks(project.folder, request.masks)) {
        messages.Sink()(CannotSaveMessage(JoinPath(project.folder, kMasksFileName)));
        return discard();
    }
    // A copy, so the two callbacks can be replaced without changing the caller's services.
    ComparisonServices compareServices = services.comparison;
    compareServices.showError = messages.Sink();
    compareServices.logError = messages.LogSink(services.comparison.logError);
    if (plan) {
        ConversionTotals converted;
        if (RenderAndComparePages(*plan, conversion, comparison, progress, compareServices,
                                  &converted))
            return discard();
        outcome.reusedPages = converted.reusedPages;
    } else if (ComparePages(comparison, progress, compareServices)) {
        return discard();
    }
    // The record of how the project was compared ("comparison.txt"); the
    // resolution is the one the first page image records.
    const Project owner = Project::OpenByLine(AppSettings.baseDir, project.folder);
    ComparisonSettings settings;
    settings.threshold = request.threshold;
    settings.reduceErrors = request.reduceErrors ? 1 : 0;
    settings.alignPages = request.alignPages ? 1 : 0;
    settings.reusedPages = outcome.reusedPages;
    // A negative request is recorded as 0, so -5 has the same effect as counting every region.
    settings.minRegionPixels = std::max(0, request.minRegionPixels);
    settings.inputs = request.inputs;
    std::vector<PagePair> pairs;
    wxString unread;
    // When the pairs cannot be read or there are none, the resolution keeps its default and the
    // run goes on. The text in `unread` is not shown.
    if (owner.ReadPairs(pairs, unread) && !pairs.empty())
        settings.resolution = PngFileResolution(pairs.front().firstPath);
    // (A projects folder given as a relative path makes no writable
    // project; such a project goes without the record.)
    if (const int err = owner.Writable() ? owner.WriteSettings(settings) : 0; err != 0) {
        messages.Sink()(
            CannotSaveMessage(JoinPath(project.folder, kComparisonSettingsFileName), err));
        return discard();
    }
    // Runs last, when the project is already complete. Its result is not looked at, so the outcome
    // stays Done.
    RecordChangeWords(project.folder, progress);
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
    // Here true means success, the reverse of the steps in NewProjectRun. On an early end nothing
    // is discarded, because the project existed before this run.
    if (RecompareProject(job, progress, compareServices)) {
        RecordChangeWords(job.projectDir, progress);
        return outcome;
    }
    return messages.End(outcome);
}
