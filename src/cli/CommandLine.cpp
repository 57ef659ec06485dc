/*
 * Turns the arguments of the command-line front end into a ParsedCommand and builds the help and
 * completion texts. One static table maps each command to its options: the parser looks options up
 * in it and the completion functions list from it, so both accept the same set. The command order
 * and the usage texts are kept separately by hand and have to follow a change to the table. Wrong
 * arguments come back in the error field, and nothing is printed here. Option values stay text;
 * ParseInt is the helper that turns one into a number.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

// Keys are stored without the leading "--", the form the parser holds after cutting it off. A key
// belongs in one set only: the parser tries valueOptions first, so a flag of the same name would
// never be reached.
struct CommandInfo {
    std::set<std::string> valueOptions;
    std::set<std::string> flagOptions;
    bool takesLists = false;  // --first / --second
};

// The map is built on the first call and lives until the program ends. Each call returns the same
// object, which is why an iterator from one call may be compared with end() of another.
const std::map<std::string, CommandInfo>& Commands()
{
    // The fields of an entry are value options, flags and takesLists, in the order of CommandInfo.
    // "help" is missing on purpose, because the parser accepts it for each command without a
    // lookup.
    static const std::map<std::string, CommandInfo> commands = {
        {"new",
         {{"name", "threshold", "resolution", "projects", "masks", "min-region-pixels"},
          {"reduce-errors", "no-reduce-errors", "json", "align-pages", "no-align-pages",
           "reuse-pages", "no-reuse-pages", "resume"},
          true}},
        {"list", {{"projects"}, {"json"}, false}},
        {"show", {{"projects"}, {"json", "changes"}, false}},
        {"report", {{"projects"}, {"copy-images", "json"}, false}},
        {"recompare",
         {{"threshold", "projects", "masks", "min-region-pixels"},
          {"reduce-errors", "no-reduce-errors", "json"},
          false}},
        {"delete", {{"projects"}, {}, false}},
        {"images",
         {{"threshold", "projects", "min-region-pixels"},
          {"reduce-errors", "no-reduce-errors", "json"},
          false}},
        {"batch",
         {{"jobs", "shard", "projects", "min-region-pixels"},
          {"align-pages", "no-align-pages", "reuse-pages", "no-reuse-pages", "resume",
           "fail-on-differences"},
          false}},
    };
    return commands;
}

}  // namespace

// The order is written out because iterating the table would give the names alphabetically, with
// batch first. A command added to the table has to be added here as well, or help and completion
// leave it out.
std::vector<std::string> CommandNames()
{
    // In the order the help lists them.
    return {"new", "list", "show", "report", "recompare", "delete", "images", "batch"};
}

// The keys come from a std::set, so the result is in alphabetical order. An unknown command gives
// an empty list, not an error.
std::vector<std::string> CommandValueOptions(const std::string& command)
{
    const auto it = Commands().find(command);
    if (it == Commands().end())
        return {};
    std::vector<std::string> options;
    for (const std::string& key : it->second.valueOptions)
        options.push_back("--" + key);
    return options;
}

// Joins the value options, the flags, the list options where the command has them, and --help. For
// "list" that makes --projects, --json, --help; an unknown command gets nothing, not even --help.
std::vector<std::string> CommandOptions(const std::string& command)
{
    const auto it = Commands().find(command);
    if (it == Commands().end())
        return {};
    std::vector<std::string> options = CommandValueOptions(command);
    for (const std::string& flag : it->second.flagOptions)
        options.push_back("--" + flag);
    // The list options are in neither set, because they take any number of words and the parser
    // treats them apart; they have to be added by hand.
    if (it->second.takesLists) {
        options.push_back("--first");
        options.push_back("--second");
    }
    options.push_back("--help");
    return options;
}

// args[0] is the command and args[1] may be "--values". {"show"} gives --projects, --changes,
// --json and --help, one a line; {"show", "--values"} gives --projects alone. An unknown command
// leaves the word list empty and so the text too.
std::string CompletionWords(const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    if (args.empty()) {
        words = CommandNames();
        words.push_back("--help");
        words.push_back("--version");
    } else if (args.size() > 1 && args[1] == "--values") {
        words = CommandValueOptions(args[0]);
    } else {
        words = CommandOptions(args[0]);
    }
    std::string text;
    for (const std::string& word : words)
        text += word + "\n";
    return text;
}

// The flag is named without its dashes, as in HasFlag("json"). A flag given twice is stored twice,
// which makes no difference to this search.
bool ParsedCommand::HasFlag(const std::string& flag) const
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Keeps an option that was not given apart from one given an empty value: "--name=" yields an
// empty string, no --name yields nullopt.
std::optional<std::string> ParsedCommand::Value(const std::string& key) const
{
    const auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

// strtol does the reading, so leading white space and a sign are accepted: " 12" gives 12 and "-5"
// gives -5. Trailing characters are refused, as in "12x" or "12 ". Callers have to check the range
// that makes sense for their option.
std::optional<int> ParseInt(const std::string& text)
{
    // On an empty text strtol converts nothing and leaves `end` on the terminating zero, which the
    // test below would take for a valid 0.
    if (text.empty())
        return std::nullopt;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The bounds matter where long is wider than int: with a 64-bit long, 3000000000 sets no errno
    // and is stopped only by INT_MAX. With a 32-bit long the overflow shows in errno instead.
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// Works in one pass: program options, the command name, then that command's words and options,
// with a check for contradicting flags at the end. When `error` is set, the other fields hold just
// what was read up to then.
ParsedCommand ParseCommandLine(const std::vector<std::string>& args)
{
    ParsedCommand cmd;
    size_t i = 0;
    // Program-wide options before the subcommand.
    for (; i < args.size(); ++i) {
        // These count as program options only ahead of the command. "--version list" sets
        // `version` and still parses list, while "list --version" ends as an unknown option.
        if (args[i] == "--help" || args[i] == "-h")
            cmd.help = true;
        else if (args[i] == "--version")
            cmd.version = true;
        else
            break;
    }
    // Help or version alone is a complete command line, so `name` may be empty without an error.
    if (i == args.size()) {
        if (!cmd.help && !cmd.version)
            cmd.error = "no command given";
        return cmd;
    }
    // The first word that is no program option is taken as the command, whatever it looks like:
    // "--json list" gives "unknown command '--json'". After this, `i` stands on the first argument
    // of the command.
    cmd.name = args[i++];
    const auto info = Commands().find(cmd.name);
    if (info == Commands().end()) {
        cmd.error = "unknown command '" + cmd.name + "'";
        return cmd;
    }

    // While this is set, plain words go to that list; otherwise they are positional. In "new
    // --first a.pdf b.pdf --json c.pdf" the first list gets a.pdf and b.pdf, and c.pdf becomes
    // positional because --json closed the list.
    std::vector<std::string>* list = nullptr;  // the --first/--second being filled
    bool optionsEnded = false;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only a leading "--" makes an option, so "-" and "-5" are plain words here, with -h as
        // the one exception. The optionsEnded test comes first, so that after "--" even
        // "--odd.pdf" or "-h" is taken as a plain word.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (arg == "-h" && !optionsEnded) {
                cmd.help = true;
                continue;
            }
            if (list)
                list->push_back(arg);
            else
                cmd.positional.push_back(arg);
            continue;
        }
        // The separator also closes an open list, so the words after it are positional. A list
        // entry that starts with dashes can still be given inline, as in "--first=--odd.pdf".
        if (arg == "--") {
            optionsEnded = true;
            list = nullptr;
            continue;
        }
        std::string key = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first '=' only, so "--name=a=b" gives the key "name" and the value "a=b".
        if (const auto eq = key.find('='); eq != std::string::npos) {
            inlineValue = key.substr(eq + 1);
            key.resize(eq);
        }
        // Any option closes the list before it is looked at; only --first and --second open one
        // again below.
        list = nullptr;
        // Help does not end the parsing, so `help` and `error` can both be set when a later option
        // is wrong.
        if (key == "help") {
            cmd.help = true;
        } else if (info->second.takesLists && (key == "first" || key == "second")) {
            // The list stays open after an inline value: "--first=a.pdf b.pdf" adds both files.
            // Giving --first again appends to the same list instead of starting it over.
            list = key == "first" ? &cmd.first : &cmd.second;
            if (inlineValue)
                list->push_back(*inlineValue);
        } else if (info->second.valueOptions.count(key)) {
            // Both forms assign to the map, so when an option is repeated the last value wins.
            if (inlineValue) {
                cmd.values[key] = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value without a look at its form, so it may
                // start with dashes: "--name --json" stores "--json" as the name and sets no flag.
                // The increment keeps the loop from reading the value again.
                cmd.values[key] = args[++i];
            } else {
                // Reached only when the option is the last argument. An inline empty value, as in
                // "--name=", counts as given.
                cmd.error = "option --" + key + " needs a value";
                return cmd;
            }
        } else if (info->second.flagOptions.count(key) && !inlineValue) {
            // A flag with an inline value does not get here: "--json=1" falls through to the
            // unknown option error, which quotes the argument as typed.
            cmd.flags.push_back(key);
        } else {
            cmd.error = "unknown option '" + arg + "' for '" + cmd.name + "'";
            return cmd;
        }
    }
    // Checked after the loop, so the order of the two flags does not matter. If several pairs
    // contradict each other, the later check overwrites the message of the earlier one.
    if (cmd.HasFlag("reduce-errors") && cmd.HasFlag("no-reduce-errors"))
        cmd.error = "--reduce-errors and --no-reduce-errors exclude each other";
    if (cmd.HasFlag("align-pages") && cmd.HasFlag("no-align-pages"))
        cmd.error = "--align-pages and --no-align-pages exclude each other";
    if (cmd.HasFlag("reuse-pages") && cmd.HasFlag("no-reuse-pages"))
        cmd.error = "--reuse-pages and --no-reuse-pages exclude each other";
    // The number of positional words, empty lists and the form of the values have not been checked
    // at this point.
    return cmd;
}

// A command found in the map gets its text unchanged. Any other name gets the whole help, which is
// put together anew on each call from the same texts.
std::string UsageText(const std::string& command)
{
    // The whole help below splits these texts by their layout: the first line starts with "usage:
    // ", further usage lines start with a space, and the first line of the description must not,
    // or it would be joined to the usage.
    static const std::map<std::string, std::string> texts = {
        {"new",
         "usage: sidora-cli new --first PDF... --second PDF... [--name NAME] [--threshold N]\n"
         "                      [--reduce-errors | --no-reduce-errors] [--resolution DPI]\n"
         "                      [--align-pages | --no-align-pages] [--masks FILE] [--json]\n"
         "                      [--reuse-pages | --no-reuse-pages] [--resume] [--projects DIR]\n"
         "                      [--min-region-pixels N]\n"
         "Makes a comparison project: renders every page of both lists, compares the pages\n"
         "pair by pair and stores the results in the projects folder. A folder in a list adds\n"
         "every PDF below it. Prints the project's name and its page table, or with --json\n"
         "the project as show --json gives it. --align-pages pairs the same pages even where\n"
         "one set has pages inserted or deleted; a page found in one set only is compared\n"
         "with a blank page, and a page moved elsewhere is paired with its old version and\n"
         "warned \"Page moved from N to M\" (its page numbers in the first and the second\n"
         "documents). --min-region-pixels N: a changed region of fewer than N red pixels\n"
         "at 72 dpi (N x (DPI/72)^2, rounded, at other resolutions) does not make its page\n"
         "different (default: the Preferences' value, 0: every region counts); the\n"
         "project records it. --masks FILE keeps the masks of FILE in the project: no\n"
         "difference is counted under them. A line of FILE is PAGE X0 Y0 X1 Y1: the page\n"
         "pair's number over the project (from 1) or * for every page, then the top-left\n"
         "and bottom-right corners in PDF points of the displayed page, from its top-left\n"
         "corner; blank lines and lines starting with # are skipped. A page of the second\n"
         "list proved to render exactly as its first-list page gets a copy of that page's\n"
         "image instead of being rendered again; --no-reuse-pages renders every page\n"
         "(default: the Preferences' setting, on unless changed). --json (and show\n"
         "--json) tells \"reused_pages\", the number of pages copied so. With --resume, a\n"
         "complete project of the name made from the very same inputs (each document\n"
         "unchanged since, the same settings and masks) is reported instead of being made\n"
         "again, with \"resumed\": true in its JSON.\n"},
        {"list", "usage: sidora-cli list [--json] [--projects DIR]\n"
                 "Prints the name of every project in the projects folder, one a line; with\n"
                 "--json an array of {\"name\", \"folder\"}.\n"},
        {"show",
         "usage: sidora-cli show NAME [--json | --changes] [--projects DIR]\n"
         "Prints the pages of a project, the most different first: percentage, both PDFs\n"
         "with their pages, and any warning. With --changes: one line per changed region,\n"
         "the pages in the same order and each page's regions largest first, as\n"
         "PAIR TAB PAGES TAB KIND TAB BEFORE TAB AFTER: the pair (\"pair 3\"), the pages\n"
         "(\"a.pdf page 3 / b.pdf page 3\"), the kind of the change (\"text\": the words\n"
         "differ; \"same text\": the same words drawn differently; \"graphics\": no\n"
         "words on either side; \"unknown\": the words were not recorded, as for a page\n"
         "whose PDFs were gone when it first changed), then the words of each document\n"
         "inside the region, in reading order (\"?\" when not known), and a last field\n"
         "\"below the minimum size\" on a region smaller than the project's minimum.\n"
         "With --json: {\"name\", \"folder\",\n"
         "\"different\", \"aligned\", \"threshold\", \"reduce_errors\", \"resolution\",\n"
         "\"reused_pages\", \"pages_left_to_review\", \"masks\", \"pages\": [{\"pair\",\n"
         "\"resolution\", \"percent\", \"percent_value\", \"different\", \"diff\", \"first\":\n"
         "{\"image\", \"pdf\", \"page\"}, \"second\": {...}, \"warning\", \"only_in\",\n"
         "\"moved_from\", \"reviewed\", \"regions\"}], \"min_region_pixels\"}; \"pair\" is the "
         "page pair's number, the one a\n"
         "masks file names; \"regions\" are the page's changed regions, largest first,\n"
         "each {\"x\", \"y\", \"width\", \"height\", \"pixels\"} in pixels of the\n"
         "difference image (at \"resolution\" dots per inch) and \"points\" {\"x0\",\n"
         "\"y0\", \"x1\", \"y1\"} on the displayed page, \"below_minimum\", \"text\"\n"
         "{\"first\", \"second\"} the words of each document inside it (null when not\n"
         "known) and \"kind\" as for --changes; \"masks\" are the project's\n"
         "masks, each {\"page\" (a number or \"*\"), \"x0\", \"y0\", \"x1\", \"y1\"} in\n"
         "points.\n"},
        {"report",
         "usage: sidora-cli report NAME DIR [--copy-images] [--json] [--projects DIR]\n"
         "Writes a report of a project into the folder DIR (made when missing):\n"
         "index.html (a summary, the changed pages with the words of each change, then\n"
         "the identical pages folded in page order, a thumbnail of every page),\n"
         "report.json (as show --json) and junit.xml (one test case per page pair, whose\n"
         "failure names the words of each change). The links to the full images point\n"
         "into the project folder; --copy-images copies the images into DIR/images, so\n"
         "that the folder works on its own. --json prints what was written: {\"folder\",\n"
         "\"index\", \"files\" (relative to DIR), \"copied_images\", \"pages\",\n"
         "\"pages_with_changes\", \"changes\": {\"text\", \"same text\", \"graphics\",\n"
         "\"unknown\"}}. Exit status as for show.\n"},
        {"recompare",
         "usage: sidora-cli recompare NAME [--threshold N] [--reduce-errors | --no-reduce-errors]\n"
         "                            [--masks FILE] [--json] [--projects DIR]\n"
         "                            [--min-region-pixels N]\n"
         "Compares every page of a project again from its stored page images, with the\n"
         "project's masks. The threshold, \"Reduce errors\" and the minimum region size\n"
         "are those the project was compared with, unless named. --masks FILE replaces the masks "
         "by those of FILE\n"
         "(as for new); an empty FILE removes them.\n"},
        {"delete", "usage: sidora-cli delete NAME... [--projects DIR]\n"
                   "Removes projects with their folders.\n"},
        {"images", "usage: sidora-cli images FIRST SECOND OUT.png [--threshold N]\n"
                   "                         [--reduce-errors | --no-reduce-errors] [--json]\n"
                   "                         [--min-region-pixels N]\n"
                   "Compares two images (PNG, TIFF or JPEG, told apart by their first bytes) and\n"
                   "writes the difference image as PNG; prints the number of red pixels and the\n"
                   "percentage. \"Reduce errors\" is off unless asked for. With a minimum region\n"
                   "size (as for new) only regions of at least that size make the images\n"
                   "different.\n"},
        {"batch",
         "usage: sidora-cli batch MANIFEST [--jobs N] [--shard I/N] [--resume]\n"
         "                        [--align-pages | --no-align-pages]\n"
         "                        [--reuse-pages | --no-reuse-pages] [--projects DIR]\n"
         "                        [--fail-on-differences] [--min-region-pixels N]\n"
         "Makes one project for each line of MANIFEST, N at a time (default 1). A line is a\n"
         "JSON object: {\"name\": NAME, \"first\": [PDF...], \"second\": [PDF...]} with\n"
         "optional \"threshold\", \"reduce_errors\", \"resolution\", \"masks\" (a masks file,\n"
         "as for new --masks), \"min_region_pixels\" (which wins over --min-region-pixels)\n"
         "and \"align_pages\" (which wins over --align-pages); relative\n"
         "paths are taken from the manifest's folder;\n"
         "blank lines and lines starting with # are skipped. --shard I/N takes only the lines "
         "whose number, counted from 0, leaves\n"
         "I when divided by N. --reuse-pages and --no-reuse-pages pass on to each new.\n"
         "Prints one JSON line per comparison: {\"line\", \"name\",\n"
         "\"folder\", \"status\": \"same\" | \"different\" | \"error\", \"pages\",\n"
         "\"pages_with_differences\", \"message\"}. --resume passes on to each new: a line\n"
         "whose complete project was made from the very same inputs (each document\n"
         "unchanged since, the same settings and masks) reports that project, with\n"
         "\"resumed\": true, instead of making it again. The batch exits 0 when every\n"
         "comparison ran,\n"
         "whatever it found, and 2 when any failed; with --fail-on-differences it exits 1\n"
         "when comparisons ran and some found differences.\n"},
    };
    if (const auto it = texts.find(command); it != texts.end())
        return it->second;
    // The whole help: also the source of the manual page, so it holds
    // every command, the exit statuses and the JSON.
    std::string all =
        "Usage: sidora-cli [--version] [--help] COMMAND [OPTIONS]\n"
        "Finds the visual differences between two sets of PDF documents, page by page.\n\n"
        "Commands:\n"
        "  new        make a project from two lists of PDFs\n"
        "  list       list the projects\n"
        "  show       print the pages of a project\n"
        "  report     write a report of a project into a folder\n"
        "  recompare  compare a project again with other settings\n"
        "  delete     remove projects\n"
        "  images     compare two images\n"
        "  batch      make many projects from a manifest\n\n"
        "Options:\n"
        "  --projects DIR  (every command) the projects folder to use; the one set in the\n"
        "                  window's Preferences otherwise\n"
        "  --help          print this help, or after a command that command's help\n"
        "  --version       print the version\n"
        "Options take their value as --key VALUE or --key=VALUE; each command's own\n"
        "options follow.\n";
    // Each command under a heading of its own: its usage on one line, then
    // its description, indented, so that the manual page (help2man) keeps
    // them apart.
    for (const std::string& name : CommandNames()) {
        // at() throws std::out_of_range for a name without a text, so each name in CommandNames()
        // needs an entry in the map.
        std::istringstream lines(texts.at(name));
        std::string usage, description;
        for (std::string line; std::getline(lines, line);) {
            // The prefix is 7 characters long, and the synopsis is what follows it.
            if (line.compare(0, 7, "usage: ") == 0) {
                usage = line.substr(7);
            } else if (description.empty() && !line.empty() && line[0] == ' ') {
                // Joins the wrapped usage lines with one space each, so for images "[--threshold
                // N]" is followed directly by "[--reduce-errors". Once the description has begun,
                // an indented line belongs to it. A usage line of spaces alone would make append
                // throw, as no position is found.
                usage += ' ';
                usage.append(line, line.find_first_not_of(' '));
            } else {
                description.append("  ").append(line).append("\n");
            }
        }
        all.append("\nCommand ").append(name).append(":\n  ").append(usage).append("\n\n");
        all += description;
    }
    // The statuses repeat kExitSame, kExitDifferent and kExitError of Cli.h as plain text and have
    // to change with them.
    all += "\n"
           "Exit status:\n"
           "  0  no differences were found (or the command had nothing to compare); for\n"
           "     batch: every comparison ran, whatever it found\n"
           "  1  differences were found (batch: only with --fail-on-differences)\n"
           "  2  an error, a bad argument, or the run was cancelled with Ctrl+C; for batch:\n"
           "     a line was bad or a comparison failed\n"
           "\n"
           "JSON output:\n"
           "  show --json, new --json and recompare --json print one object: \"name\",\n"
           "  \"folder\", \"different\" (true when any page has red pixels; with a minimum\n"
           "  region size, a region of at least that size) and \"pages\", the\n"
           "  pages in the viewer's order, each with \"percent\" (the text the difference\n"
           "  image is named after), \"percent_value\" (the same as a number), \"different\",\n"
           "  \"diff\" (the difference image), \"first\" and \"second\" (each with \"image\",\n"
           "  \"pdf\" and \"page\"), \"warning\", \"only_in\" and \"regions\" (see show); the\n"
           "  project also tells \"aligned\" and \"reused_pages\" (null when not\n"
           "  recorded). list --json prints an array of {\"name\", \"folder\"};\n"
           "  images --json prints {\"red_pixels\", \"percent\",\n"
           "  \"percent_value\", \"different\", \"min_region_pixels\",\n"
           "  \"regions_below_minimum\", \"warning\"}; batch prints one object a line as its help "
           "says.\n";
    return all;
}
