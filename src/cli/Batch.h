// `sidora-cli batch`: many comparisons from a manifest, each made by a
// `sidora-cli new` of its own, several at a time, optionally only one
// shard of the manifest so that a cluster's job scheduler can spread it
// over machines that share one projects folder.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// One comparison of a manifest.
struct BatchEntry {
    std::string name;
    std::vector<std::string> first, second;  // absolute paths
    std::optional<int> threshold;
    std::optional<bool> reduceErrors;
    std::optional<int> resolution;
    std::optional<bool> alignPages;
    std::optional<std::string> masks;  // absolute path of a masks file
    // "min_region_pixels": the minimum region size, in pixels at 72 dpi.
    std::optional<int> minRegionPixels;
};

// Reads one manifest line (a JSON object). Relative document paths are
// taken from `baseFolder`. nullopt with `error` set when the line is not a
// usable comparison.
std::optional<BatchEntry> ParseManifestEntry(const std::string& line, const std::string& baseFolder,
                                             std::string& error);

// Whether a manifest line holds no comparison (blank, or a # comment).
bool IsManifestFiller(const std::string& line);

// "I/N": this task's part of the manifest.
struct Shard {
    int index = 0;
    int count = 1;
    // The lines with this number (from 0) belong to the shard.
    bool Takes(size_t line) const { return line % size_t(count) == size_t(index); }
};
std::optional<Shard> ParseShard(const std::string& text);

// The arguments of the `sidora-cli new` that makes `entry` (without the
// program name); `projectsDir` empty: the configured folder. The entry's
// own "align_pages" wins over the batch's `alignPages`; `reusePages` set
// passes --reuse-pages or --no-reuse-pages on; `resume` passes --resume on.
std::vector<std::string> NewCommandFor(const BatchEntry& entry, const std::string& projectsDir,
                                       std::optional<bool> alignPages = std::nullopt,
                                       std::optional<bool> reusePages = std::nullopt,
                                       bool resume = false);

struct BatchOptions {
    std::string manifest;
    int jobs = 1;
    Shard shard;
    std::string projectsDir;         // absolute, or empty for the configured folder
    std::string program;             // the sidora-cli to run for each comparison
    std::optional<bool> alignPages;  // --align-pages / --no-align-pages
    std::optional<bool> reusePages;  // --reuse-pages / --no-reuse-pages
    // --min-region-pixels, for the lines that name no "min_region_pixels".
    std::optional<int> minRegionPixels;
    bool resume = false;             // --resume: keep complete projects of the same inputs
    bool failOnDifferences = false;  // differences make the batch exit 1
};

// Runs the batch; one JSON line per comparison on `out`, messages on `err`.
// Returns 0 when every comparison ran, whatever it found (a scheduler then
// records success), 1 instead when `failOnDifferences` and some found
// differences, 2 when a line was bad, a comparison failed or the batch was
// interrupted (Ctrl+C stops starting comparisons and cancels the running
// ones as `new` is cancelled).
int RunBatch(const BatchOptions& options, FILE* out, FILE* err);
