#include "engine/ComparisonRun.h"
#include "engine/RunSupport.h"

#include <png.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/RemoveFolder.h"
#include "projects/TextFile.h"
#include "settings/AppState.h"
#include "settings/Progress.h"
#include "settings/Services.h"

namespace {

wxImage LoadTiff(const wxString& path)
{
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_TIFF, 0))
        return wxImage();
    return image;
}

// Appends lines to a project text file (created when missing). False when
// the file could not be read or written.
bool AppendLines(const wxString& path, std::initializer_list<wxString> lines)
{
    TextFile file;
    if (file.LoadOrCreate(path) != TextFile::Status::Ok)
        return false;
    for (const wxString& line : lines)
        file.AddLine(line);
    return file.Write();
}

// Removes a project whose page lists cannot be compared: its folder (only a
// ".cmp" folder) and its line in the project list.
void DropProject(const ComparisonJob& job)
{
    if (wxDirExists(job.projectDir) && wxFileName(job.projectDir).GetExt() == "cmp")
        (void)RemDirRF(job.projectDir);
    const wxString baseDir = job.baseDir.empty() ? AppSettings.baseDir : job.baseDir;
    (void)RewriteProjectList(baseDir, job.projects ? *job.projects : ProjectMap, job.projectDir);
}

} // namespace

ComparisonServices WithDefaults(const ComparisonServices& given)
{
    ComparisonServices s = given;
    if (!s.freeDiskSpace)
        s.freeDiskSpace = [](const wxString& folder) { return AppServices().freeDiskSpace(folder); };
    if (!s.logError)
        s.logError = [](const wxString& message) { wxLogError("%s", message); };
    if (!s.showError)
        s.showError = s.logError;
    if (!s.runWorker)
        s.runWorker = RunWorker;
    return s;
}

RunProgressScope::RunProgressScope(ProgressReporter& reporter, const wxString& title, int range)
    : progress(reporter)
{
    progress.Begin(title, range);
    currentProgress = &progress;
}

RunProgressScope::~RunProgressScope()
{
    progress.End();
    currentProgress = nullptr;
}

wxString CannotSaveMessage(const wxString& path)
{
    return "Cannot save \"" + path + "\"! Cancelling.";
}

bool SavePng(wxImage& image, const wxString& path)
{
    if (!image.IsOk())
        return false;
    image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 1);
    image.SetOption(wxIMAGE_OPTION_PNG_FILTER, PNG_FILTER_NONE);
    // The caller reports a failure in its own words.
    wxLogNull quiet;
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

bool ComparePages(const ComparisonJob& job, ProgressReporter& progress,
                  const ComparisonServices& given)
{
    const ComparisonServices services = WithDefaults(given);
    const wxString projectFile = JoinPath(job.projectDir, kProjectFileName);
    const wxString warningsFile = JoinPath(job.projectDir, kWarningsFileName);
    {
        TextFile project;
        (void)project.LoadOrCreate(projectFile);
    }

    const size_t n = job.firstPageImages.size();
    if (n != job.secondPageImages.size() || n == 0) {
        services.showError(kConversionFailedMessage);
        runCancelled = true;
        DropProject(job);
        return runCancelled;
    }

    RunProgressScope open(progress, kComparingTitle, int(n));
    for (size_t i = 0; i < n && !runCancelled; ++i) {
        if (!progress.Update(int(i), wxString::Format("File %zu of %zu", i + 1, n)))
            runCancelled = true;
        const long long freeBytes = services.freeDiskSpace(job.projectDir);
        if (freeBytes >= 0 && freeBytes < kMinimumFreeBytes) {
            services.showError(kDiskFullMessage);
            runCancelled = true;
        }
        if (runCancelled)
            break;

        const wxString& firstPath = job.firstPageImages[i];
        const wxString& secondPath = job.secondPageImages[i];
        wxImage first = LoadTiff(firstPath);
        wxImage second = LoadTiff(secondPath);
        wxImage diff = MakeBlackImage(ImageWidth(first), ImageHeight(first));

        CompareImagesThread worker(&diff, &first, &second, job.threshold, job.reduceErrors,
                                   services.allocateMarks);
        if (!services.runWorker(worker, &progress).started) {
            // Without a worker there is no result: the page would be listed
            // with a black difference image.
            services.logError(kThreadFailedMessage);
            runCancelled = true;
            break;
        }
        const wxString errorText = worker.GetErrorText();
        const wxString warningText = worker.GetWarningText();
        const long long pixels = (long long)ImageWidth(diff) * ImageHeight(diff);
        const double percent = DiffPercent(worker.GetDiffCount(), pixels);
        const wxString diffPath =
            JoinPath(job.projectDir, DiffImageName(percent, firstPath, secondPath));

        if (!warningText.empty())
            (void)AppendLines(warningsFile, {diffPath, warningText});
        if (!errorText.empty()) {
            runCancelled = true;
            services.showError(errorText);
            break;
        }

        // A page is listed only when all its files are in place; a project
        // listing a missing file could not be opened at all.
        const wxString firstPng = ChangeExtension(firstPath, "png");
        const wxString secondPng = ChangeExtension(secondPath, "png");
        for (const auto& [image, path] : {std::pair<wxImage*, wxString>{&diff, diffPath},
                                          {&first, firstPng}, {&second, secondPng}}) {
            if (!SavePng(*image, path)) {
                services.showError(CannotSaveMessage(path));
                runCancelled = true;
                break;
            }
        }
        if (runCancelled)
            break;
        if (!AppendLines(projectFile, {diffPath, firstPng, secondPng})) {
            services.showError(CannotSaveMessage(projectFile));
            runCancelled = true;
            break;
        }
    }
    return runCancelled;
}
