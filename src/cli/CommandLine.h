// Parsing the arguments of the command-line front end.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct ParsedCommand {
    std::string name;                           // subcommand ("new", "list", ...)
    std::vector<std::string> positional;        // arguments that are no option
    std::vector<std::string> first;             // --first values
    std::vector<std::string> second;            // --second values
    std::map<std::string, std::string> values;  // --name, --threshold, --projects, ...
    std::vector<std::string> flags;             // --json, --reduce-errors, ...
    bool help = false;
    bool version = false;
    std::string error;  // non-empty: the arguments are wrong

    bool HasFlag(const std::string& flag) const;
    std::optional<std::string> Value(const std::string& key) const;
};

// Reads `args` (without the program name). Options may come in any order;
// "--key=value" and "--key value" are both accepted; "--" ends the options.
ParsedCommand ParseCommandLine(const std::vector<std::string>& args);

// The usage text of one subcommand, or of the program when `command` is
// empty or unknown.
std::string UsageText(const std::string& command);

// The one table of commands and options, as the parser uses it, for the
// bash completion: the command names; the options of `command` ("--"
// included, --help last); those of them that take a value.
std::vector<std::string> CommandNames();
std::vector<std::string> CommandOptions(const std::string& command);
std::vector<std::string> CommandValueOptions(const std::string& command);

// What `sidora-cli --completion-words [COMMAND] [--values]` prints for the
// bash completion (data/completion/sidora-cli), one word a line: the
// commands and the program's own options, or the options of COMMAND, or
// with --values only those that take a value. Empty for an unknown command.
std::string CompletionWords(const std::vector<std::string>& args);

// Reads a whole decimal number; nullopt for anything else.
std::optional<int> ParseInt(const std::string& text);
