/*
 * Runs the comparisons of a manifest, one JSON object per line, each in a child process, and
 * writes one JSON result line for each. RunBatch parses the lines its shard takes with
 * ParseManifestEntry and queues them under their line numbers. Its loop starts children up to the
 * job limit with the arguments from NewCommandFor, gathers their output through poll, and collects
 * a child once both its pipes have ended. Report then makes the result line from the exit status
 * and the JSON the child printed. The statuses are folded into one return value.
 */
#include "cli/Batch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/filefn.h>

#include "cli/CommandLine.h"
#include "report/JsonWriter.h"
#include "cli/TerminalProgress.h"
#include "projects/ProjectFiles.h"
#include "projects/TextFile.h"
#include "viewer/MaskEditor.h"
#include "settings/RendererSettings.h"

extern char** environ;

namespace {

// A manifest larger than this is refused rather than read into memory.
constexpr std::streamoff kMaxManifestBytes = 64 << 20;

// Absolute paths ignore `base`. The result is tidied as text only, without asking the file system:
// "../a.pdf" from "/data/jobs" becomes "/data/a.pdf", and links are not resolved.
std::string AbsoluteFrom(const std::string& base, const std::string& path)
{
    std::filesystem::path p(path);
    if (p.is_relative())
        p = std::filesystem::path(base) / p;
    return p.lexically_normal().string();
}

// A list of document paths, or nullopt with `error` set.
std::optional<std::vector<std::string>> PathList(const Json& object, const char* key,
                                                 const std::string& base, std::string& error)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->empty()) {
        error = std::string("\"") + key + "\" must be a non-empty list of PDF paths";
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const Json& item : *it) {
        // One bad item refuses the whole list, so a comparison never runs with a document silently
        // left out.
        if (!item.is_string() || item.get<std::string>().empty()) {
            error = std::string("\"") + key + "\" holds something that is not a path";
            return std::nullopt;
        }
        paths.push_back(AbsoluteFrom(base, item.get<std::string>()));
    }
    return paths;
}

// One running `sidora-cli new`.
struct Child {
    size_t line = 0;  // from 1
    // The name from the manifest, used in messages and kept in the report when the child's own
    // output gives none.
    std::string name;
    pid_t pid = -1;
    // The read ends of the child's standard output and standard error. -1 means ended and closed;
    // when both are -1 the child is ready to be waited for.
    int outFd = -1, errFd = -1;
    std::string out, err;
    // Set when the batch passes an interrupt on; it only changes the message of a comparison that
    // ends in error.
    bool interrupted = false;
};

// Starts the program with `args` and fills in the process id and the two read ends. On failure it
// closes the pipes it opened and leaves both descriptors of `child` at -1.
bool SpawnChild(const BatchOptions& options, std::vector<std::string> args, Child& child)
{
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these ends out of children started later. An inherited write end would
    // hold the pipe open, and its end would be seen only when that other child finished too.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return false;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    // The program's own name must come first. The pointers are taken after this insertion, since
    // it may move the strings, and `args` must then stay unchanged until the spawn.
    args.insert(args.begin(), options.program);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made as descriptors 1 and 2 do not carry the close-on-exec flag, so they stay
    // open in the new program.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: Ctrl+C in the terminal reaches the batch alone,
    // which passes one interrupt on, so that each comparison is cancelled
    // and cleaned up as `new` does (a second interrupt would end it at once).
    posix_spawnattr_setpgroup(&attributes, 0);
    // Without this flag the group set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const int failed = posix_spawn(&child.pid, options.program.c_str(), &actions, &attributes,
                                   argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The batch must give up its own copies of the write ends, or reading would never meet the end
    // of the pipes.
    close(outPipe[1]);
    close(errPipe[1]);
    if (failed != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return false;
    }
    child.outFd = outPipe[0];
    child.errFd = errPipe[0];
    return true;
}

// The last non-empty line of a child's messages, without the program's prefix.
std::string LastMessage(const std::string& text)
{
    std::istringstream lines(text);
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty())
            last = line;
    const std::string prefix = "sidora-cli: ";
    if (last.compare(0, prefix.size(), prefix) == 0)
        last.erase(0, prefix.size());
    return last;
}

// The JSON line reporting a finished comparison; `status` is the exit
// status of its `new`.
Json Report(const Child& child, int status)
{
    Json line = {{"line", child.line}, {"name", child.name}, {"folder", nullptr}};
    std::string state = status == 0 ? "same" : status == 1 ? "different" : "error";
    Json pages = nullptr, different = nullptr;
    if (status == 0 || status == 1) {
        // Parsing without exceptions: text that is not JSON gives a value that is not an object. A
        // child that exits with 0 or 1 but prints no usable project is therefore reported as an
        // error.
        const Json project = Json::parse(child.out, nullptr, false);
        if (project.is_object() && project.contains("pages") && project["pages"].is_array()) {
            line["name"] = project.value("name", child.name);
            line["folder"] = project.value("folder", "");
            if (project.value("resumed", false))
                line["resumed"] = true;
            pages = project["pages"].size();
            size_t count = 0;
            for (const Json& page : project["pages"])
                count += page.value("different", false) ? 1 : 0;
            different = count;
        } else {
            state = "error";
        }
    }
    line["status"] = state;
    // Both counts stay null in an error line, which keeps "not known" apart from 0 pages or 0
    // differences.
    line["pages"] = pages;
    line["pages_with_differences"] = different;
    std::string message;
    if (state == "error")
        message =
            child.interrupted ? "cancelled; the project was not kept" : LastMessage(child.err);
    line["message"] = message.empty() ? Json(nullptr) : Json(message);
    return line;
}

}  // namespace

// Tells whether a line holds no comparison: blank, or with "#" as its first visible character, as
// in "  # nightly". The carriage return counts as blank, so empty lines of a CRLF file are passed
// over too.
bool IsManifestFiller(const std::string& line)
{
    const size_t start = line.find_first_not_of(" \t\r");
    return start == std::string::npos || line[start] == '#';
}

namespace {

// Whether the brackets of a JSON text nest deeper than `limit` (brackets
// inside strings do not count). The parser descends once per level on the
// stack, so a hostile line nested 200,000 deep must never reach it.
bool NestsDeeperThan(const std::string& text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the character after a backslash, so that an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 1, "[[1]]" is refused at the second bracket, before the rest is
            // read.
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            // The depth may fall below zero on unmatched closing brackets. That does no harm to
            // the limit, as the parser stops with an error at the first such bracket.
            --depth;
        }
    }
    return false;
}

}  // namespace

// Turns one manifest line into an entry, or returns nullopt with `error` set at the first problem
// found. Relative paths are taken from `baseFolder`. Whether the documents exist is not checked
// here.
std::optional<BatchEntry> ParseManifestEntry(const std::string& line, const std::string& baseFolder,
                                             std::string& error)
{
    // A manifest line is an object of texts, numbers and lists of texts:
    // two levels; anything much deeper is not a comparison.
    if (NestsDeeperThan(line, 64)) {
        error = "not a JSON object (nested too deeply)";
        return std::nullopt;
    }
    const Json object = Json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    // The only keys accepted. A misspelt one is an error rather than a setting quietly ignored; a
    // new key must be added here as well as read below.
    static const char* const kKnown[] = {"name",        "first",      "second",
                                         "threshold",   "resolution", "reduce_errors",
                                         "align_pages", "masks",      "min_region_pixels"};
    for (const auto& item : object.items()) {
        if (std::find(std::begin(kKnown), std::end(kKnown), item.key()) == std::end(kKnown)) {
            error = "unknown key \"" + item.key() + "\"";
            return std::nullopt;
        }
    }
    // Settings whose keys are missing stay unset, which NewCommandFor tells apart from a given 0
    // or false.
    BatchEntry entry;
    const auto name = object.find("name");
    if (name == object.end() || !name->is_string() || name->get<std::string>().empty()) {
        error = "\"name\" must be a non-empty text";
        return std::nullopt;
    }
    entry.name = name->get<std::string>();
    const auto first = PathList(object, "first", baseFolder, error);
    if (!first)
        return std::nullopt;
    const auto second = PathList(object, "second", baseFolder, error);
    if (!second)
        return std::nullopt;
    entry.first = *first;
    entry.second = *second;
    if (const auto it = object.find("threshold"); it != object.end()) {
        // Only JSON integers pass: 20 is taken, while 20.0 and "20" are refused. The range is
        // checked before the conversion to int, so a huge number cannot be cut down to one that
        // fits.
        if (!it->is_number_integer() || *it < 0 || *it > 100) {
            error = "\"threshold\" must be a whole number from 0 to 100";
            return std::nullopt;
        }
        entry.threshold = it->get<int>();
    }
    if (const auto it = object.find("resolution"); it != object.end()) {
        if (!it->is_number_integer() || *it < kMinResolution || *it > kMaxResolution) {
            error = "\"resolution\" must be a whole number of dots per inch from " +
                    std::to_string(kMinResolution) + " to " + std::to_string(kMaxResolution);
            return std::nullopt;
        }
        entry.resolution = it->get<int>();
    }
    if (const auto it = object.find("reduce_errors"); it != object.end()) {
        if (!it->is_boolean()) {
            error = "\"reduce_errors\" must be true or false";
            return std::nullopt;
        }
        entry.reduceErrors = it->get<bool>();
    }
    if (const auto it = object.find("align_pages"); it != object.end()) {
        if (!it->is_boolean()) {
            error = "\"align_pages\" must be true or false";
            return std::nullopt;
        }
        entry.alignPages = it->get<bool>();
    }
    if (const auto it = object.find("min_region_pixels"); it != object.end()) {
        if (!it->is_number_integer() || *it < 0 || *it > INT_MAX) {
            error = "\"min_region_pixels\" must be a whole number of pixels, 0 or more";
            return std::nullopt;
        }
        entry.minRegionPixels = it->get<int>();
    }
    if (const auto it = object.find("masks"); it != object.end()) {
        if (!it->is_string() || it->get<std::string>().empty()) {
            error = "\"masks\" must be the path of a masks file";
            return std::nullopt;
        }
        entry.masks = AbsoluteFrom(baseFolder, it->get<std::string>());
    }
    return entry;
}

// Reads "INDEX/COUNT" with the index counted from 0: "0/4" to "3/4" are the four shards of four,
// while "4/4", "0/0" and a text without a slash give nullopt.
std::optional<Shard> ParseShard(const std::string& text)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const auto index = ParseInt(text.substr(0, slash));
    const auto count = ParseInt(text.substr(slash + 1));
    if (!index || !count || *count < 1 || *index < 0 || *index >= *count)
        return std::nullopt;
    return Shard{*index, *count};
}

// Builds the arguments of one `new`, without the program name, which SpawnChild adds. A setting
// that is not given adds no option, so `new` decides it. An entry with threshold 10 and
// reduce_errors false gives --threshold=10 --no-reduce-errors.
std::vector<std::string> NewCommandFor(const BatchEntry& entry, const std::string& projectsDir,
                                       std::optional<bool> alignPages,
                                       std::optional<bool> reusePages, bool resume)
{
    // Joined with "=", a name that starts with a dash stays inside its own argument. The --json
    // output is what Report reads.
    std::vector<std::string> args = {"new", "--name=" + entry.name, "--json"};
    if (resume)
        args.push_back("--resume");
    if (!projectsDir.empty())
        args.push_back("--projects=" + projectsDir);
    if (entry.threshold)
        args.push_back("--threshold=" + std::to_string(*entry.threshold));
    if (entry.resolution)
        args.push_back("--resolution=" + std::to_string(*entry.resolution));
    if (entry.reduceErrors)
        args.push_back(*entry.reduceErrors ? "--reduce-errors" : "--no-reduce-errors");
    // The manifest line's own choice wins over the one given for the whole batch.
    if (entry.alignPages)
        alignPages = entry.alignPages;
    if (alignPages)
        args.push_back(*alignPages ? "--align-pages" : "--no-align-pages");
    if (reusePages)
        args.push_back(*reusePages ? "--reuse-pages" : "--no-reuse-pages");
    if (entry.masks)
        args.push_back("--masks=" + *entry.masks);
    if (entry.minRegionPixels)
        args.push_back("--min-region-pixels=" + std::to_string(*entry.minRegionPixels));
    // Every path is absolute, so none can pass for an option.
    args.push_back("--first");
    args.insert(args.end(), entry.first.begin(), entry.first.end());
    args.push_back("--second");
    args.insert(args.end(), entry.second.begin(), entry.second.end());
    return args;
}

// Returns 2 when the manifest cannot be used, a comparison ended in error or the batch was
// interrupted; 1 when pages differ and failOnDifferences is set; otherwise 0. Results go to `out`,
// messages to `err`.
int RunBatch(const BatchOptions& options, FILE* out, FILE* err)
{
    auto say = [err](const std::string& message) {
        std::fprintf(err, "sidora-cli: %s\n", message.c_str());
    };
    auto emit = [out](const Json& line) {
        std::fputs((JsonText(line) + "\n").c_str(), out);
        // Flushed line by line, so that a program reading the results through a pipe sees each one
        // as its comparison ends.
        std::fflush(out);
    };

    struct stat st {};
    if (::stat(options.manifest.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        say("cannot read the manifest " + options.manifest);
        return 2;
    }
    if (st.st_size > kMaxManifestBytes) {
        say("the manifest " + options.manifest + " is too large");
        return 2;
    }
    std::ifstream file(options.manifest);
    if (!file) {
        say("cannot read the manifest " + options.manifest);
        return 2;
    }
    // The folder of the manifest, not the working folder, is the base of its relative paths, so
    // the same manifest means the same documents wherever the batch is started.
    const std::string base =
        std::filesystem::absolute(options.manifest).parent_path().lexically_normal().string();

    int worst = 0;
    // A 2 always stays: a later 1 counts only while `worst` is still 0. For example 1, 2, 1 ends
    // as 2.
    auto note = [&worst, &options](int status) {
        if (status == 2 || (status == 1 && worst == 0 && options.failOnDifferences))
            worst = status;
    };
    // The line of a comparison that never ran; the batch then ends with 2.
    auto emitError = [&emit, &note](size_t line, const Json& name, const std::string& message) {
        emit({{"line", line},
              {"name", name},
              {"folder", nullptr},
              {"status", "error"},
              {"pages", nullptr},
              {"pages_with_differences", nullptr},
              {"message", message}});
        note(2);
    };
    // Bad lines are reported at once and do not stop the others.
    std::deque<std::pair<size_t, BatchEntry>> queue;
    std::string text;
    // The index counts every line of the file, fillers and other shards' lines included, so index
    // + 1 is the number an editor shows.
    for (size_t index = 0; std::getline(file, text); ++index) {
        if (!options.shard.Takes(index) || IsManifestFiller(text))
            continue;
        std::string problem;
        if (auto entry = ParseManifestEntry(text, base, problem)) {
            queue.emplace_back(index + 1, std::move(*entry));
            continue;
        }
        // The problem goes to both outputs: as a message for people and as a result line whose
        // name is null, because a refused line may have none.
        say("manifest line " + std::to_string(index + 1) + ": " + problem);
        emitError(index + 1, nullptr,
                  "manifest line " + std::to_string(index + 1) + ": " + problem);
    }

    std::vector<Child> running;
    // At least one job, since with none the loop below would never start a child and never empty
    // the queue.
    const size_t jobs = size_t(std::max(1, options.jobs));
    bool interruptPassedOn = false;
    while (!queue.empty() || !running.empty()) {
        // Done once. Waiting entries are reported as cancelled and dropped, while running children
        // get the signal and stay in the list, so the loop goes on until their output has ended
        // and they are reported.
        if (InterruptRequested() && !interruptPassedOn) {
            interruptPassedOn = true;
            for (Child& child : running) {
                child.interrupted = true;
                kill(child.pid, SIGINT);
            }
            for (const auto& [line, entry] : queue) {
                emitError(line, entry.name, "cancelled before it started");
            }
            queue.clear();
        }
        while (!queue.empty() && running.size() < jobs) {
            Child child;
            // A copy, so the batch's minimum can be filled in before the command is built.
            BatchEntry entry = queue.front().second;
            // The line's own minimum wins over the batch's.
            if (!entry.minRegionPixels)
                entry.minRegionPixels = options.minRegionPixels;
            child.line = queue.front().first;
            child.name = entry.name;
            // With --resume, `new` reports a project an earlier run of the
            // same line made from the same inputs instead of making it again
            // (a second one would be "NAME-1").
            std::vector<std::string> args = NewCommandFor(
                entry, options.projectsDir, options.alignPages, options.reusePages, options.resume);
            // An entry that cannot be started is reported and takes up no job; it leaves the queue
            // either way, so it is not tried again.
            if (!SpawnChild(options, std::move(args), child)) {
                say("cannot start " + options.program + ": " + std::strerror(errno));
                emitError(child.line, child.name, "cannot start sidora-cli");
            } else {
                running.push_back(std::move(child));
            }
            queue.pop_front();
        }
        if (running.empty())
            continue;

        // Two entries per child in the order of `running`: child i has its output at 2 * i and its
        // messages at 2 * i + 1. The list must not change before they are read below. poll passes
        // over a descriptor of -1.
        std::vector<pollfd> fds;
        for (const Child& child : running) {
            fds.push_back({child.outFd, POLLIN, 0});
            fds.push_back({child.errFd, POLLIN, 0});
        }
        // A short wait, so that an interrupt is passed on promptly.
        if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR)
            break;
        char buffer[65536];
        for (size_t i = 0; i < running.size(); ++i) {
            Child& child = running[i];
            for (int side = 0; side < 2; ++side) {
                const pollfd& p = fds[2 * i + size_t(side)];
                int& fd = side == 0 ? child.outFd : child.errFd;
                // A hang-up must count as readable: a pipe whose writer has gone may report
                // nothing else, and only the read that returns 0 leads to its closing.
                if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // One read per pipe and round. Both pipes are emptied in turn, so a child that
                // writes much to one of them is not left blocked while the batch waits on the
                // other.
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    (side == 0 ? child.out : child.err).append(buffer, size_t(n));
                } else if (n == 0 || errno != EINTR) {
                    // `fd` refers to the child's own field, so -1 marks this side as ended for the
                    // next poll and for the check below. An interrupted read is simply tried again
                    // in the next round.
                    close(fd);
                    fd = -1;
                }
            }
        }
        for (auto it = running.begin(); it != running.end();) {
            if (it->outFd >= 0 || it->errFd >= 0) {
                ++it;
                continue;
            }
            int waitStatus = 0;
            // Collects the exit status, so that no finished child remains as a zombie; a wait
            // broken by a signal is repeated.
            while (waitpid(it->pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
            // A child ended by a signal has no exit status of its own and counts as 2, an error.
            const int status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 2;
            // The comparison's own messages, named by its line.
            std::istringstream lines(it->err);
            // Empty lines and lines holding a carriage return are not passed on. The 12 is the
            // length of "sidora-cli: ", removed so that the prefix does not appear twice.
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line.find('\r') == std::string::npos)
                    std::fprintf(err, "sidora-cli: line %zu (%s): %s\n", it->line, it->name.c_str(),
                                 line.compare(0, 12, "sidora-cli: ") == 0 ? line.c_str() + 12
                                                                          : line.c_str());
            const Json report = Report(*it, status);
            emit(report);
            // Taken from the report, not from the exit status, because Report may turn a 0 or 1
            // into an error.
            const std::string state = report["status"].get<std::string>();
            note(state == "same" ? 0 : state == "different" ? 1 : 2);
            it = running.erase(it);
        }
    }
    // An interrupted batch ends with 2 even when each child still finished normally.
    if (InterruptRequested())
        note(2);
    return worst;
}
