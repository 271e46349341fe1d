#pragma once
// How otvetomer-cli ends, one name for each status in every mode (a
// check, its tests at once with --jobs, a class, a merge of reports). A
// signal that ends it is 128 + its number, as a shell reports it.

constexpr int ExitAllCorrect = 0;      // every test correct; a class or a merge: its table made
constexpr int ExitNotAllCorrect = 1;   // some test not correct
constexpr int ExitCheckFailed = 2;     // an error ended the check, the class or the merge
constexpr int ExitNothingToCheck = 3;  // no tests; a class: no solutions
constexpr int ExitUsage = 64;          // EX_USAGE of sysexits.h: the command line was wrong
