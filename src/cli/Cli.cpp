/*
 * Runs one sidora-cli command from its argument list to an exit status. RunCli checks that the
 * arguments are UTF-8, parses them and answers version, help and usage errors before the settings
 * are loaded. SetUp then merges the saved settings with the command's switches into a Context, and
 * one Cmd function does the work with it. Results go to the Context's out stream and messages to
 * err, so that JSON or project names can be read by a script. Process-wide state (appConfig,
 * AppSettings, ProjectMap, the renderer override, the log target) is shared with the code called
 * here; SetUp must run before a command, and RunCli undoes appConfig, the override and the log
 * target afterwards.
 */
#include "cli/Cli.h"

#include <filesystem>
#include <future>
#include <memory>
#include <optional>

#include <wx/confbase.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "cli/Batch.h"
#include "cli/CommandLine.h"
#include "cli/TerminalProgress.h"
#include "report/JsonWriter.h"
#include "conversion/ConversionRun.h"
#include "conversion/Pagimo.h"
#include "conversion/ResolutionCheck.h"
#include "conversion/SamePages.h"
#include "engine/ChangedRegions.h"
#include "engine/ComparisonRun.h"
#include "engine/PageCompare.h"
#include "engine/PageImageFiles.h"
#include "engine/RecompareRun.h"
#include "projects/MasksFile.h"
#include "projects/Project.h"
#include "runs/Runs.h"
#include "projects/FileLists.h"
#include "projects/ProjectFiles.h"
#include "projects/ProjectList.h"
#include "projects/RemoveFolder.h"
#include "settings/AlignPagesSetting.h"
#include "settings/MinRegionSetting.h"
#include "settings/ReusePagesSetting.h"
#include "settings/AppSettings.h"
#include "settings/AppState.h"
#include "settings/ImageCodecs.h"
#include "settings/RendererSettings.h"
#include "widgets/NaturalCompare.h"
#include "report/ProjectReport.h"
#include "viewer/PageList.h"

namespace {

// State of one command, handed by reference to the functions below. The values from threshold on
// are placeholders until SetUp has replaced them with the saved settings or the command's own; no
// command runs when SetUp fails.
struct Context {
    FILE* out = stdout;
    FILE* err = stderr;
    ParsedCommand cmd;
    // Owns the configuration object. The global appConfig is a plain pointer to it, so RunCli has
    // to clear that pointer before the Context is destroyed.
    std::unique_ptr<wxConfigBase> config;
    int threshold = 45;
    bool reduceErrors = true;
    bool alignPages = false;
    bool reusePages = true;
    // The minimum region size in pixels at 72 dpi: --min-region-pixels, or
    // the Preferences' value; `minRegionNamed` when the command names it.
    int minRegionPixels = 0;
    // Tells an explicit --min-region-pixels 0 from an absent option, which the number alone
    // cannot. Recompare and batch pass the minimum on just when this is set.
    bool minRegionNamed = false;
};

// A message of several lines as one line of standard error.
wxString OneLine(wxString text)
{
    // The pair goes first: "a\r\nb" becomes "a: b", while replacing the single characters first
    // would give "a: : b".
    text.Replace("\r\n", ": ");
    text.Replace("\n", ": ");
    text.Replace("\r", ": ");
    return text;
}

// Whether `bytes` is valid UTF-8. Every text of the command line is taken as
// UTF-8; anything else would turn into an empty string, which names the
// working folder.
bool IsValidUtf8(const std::string& bytes)
{
    // FromUTF8 gives an empty string for invalid bytes, so an empty result from non-empty input
    // means they were bad. Empty input has to be accepted separately, as it converts to an empty
    // string too.
    return bytes.empty() || !wxString::FromUTF8(bytes.data(), bytes.size()).empty();
}

// Returns the error status so that a caller can print and leave in one statement, "return
// Fail(...)". The message should already be a single line; texts that may hold several go through
// OneLine first.
int Fail(const Context& ctx, const wxString& message)
{
    std::fprintf(ctx.err, "sidora-cli: %s\n", message.utf8_string().c_str());
    return kExitError;
}

// Resolves against the working folder of this process, so the result no longer depends on it. An
// empty path would give the working folder itself, which is why SetUp refuses an empty --projects
// beforehand.
wxString Absolute(const wxString& path)
{
    wxFileName name(path);
    name.MakeAbsolute();
    return name.GetFullPath();
}

// Settings as the windows use them; --projects, --threshold and the
// reduce-errors switches override them for this run only. Nothing is
// written back to the configuration.
std::optional<wxString> SetUp(Context& ctx)
{
    pageImageExt = ".tif";
    RegisterImageCodecs();
    ctx.config = CreateAppConfig();
    // ReadAlignPages, ReadReusePages, ReadMinRegionPixels and ReadRendererSettings below are given
    // this pointer, so it must be set before them.
    appConfig = ctx.config.get();
    LoadSettings(*ctx.config, AppSettings);
    if (const auto dir = ctx.cmd.Value("projects")) {
        if (dir->empty())
            return wxString("--projects needs a folder");
        // Changes AppSettings in memory, which is where every command below finds the projects
        // folder. It is made absolute because CmdBatch hands it to other processes.
        AppSettings.baseDir = Absolute(wxString::FromUTF8(*dir));
    }
    ctx.threshold = AppSettings.threshold;
    ctx.reduceErrors = AppSettings.reduceErrors;
    if (const auto text = ctx.cmd.Value("threshold")) {
        const auto value = ParseInt(*text);
        // Both ends are allowed: 0 and 100 pass, -1 and 101 do not, and text that is no whole
        // number leaves the optional empty and fails as well.
        if (!value || *value < 0 || *value > 100)
            return "--threshold takes a whole number from 0 to 100, not '" +
                   wxString::FromUTF8(*text) + "'";
        ctx.threshold = *value;
    }
    if (ctx.cmd.HasFlag("reduce-errors"))
        ctx.reduceErrors = true;
    if (ctx.cmd.HasFlag("no-reduce-errors"))
        ctx.reduceErrors = false;
    // The switch turns aligning on whatever the Preferences say; without it the saved value counts
    // unless --no-align-pages is given. Saved on with --no-align-pages gives off, saved off with
    // --align-pages gives on. The next setting follows the same pattern.
    ctx.alignPages = ctx.cmd.HasFlag("align-pages") ||
                     (ReadAlignPages(appConfig) && !ctx.cmd.HasFlag("no-align-pages"));
    ctx.reusePages = ctx.cmd.HasFlag("reuse-pages") ||
                     (ReadReusePages(appConfig) && !ctx.cmd.HasFlag("no-reuse-pages"));
    ctx.minRegionPixels = ReadMinRegionPixels(appConfig);
    if (const auto text = ctx.cmd.Value("min-region-pixels")) {
        // The parser returns a problem text, empty on success, and stores the number through its
        // second argument. Its text is replaced here by one that names the option.
        if (!ParseMinRegionPixelsText(wxString::FromUTF8(*text), ctx.minRegionPixels).empty())
            return "--min-region-pixels takes a whole number of pixels from 0 to 2147483647, "
                   "not '" +
                   wxString::FromUTF8(*text) + "'";
        ctx.minRegionNamed = true;
    }
    // The images command ignores the saved reduce-errors setting: error reduction is off unless
    // the switch asks for it. This must stay after the general handling above, which would
    // otherwise bring the saved value back.
    if (ctx.cmd.name == "images" && !ctx.cmd.HasFlag("reduce-errors"))
        ctx.reduceErrors = false;
    if (const auto text = ctx.cmd.Value("resolution")) {
        const auto value = ParseInt(*text);
        if (!value || *value < kMinResolution || *value > kMaxResolution)
            return wxString::Format("--resolution takes dots per inch from %d to %d, not '",
                                    kMinResolution, kMaxResolution) +
                   wxString::FromUTF8(*text) + "'";
        // Starts from the saved renderer settings so that an override of the resolution leaves the
        // other ones as configured.
        RendererSettings renderer = ReadRendererSettings(appConfig);
        renderer.resolution = *value;
        SetRendererSettingsOverride(&renderer);
    }
    return std::nullopt;
}

// The folder of a registered project, or an empty string.
wxString FindProject(const wxString& name)
{
    // Reads the list from disk again on each call and refills ProjectMap as a side effect.
    // CmdDelete relies on that, both to find a project and to see afterwards that it has gone.
    LoadProjectList(AppSettings.baseDir, ProjectMap);
    // The map's keys carry the project extension while users type names without it, so it is added
    // for the lookup.
    const auto it = ProjectMap.find(name + kProjectExtension);
    return it == ProjectMap.end() ? wxString() : it->second;
}

// Prints the viewer's page list of `folder`. Returns the exit status.
// `resumed` (new --resume found the project made before) joins the JSON.
int PrintProject(Context& ctx, const wxString& name, const wxString& folder, bool json,
                 bool resumed = false)
{
    ProjectReport report;
    wxString problem;
    // A report that cannot be read ends with the error status, so a damaged project is not
    // mistaken for one without differences.
    if (!ReadProjectReport(name, folder, report, problem))
        return Fail(ctx, problem);
    if (json && resumed) {
        // ProjectJson returns finished text, so it is parsed, given the extra key and written
        // again with an indent of 2. A project that was not resumed is printed as it comes,
        // without a "resumed" key.
        Json project = Json::parse(ProjectJson(report));
        project["resumed"] = true;
        std::fputs((JsonText(project, 2) + "\n").c_str(), ctx.out);
    } else if (json) {
        // JSON wins over --changes when both flags are set; CmdShow refuses that pair before it
        // gets here.
        std::fputs(ProjectJson(report).c_str(), ctx.out);
    } else if (ctx.cmd.HasFlag("changes")) {
        std::fputs(ChangesText(report).c_str(), ctx.out);
    } else {
        std::fprintf(ctx.out, "%-8s  %-30s  %-30s  %s\n", "Errors %", "File1", "File2", "Warnings");
        for (const ReportPage& page : report.pages) {
            std::fprintf(ctx.out, "%-8s  %-30s  %-30s  %s\n", page.percent.utf8_string().c_str(),
                         page.firstText.utf8_string().c_str(),
                         page.secondText.utf8_string().c_str(), page.warning.utf8_string().c_str());
        }
    }
    // The status comes from the report and not from how the project was obtained, so a resumed
    // project exits the same way as one just made with the same result.
    return report.Different() ? kExitDifferent : kExitSame;
}

// The documents of one list: files as given, folders expanded; in natural
// order without repeats, as the edit dialog keeps its lists.
std::optional<wxString> GatherDocuments(const std::vector<std::string>& items,
                                        std::vector<wxString>& documents)
{
    // Collected apart from the result so that sorting takes in all items together: files named
    // singly and files found below folders end up in one order, whatever the order of the
    // arguments.
    std::vector<wxString> found;
    for (const std::string& item : items) {
        const wxString path = Absolute(wxString::FromUTF8(item));
        // Tested before the path is looked up on disk, so such a name is refused whether or not it
        // exists.
        if (path.find_first_of("\r\n") != wxString::npos)
            return LineBreakInPathMessage(path);
        if (wxDirExists(path)) {
            const std::vector<wxString> below = FindPdfFiles(path);
            found.insert(found.end(), below.begin(), below.end());
        } else if (const wxString problem = DocumentPathProblem(path); !problem.empty())
            return problem;
        else if (wxFileExists(path))
            found.push_back(path);
        else
            return "no such file or folder: " + path;
    }
    NaturalSort(found);
    for (const wxString& path : found) {
        // The first of several equal paths is kept. Giving a folder and also a file inside it thus
        // lists that file once. Repeats are looked for within one list; the same document may
        // still stand in both the first and the second.
        if (std::find(documents.begin(), documents.end(), path) == documents.end())
            documents.push_back(path);
    }
    return std::nullopt;
}

// Page total of `documents`; an unreadable one ends the command with the
// message the edit dialog shows for it.
std::optional<wxString> CountDocumentPages(IPagimo& bridge, const std::vector<wxString>& documents,
                                           long long& total)
{
    total = 0;
    for (const wxString& path : documents) {
        CountPages(bridge, path);
        CountPagesPause();
        // GatherDocuments puts just the paths named in the arguments through this check, so a file
        // found below a folder first meets it here.
        if (const wxString problem = DocumentPathProblem(path); !problem.empty())
            return problem;
        const int count = CountPages(bridge, path);
        // Zero pages counts as a failure like a negative result, so each document that passes adds
        // at least one page. A total of 0 therefore means an empty list, such as a folder without
        // PDF files.
        if (count < 1)
            return OneLine(ConversionFailedMessage(path, bridge.LastError()));
        total += count;
    }
    return std::nullopt;
}

// The runs' messages as lines on standard error.
RunServices LineServices(const Context& ctx)
{
    // The callbacks hold a reference to ctx, so the Context must outlive the returned services.
    // RunCli's Context does, as it lives until the command has returned.
    RunServices services;
    services.showError = [&ctx](const wxString& text) { Fail(ctx, OneLine(text)); };
    services.comparison.logError = services.showError;
    return services;
}

// The masks of the file named by --masks (none without it); otherwise why
// the file cannot be used, with the number of its first bad line.
std::optional<wxString> ReadMasksOption(const Context& ctx, MasksRead& masks)
{
    const auto path = ctx.cmd.Value("masks");
    if (!path)
        return std::nullopt;
    // Read into a local first: `masks` is left untouched when the file is refused, so the caller
    // never holds half of a bad file.
    MasksRead read = ReadMasksFile(wxString::FromUTF8(*path));
    if (!read.ok)
        return OneLine(read.error);
    masks = std::move(read);
    return std::nullopt;
}

// The two document lists of `new`, as the edit dialog would hold them, with
// equal page totals; otherwise the reason.
std::optional<wxString> ReadDocumentLists(const Context& ctx, std::vector<wxString>& firstFiles,
                                          std::vector<wxString>& secondFiles)
{
    if (auto problem = GatherDocuments(ctx.cmd.first, firstFiles))
        return problem;
    if (auto problem = GatherDocuments(ctx.cmd.second, secondFiles))
        return problem;
    long long firstTotal = 0, secondTotal = 0;
    {
        // The block limits the bridge's life to the counting; it is released before the totals are
        // judged and before any project is made.
        PagimoPtr bridge = MakePagimo();
        if (auto problem = CountDocumentPages(*bridge, firstFiles, firstTotal))
            return problem;
        if (auto problem = CountDocumentPages(*bridge, secondFiles, secondTotal))
            return problem;
    }
    // Aligned pages need no equal totals, only a page on each side.
    if (ctx.alignPages && firstTotal > 0 && secondTotal > 0)
        return std::nullopt;
    // Pages are compared by their sum over the whole list, not per document: 3 + 4 pages against
    // one document of 7 pass. Aligned lists get here when a side has no page, and then fail as
    // well.
    if (firstTotal == 0 || firstTotal != secondTotal)
        return wxString::Format("the page totals differ: %lld first pages, %lld second pages",
                                firstTotal, secondTotal);
    return std::nullopt;
}

// A digest of everything a new project is made from: each document's
// path and version (device, inode, size, modification and change times, a
// hash of its bytes), the settings and the masks. Empty when a document
// cannot be read, so that nothing is ever taken as made from it.
wxString ComparisonInputs(const std::vector<wxString>& firstFiles,
                          const std::vector<wxString>& secondFiles,
                          const NewProjectRequest& request)
{
    // The digest is taken over this text, so its wording, field order and number formats are part
    // of the format. Any change gives other digests, and --resume would then make again what it
    // could have reported.
    std::string text = "sidora inputs 1\n";
    // The word "first" or "second" opens each line, so swapping the two sides gives another
    // digest. File order within a side counts too; GatherDocuments has already made it independent
    // of the argument order.
    for (const auto& [set, files] : {std::pair{"first", &firstFiles}, {"second", &secondFiles}}) {
        for (const wxString& path : *files) {
            const FileStamp stamp = StampWithContentOf(path);
            // Both flags are needed: a stamp without the content hash could not tell changed bytes
            // from unchanged ones. CmdNew skips the search for an earlier project when it gets the
            // empty string.
            if (!stamp.valid || !stamp.hashed)
                return {};
            text +=
                wxString::Format("%s\t%s\t%llu\t%llu\t%lld\t%lld\t%lld\t%llx\n", set, path,
                                 (unsigned long long)stamp.device, (unsigned long long)stamp.inode,
                                 (long long)stamp.size, stamp.modifiedNs, stamp.changedNs,
                                 (unsigned long long)stamp.contentHash)
                    .utf8_string();
        }
    }
    // The settings that shape the result join here. The project name, reusePages and the masks
    // file's own name stay out, so changing one of those alone does not make the inputs differ.
    text += wxString::Format("threshold %d\nreduceErrors %d\nresolution %d\nalignPages %d\n",
                             request.threshold, int(request.reduceErrors),
                             CurrentRendererSettings().resolution, int(request.alignPages))
                .utf8_string();
    // Only a minimum above 0 joins, so that projects made before it existed
    // are still told as the same comparison.
    if (request.minRegionPixels > 0)
        text += wxString::Format("minRegionPixels %d\n", request.minRegionPixels).utf8_string();
    for (const PageMask& mask : request.masks)
        text += wxString::Format("mask %d %.17g %.17g %.17g %.17g\n", mask.page, mask.x0, mask.y0,
                                 mask.x1, mask.y1)
                    .utf8_string();
    // Two 64-bit FNV-1a sums from different starts, each mixed at the end.
    auto sum = [&text](std::uint64_t h) {
        for (unsigned char c : text)
            h = (h ^ c) * 0x100000001b3ULL;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    };
    return wxString::Format("%016llx%016llx", (unsigned long long)sum(0xcbf29ce484222325ULL),
                            (unsigned long long)sum(0x84222325cbf29ce4ULL));
}

// Checks everything that can be refused (arguments, masks, documents, page totals) before it
// creates the projects folder or starts a run. With --resume it may end early with a project made
// before; otherwise NewProjectRun makes one.
int CmdNew(Context& ctx)
{
    if (!ctx.cmd.positional.empty())
        return Fail(ctx, "unexpected argument '" + wxString::FromUTF8(ctx.cmd.positional[0]) +
                             "' (documents follow --first or --second)");
    if (ctx.cmd.first.empty() || ctx.cmd.second.empty())
        return Fail(ctx, "new needs documents after both --first and --second");
    MasksRead masks;
    if (auto problem = ReadMasksOption(ctx, masks))
        return Fail(ctx, *problem);
    std::vector<wxString> firstFiles, secondFiles;
    if (auto problem = ReadDocumentLists(ctx, firstFiles, secondFiles))
        return Fail(ctx, *problem);

    // The steps of "Compare", without the questions.
    EnsureFolderExists(AppSettings.baseDir);
    wxString message;
    // Just the error result stops the command. With any other result it goes on and the message is
    // not shown, as there is nobody to ask.
    if (CheckBeforeNewProject(message) == kResolutionError)
        return Fail(ctx, message);

    LoadProjectList(AppSettings.baseDir, ProjectMap);
    NewProjectRequest request;
    // A missing --name gives "Untitled". The finished project may be called differently, which is
    // why the name printed at the end comes from the run's outcome.
    request.name = wxString::FromUTF8(ctx.cmd.Value("name").value_or("Untitled"));
    // Stands in for the name dialog by handing the proposed name straight back, so the run does
    // not wait for input.
    request.askName = [](const wxString& current) { return current; };
    request.firstFiles = firstFiles;
    request.secondFiles = secondFiles;
    request.threshold = ctx.threshold;
    request.reduceErrors = ctx.reduceErrors;
    request.alignPages = ctx.alignPages;
    request.reusePages = ctx.reusePages;
    request.minRegionPixels = ctx.minRegionPixels;
    request.masks = std::move(masks.masks);
    request.masksSource = masks.source;
    request.maskLines = std::move(masks.lineNumbers);
    request.pageImageExt = pageImageExt;
    request.requireListing = true;
    // Has to come after the settings and masks above are filled in, because the digest reads them
    // from the request.
    request.inputs = ComparisonInputs(firstFiles, secondFiles, request);
    const bool json = ctx.cmd.HasFlag("json");
    if (ctx.cmd.HasFlag("resume") && !request.inputs.empty()) {
        // A complete project of this name (or of the name a clash made
        // of it, "NAME-2") made from the very same inputs is reported
        // instead of being made again (a retried batch task).
        wxString wanted = request.name;
        // Cleans the name in place, so that the search compares with the cleaned form and not with
        // the text as typed.
        CleanProjectName(wanted);
        for (const auto& [folderName, line] : ProjectMap) {
            const wxString name = folderName.BeforeLast('.');
            wxString number;
            // Accepts the wanted name itself or that name, a hyphen and digits. With "Report"
            // wanted, "Report" and "Report-2" are looked at, while "Report-", "Report-b" and
            // "Report2" are passed over.
            if (name != wanted && !(name.StartsWith(wanted + "-", &number) && !number.empty() &&
                                    number.find_first_not_of("0123456789") == wxString::npos))
                continue;
            const Project earlier = Project::OpenByName(AppSettings.baseDir, name);
            // The name alone proves nothing: the project must also be found, writable, complete
            // and recorded with the same digest. The first match ends the command; without one, a
            // new project is made below.
            if (earlier.Found() && earlier.Writable() && !IsProjectIncomplete(earlier.Folder()) &&
                earlier.Settings().inputs == request.inputs) {
                if (!json)
                    std::fprintf(ctx.out, "%s\n", name.utf8_string().c_str());
                return PrintProject(ctx, name, earlier.Folder(), json, true);
            }
        }
    }
    TerminalProgress progress(ctx.err);
    const NewProjectOutcome made = NewProjectRun(request, progress, LineServices(ctx));
    // Covers cancelling and failing alike. The interrupt flag is asked only to choose the wording;
    // both exit with the error status.
    if (!made.IsDone())
        return Fail(ctx, InterruptRequested() ? "cancelled; the project was not kept"
                                              : "the project was not kept");
    if (!json)
        std::fprintf(ctx.out, "%s\n", made.name.utf8_string().c_str());
    return PrintProject(ctx, made.name, made.folder, json);
}

// Compares an existing project again in its own folder. The checks go from cheap to thorough
// (name, found, writable, complete, page list loads) and all come before the run, so a refused
// project has not been touched by it.
int CmdRecompare(Context& ctx)
{
    if (ctx.cmd.positional.size() != 1)
        return Fail(ctx, "recompare takes exactly one project name");
    const wxString name = wxString::FromUTF8(ctx.cmd.positional[0]);
    const Project project = Project::OpenByName(AppSettings.baseDir, name);
    if (!project.Found())
        return Fail(ctx, "no project named '" + name + "' in " + AppSettings.baseDir);
    // Reading may follow any line; writing only a project folder directly
    // inside the projects folder.
    if (!project.Writable())
        return Fail(ctx, OneLine(project.Problem()));
    const wxString folder = project.Folder();
    if (IsProjectIncomplete(folder))
        return Fail(ctx, IncompleteProjectMessage(folder));
    {
        // Loaded just to prove that the page list can be read, then dropped at the end of the
        // block before the run begins.
        PageList check;
        if (!check.Load(folder))
            return Fail(ctx, "Project is damaged! (" + folder + ")");
    }
    RecompareJob job;
    // Masks are set on the job only when the command names a file; otherwise its mask fields keep
    // their defaults.
    if (ctx.cmd.Value("masks")) {
        MasksRead masks;
        if (auto problem = ReadMasksOption(ctx, masks))
            return Fail(ctx, *problem);
        job.masks = std::move(masks.masks);
        job.masksSource = masks.source;
        job.maskLines = std::move(masks.lineNumbers);
    }
    TerminalProgress progress(ctx.err);
    job.projectDir = folder;
    // The project keeps the settings it was compared with unless the
    // command names others.
    const ComparisonSettings recorded = project.Settings();
    // A value below 0 means that the project recorded none. Recorded 30 without --threshold gives
    // 30; with --threshold 60 it gives 60; recorded -1 gives the value SetUp chose.
    job.threshold =
        ctx.cmd.Value("threshold") || recorded.threshold < 0 ? ctx.threshold : recorded.threshold;
    // The record has three states: below 0 not recorded, 1 on, anything else off. Either switch on
    // the command line makes SetUp's value count instead.
    job.reduceErrors = ctx.cmd.HasFlag("reduce-errors") || ctx.cmd.HasFlag("no-reduce-errors") ||
                               recorded.reduceErrors < 0
                           ? ctx.reduceErrors
                           : recorded.reduceErrors == 1;
    // The Preferences' minimum is not put into the job, so a project is not given another one just
    // because the Preferences changed.
    if (ctx.minRegionNamed)
        job.minRegionPixels = ctx.minRegionPixels;
    if (!RecompareRun(job, progress, LineServices(ctx)).IsDone())
        return Fail(ctx, InterruptRequested() ? "cancelled; the project is unchanged"
                                              : "the project is unchanged");
    return PrintProject(ctx, name, folder, ctx.cmd.HasFlag("json"));
}

int CmdList(Context& ctx)
{
    if (!ctx.cmd.positional.empty())
        return Fail(ctx, "list takes no names");
    const ProjectListing listing = LoadProjectList(AppSettings.baseDir, ProjectMap);
    if (ctx.cmd.HasFlag("json")) {
        Json projects = Json::array();
        for (const wxString& name : listing.names) {
            // The listing gives the names and their order, the map the folders. A name without an
            // entry in the map is still listed, with a null folder.
            const auto it = ProjectMap.find(name + kProjectExtension);
            projects.push_back(
                {{"name", Utf8(name)},
                 {"folder", it == ProjectMap.end() ? Json(nullptr) : Json(Utf8(it->second))}});
        }
        std::fputs((JsonText(projects, 2) + "\n").c_str(), ctx.out);
        return kExitSame;
    }
    for (const wxString& name : listing.names)
        std::fprintf(ctx.out, "%s\n", name.utf8_string().c_str());
    return kExitSame;
}

int CmdShow(Context& ctx)
{
    if (ctx.cmd.positional.size() != 1)
        return Fail(ctx, "show takes exactly one project name");
    const wxString name = wxString::FromUTF8(ctx.cmd.positional[0]);
    const wxString folder = FindProject(name);
    if (folder.empty())
        return Fail(ctx, "no project named '" + name + "' in " + AppSettings.baseDir);
    if (IsProjectIncomplete(folder))
        return Fail(ctx, IncompleteProjectMessage(folder));
    if (ctx.cmd.HasFlag("json") && ctx.cmd.HasFlag("changes"))
        return Fail(ctx, "--json and --changes exclude each other");
    return PrintProject(ctx, name, folder, ctx.cmd.HasFlag("json"));
}

int CmdReport(Context& ctx)
{
    if (ctx.cmd.positional.size() != 2)
        return Fail(ctx, "report takes a project name and a folder");
    const wxString name = wxString::FromUTF8(ctx.cmd.positional[0]);
    // Made absolute because it is printed and written into the JSON, where a relative path would
    // mean nothing to a reader in another folder.
    const wxString dir = Absolute(wxString::FromUTF8(ctx.cmd.positional[1]));
    const wxString folder = FindProject(name);
    if (folder.empty())
        return Fail(ctx, "no project named '" + name + "' in " + AppSettings.baseDir);
    ProjectReport report;
    wxString problem;
    if (!ReadProjectReport(name, folder, report, problem))
        return Fail(ctx, problem);
    TerminalProgress progress(ctx.err);
    ReportOptions options;
    options.copyImages = ctx.cmd.HasFlag("copy-images");
    const ReportOutcome written = WriteReport(report, dir, progress, options);
    // Cancelling is asked about first, so that an interrupted report gets its own message and not
    // the general one for a report that was not written.
    if (written.cancelled)
        return Fail(ctx, "cancelled; the report is not complete");
    if (!written.written)
        return Fail(ctx, OneLine(written.message));
    if (ctx.cmd.HasFlag("json"))
        std::fputs(ReportOutcomeJson(report, dir, written).c_str(), ctx.out);
    else
        std::fprintf(ctx.out, "%s\n", JoinPath(dir, kReportIndexName).utf8_string().c_str());
    return report.Different() ? kExitDifferent : kExitSame;
}

// Goes on after a failure, so one wrong name does not keep the others from being deleted. An error
// status sticks: later successes do not reset it.
int CmdDelete(Context& ctx)
{
    if (ctx.cmd.positional.empty())
        return Fail(ctx, "delete needs at least one project name");
    int status = kExitSame;
    for (const std::string& raw : ctx.cmd.positional) {
        const wxString name = wxString::FromUTF8(raw);
        // Looked up afresh for each name, so "delete A A" removes A and then reports the second A
        // as unknown.
        if (FindProject(name).empty()) {
            status = Fail(ctx, "no project named '" + name + "' in " + AppSettings.baseDir);
            continue;
        }
        const ProjectDeletion done = DeleteProject(AppSettings.baseDir, ProjectMap, name);
        if (!done.problem.empty()) {
            // A folder left on disk on purpose is a notice; one that could
            // not be removed is an error (an orphan folder remains).
            if (done.removalFailed)
                status = Fail(ctx, done.problem);
            else
                std::fprintf(ctx.err, "sidora-cli: %s\n", done.problem.utf8_string().c_str());
        }
        // Reads the list again to confirm that the entry has really gone, besides trusting the
        // reported outcome.
        if (!done.lineRemoved || !FindProject(name).empty())
            status = Fail(ctx, "could not remove '" + name + "' from the project list");
    }
    return status;
}

int CmdImages(Context& ctx)
{
    if (ctx.cmd.positional.size() != 3)
        return Fail(ctx, "images takes FIRST SECOND OUT.png");
    const wxString firstPath = wxString::FromUTF8(ctx.cmd.positional[0]);
    const wxString secondPath = wxString::FromUTF8(ctx.cmd.positional[1]);
    const wxString outPath = wxString::FromUTF8(ctx.cmd.positional[2]);
    // PNG, TIFF or JPEG, told apart by their first bytes.
    KeepPageBuffersWarm();
    auto load = [](const wxString& path) { return LoadImageFile(path); };
    // The second image is read on another thread while this one reads the first. get() waits for
    // it before either result is checked, so when both are bad the message names the first.
    std::future<RgbImage> secondLoad = std::async(std::launch::async, load, secondPath);
    RgbImage first = load(firstPath);
    RgbImage second = secondLoad.get();
    if (!first.IsOk())
        return Fail(ctx, "cannot read image " + firstPath);
    if (!second.IsOk())
        return Fail(ctx, "cannot read image " + secondPath);
    const int dpi = ImageResolution(first);  // before the comparison pads the image
    RgbImage diff = MakeBlackImage(first.GetWidth(), first.GetHeight());
    const CompareResult result =
        CompareImages(diff, first, second, ctx.threshold, ctx.reduceErrors);
    if (!result.errorText.empty())
        return Fail(ctx, result.errorText + " comparing " + firstPath);
    // Written by the run's own PNG writer, which notices a full disk or an
    // unwritable place (and then leaves no file).
    if (!SavePng(diff, outPath))
        return Fail(ctx, "cannot write " + outPath);
    // One factor is widened before multiplying, as the product can exceed an int: 50000 x 50000 is
    // 2500000000, above 2147483647.
    const double percent =
        DiffPercent(result.diffCount, static_cast<long long>(diff.GetWidth()) * diff.GetHeight());
    const wxString percentText = FormatDiffPercent(percent);
    // With a minimum region size only regions of at least that size (at
    // the first image's resolution, 72 dpi when it records none) make the
    // images different.
    bool different = result.diffCount > 0;
    long long belowMinimum = 0;
    // Regions are searched for only when a minimum is set and something differs; otherwise
    // belowMinimum stays 0 and the red pixels alone decide.
    if (ctx.minRegionPixels > 0 && different) {
        const long long minimum = MinimumRegionPixelsAt(ctx.minRegionPixels, dpi);
        const std::vector<ChangedRegion> regions = FindChangedRegions(diff, dpi);
        belowMinimum = std::count_if(regions.begin(), regions.end(), [minimum](const auto& r) {
            return RegionBelowMinimum(r, minimum);
        });
        // One region that reaches the minimum is enough: 2 of 3 below it still means different, 3
        // of 3 means the same.
        different = belowMinimum < (long long)regions.size();
    }
    if (ctx.cmd.HasFlag("json")) {
        // The number is parsed back from the formatted text, so "percent" and "percent_value"
        // agree in the JSON. ToCDouble expects a decimal point whatever the user's locale.
        double percentValue = 0;
        (void)percentText.ToCDouble(&percentValue);
        const Json answer = {{"red_pixels", result.diffCount},
                             {"percent", Utf8(percentText)},
                             {"percent_value", percentValue},
                             {"different", different},
                             {"min_region_pixels", ctx.minRegionPixels},
                             {"regions_below_minimum", belowMinimum},
                             {"warning", Utf8(result.warningText)}};
        std::fputs((JsonText(answer, 2) + "\n").c_str(), ctx.out);
    } else {
        std::fprintf(ctx.out, "red pixels: %d\npercent: %s\n", result.diffCount,
                     percentText.utf8_string().c_str());
        if (belowMinimum > 0)
            std::fprintf(ctx.out, "regions below the minimum: %lld\n", belowMinimum);
        if (!result.warningText.empty())
            std::fprintf(ctx.out, "warning: %s\n", result.warningText.utf8_string().c_str());
    }
    // Follows `different` and not the pixel count, so the output can show red pixels while the
    // status says the images are the same.
    return different ? kExitDifferent : kExitSame;
}

// Turns the options into BatchOptions and leaves the work to RunBatch. Switches not given stay
// unset, which lets each `new` decide by its own entry or the Preferences instead of a value
// frozen here.
int CmdBatch(Context& ctx)
{
    if (ctx.cmd.positional.size() != 1)
        return Fail(ctx, "batch takes exactly one manifest");
    BatchOptions options;
    options.manifest = ctx.cmd.positional[0];
    if (const auto text = ctx.cmd.Value("jobs")) {
        const auto jobs = ParseInt(*text);
        if (!jobs || *jobs < 1 || *jobs > 256)
            return Fail(ctx, "--jobs takes a whole number from 1 to 256, not '" +
                                 wxString::FromUTF8(*text) + "'");
        options.jobs = *jobs;
    }
    if (const auto text = ctx.cmd.Value("shard")) {
        const auto shard = ParseShard(*text);
        if (!shard)
            return Fail(ctx, "--shard takes I/N with 0 <= I < N, not '" +
                                 wxString::FromUTF8(*text) + "'");
        options.shard = *shard;
    }
    // The folder is passed on just when --projects names it; left empty, each comparison uses the
    // configured one.
    if (ctx.cmd.Value("projects"))
        options.projectsDir = AppSettings.baseDir.utf8_string();
    if (ctx.cmd.HasFlag("align-pages"))
        options.alignPages = true;
    if (ctx.cmd.HasFlag("no-align-pages"))
        options.alignPages = false;
    if (ctx.cmd.HasFlag("reuse-pages"))
        options.reusePages = true;
    if (ctx.cmd.HasFlag("no-reuse-pages"))
        options.reusePages = false;
    // Without it each new takes the Preferences' value itself.
    if (ctx.minRegionNamed)
        options.minRegionPixels = ctx.minRegionPixels;
    options.resume = ctx.cmd.HasFlag("resume");
    options.failOnDifferences = ctx.cmd.HasFlag("fail-on-differences");
    // Each comparison is a `new` of this very program.
    std::error_code error;
    // On Linux this link leads to the running executable, so the batch does not depend on PATH or
    // on how the program was called. The error_code form reports failure without throwing.
    options.program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || options.program.empty())
        return Fail(ctx, "cannot find the sidora-cli program itself");
    return RunBatch(options, ctx.out, ctx.err);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, FILE* out, FILE* err)
{
    Context ctx;
    ctx.out = out;
    ctx.err = err;
    // Comes before all else, because the commands convert arguments with FromUTF8 and do not check
    // for a failed conversion themselves.
    for (const std::string& arg : args) {
        if (!IsValidUtf8(arg)) {
            std::fprintf(err, "sidora-cli: an argument is not valid UTF-8; file and project names "
                              "must be given in UTF-8\n");
            return kExitError;
        }
    }
    // The bash completion asks the program for its commands and options.
    if (!args.empty() && args[0] == "--completion-words") {
        // Passes on the words after the switch itself. Answered before parsing, so half-typed
        // command lines do not end in a usage error.
        std::fputs(CompletionWords({args.begin() + 1, args.end()}).c_str(), out);
        return kExitSame;
    }
    ctx.cmd = ParseCommandLine(args);
    if (ctx.cmd.version) {
        std::fprintf(out, "sidora-cli %s\n", SIDORA_VERSION);
        return kExitSame;
    }
    // Asked before the parse error, so a request for help is answered even when the rest of the
    // line is wrong.
    if (ctx.cmd.help) {
        std::fputs(UsageText(ctx.cmd.name).c_str(), out);
        return kExitSame;
    }
    if (!ctx.cmd.error.empty()) {
        std::fprintf(err, "sidora-cli: %s\n%s", ctx.cmd.error.c_str(),
                     UsageText(ctx.cmd.name).c_str());
        return kExitError;
    }

    // Messages of the core (folder removal, toolkit errors) as plain lines
    // on standard error.
    wxLog* previousLog = wxLog::SetActiveTarget(new wxLogStderr(err));
    // From here to the clean-up the function must not return early: each branch stores its status,
    // so that the globals and the log target are restored on success and on failure.
    int status = kExitError;
    if (const auto problem = SetUp(ctx)) {
        status = Fail(ctx, *problem);
    } else if (ctx.cmd.name == "new") {
        status = CmdNew(ctx);
    } else if (ctx.cmd.name == "recompare") {
        status = CmdRecompare(ctx);
    } else if (ctx.cmd.name == "list") {
        status = CmdList(ctx);
    } else if (ctx.cmd.name == "show") {
        status = CmdShow(ctx);
    } else if (ctx.cmd.name == "report") {
        status = CmdReport(ctx);
    } else if (ctx.cmd.name == "delete") {
        status = CmdDelete(ctx);
    } else if (ctx.cmd.name == "batch") {
        status = CmdBatch(ctx);
    } else {
        // Any name not matched above lands here, so a new command needs its own branch before this
        // one.
        status = CmdImages(ctx);
    }
    // ctx owns the configuration and is destroyed on return; the global must not keep pointing to
    // it.
    appConfig = nullptr;
    SetRendererSettingsOverride(nullptr);
    // SetActiveTarget returns the target it replaces, here the stderr logger installed above,
    // which this function owns and therefore deletes. The caller's earlier target is active again
    // afterwards.
    delete wxLog::SetActiveTarget(previousLog);
    return status;
}
