// The command-line front end: runs one subcommand and returns the exit
// status (0 no differences, 1 differences found, 2 error).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline constexpr int kExitSame = 0;
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitError = 2;

// `args` without the program name. Results go to `out`, errors and progress
// to `err`.
int RunCli(const std::vector<std::string>& args, FILE* out, FILE* err);
