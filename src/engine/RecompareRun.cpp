#include "engine/RecompareRun.h"
#include "engine/PageImageFiles.h"

#include <set>
#include <vector>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "engine/CompareImagesThread.h"
#include "engine/PageCompare.h"
#include "engine/RunSupport.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "settings/Progress.h"

namespace {

wxImage LoadPng(const wxString& path)
{
    wxImage image;
    if (!image.LoadFile(path, wxBITMAP_TYPE_PNG, 0))
        return wxImage();
    return image;
}

// Moves every "*.png" directly inside `folder` into `target`, replacing
// files of the same name.
void MovePngs(const wxString& folder, const wxString& target)
{
    wxDir dir(folder);
    if (!dir.IsOpened())
        return;
    std::vector<wxString> names;
    wxString name;
    for (bool more = dir.GetFirst(&name, "*.png", wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        names.push_back(name);
    for (const wxString& file : names) {
        const wxString from = JoinPath(folder, file);
        const wxString to = JoinPath(target, file);
        if (!wxRenameFile(from, to, true) && wxCopyFile(from, to, true))
            wxRemoveFile(from);
    }
}

} // namespace

bool RecompareProject(const RecompareJob& job, ProgressReporter& progress,
                      const ComparisonServices& given)
{
    const ComparisonServices services = WithDefaults(given);
    const wxString tmpDir = JoinPath(job.projectDir, kRecompareFolder);
    if (!wxDirExists(tmpDir))
        wxMkdir(tmpDir);

    TextFile project;
    const TextFile::Status read = project.Load(JoinPath(job.projectDir, kProjectFileName));
    if (read != TextFile::Status::Ok) {
        // Replacing a list that could not be read would lose the project.
        // (The text layer has already reported an unreadable file.)
        if (read == TextFile::Status::Missing)
            services.showError("Cannot read \"" + project.Path() + "\"!");
        return false;
    }
    const std::vector<wxString> oldLines = project.Lines();
    const size_t pages = oldLines.size() / 3;  // an incomplete last group is dropped

    // A list left by an interrupted recompare is not carried over.
    TextFile newList;
    (void)newList.LoadOrCreate(JoinPath(job.projectDir, kProjectTmpFileName));
    newList.Clear();

    bool cancelled = false;
    {
        RunProgressScope open(progress, kRecomparingTitle, int(pages));
        for (size_t i = 0; i < pages; ++i) {
            if (!progress.Update(int(i), wxString::Format("Page %zu of %zu", i + 1, pages))) {
                cancelled = true;
                break;
            }
            const wxString& oldDiffPath = oldLines[3 * i];
            const wxString& firstPath = oldLines[3 * i + 1];
            const wxString& secondPath = oldLines[3 * i + 2];
            wxImage first = LoadPng(firstPath);
            wxImage second = LoadPng(secondPath);
            wxImage diff = MakeBlackImage(ImageWidth(first), ImageHeight(first));

            CompareImagesThread worker(&diff, &first, &second, job.threshold, job.reduceErrors,
                                       services.allocateMarks);
            const bool started = services.runWorker(worker, &progress).started;
            if (!started)
                services.logError(kThreadFailedMessage);
            else if (!worker.GetErrorText().empty())
                services.showError(worker.GetErrorText());
            if (!started || !worker.GetErrorText().empty()) {
                // The page keeps its earlier result.
                newList.AddLine(oldDiffPath);
                newList.AddLine(firstPath);
                newList.AddLine(secondPath);
                continue;
            }

            const long long pixels = (long long)ImageWidth(diff) * ImageHeight(diff);
            const wxString name =
                DiffImageName(DiffPercent(worker.GetDiffCount(), pixels), firstPath, secondPath);
            const wxString tmpPath = JoinPath(tmpDir, name);
            if (!SavePng(diff, tmpPath)) {
                // Listing a missing image would make the project unopenable:
                // stop, leaving the project as it was.
                services.showError(CannotSaveMessage(tmpPath));
                cancelled = true;
                break;
            }
            newList.AddLine(JoinPath(job.projectDir, name));
            newList.AddLine(firstPath);
            newList.AddLine(secondPath);
        }
        if (cancelled)
            return false;

        // Completion, in an order that leaves a project that opens at any
        // moment: the new images go in beside the old ones, then the new
        // list replaces the old, then the old images nobody lists go.
        wxLogNull quiet;
        MovePngs(tmpDir, job.projectDir);
        if (!newList.Write()) {
            services.showError(CannotSaveMessage(newList.Path()));
            return false;
        }
        if (!wxRenameFile(newList.Path(), JoinPath(job.projectDir, kProjectFileName), true)) {
            services.showError(CannotSaveMessage(JoinPath(job.projectDir, kProjectFileName)));
            return false;
        }
        std::set<wxString> listed;
        for (size_t k = 0; k + 2 < newList.LineCount(); k += 3)
            listed.insert(newList.Line(k));
        for (size_t i = 0; i < pages; ++i)
            if (!listed.count(oldLines[3 * i]))
                wxRemoveFile(oldLines[3 * i]);
    }
    return true;
}
