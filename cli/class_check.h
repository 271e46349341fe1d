#pragma once
// A whole class at once: otvetomer-cli --class SOLUTIONS TESTS.
//
// Every solution (a source file, an executable, or a subfolder holding
// one) is copied into a private working folder of its own and compiled
// there when it is a source. Then the class's work, its pairs of a
// solution and a test, is dealt out a few tests at a time to the jobs as
// they free up, each piece checked by a check of its own in a folder of
// its own holding a copy of the solution: this same executable started as
// "otvetomer-cli --json --explain --shared-rules FILE -- COPY TESTS",
// FILE holding the rules the class made whole once (its checker and
// interactor found, a package read, the layout found) with the piece's
// tests; its JSON lines are collected and put back in test
// order. Where the order of the tests counts (groups, an early stop) each
// solution is one check of all its tests instead. A check holds state for
// the whole process (its interrupt handlers, the subreaper that kills
// every new child after a run, the lock on the program's folder), so
// checks that run at once must be processes of their own; that also makes
// every rule of a single check (checker, limits, layout, sandbox) the
// class's, and the per-solution reports the same JSON as a single check's.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/class_compilers.h"
#include "cli/class_report.h"
#include "cli/command_line.h"

// Makes the private working folder of checks run as processes of their
// own (root gets its path), marked so that the next such check removes it
// should this one be killed; first removes those that killed checks left.
// Returns 0 or the system error.
int CreateWorkFolder(std::string& root);

// Runs the class check or the merge of a command line read as one:
// the table on out, what goes wrong on err. Returns the exit status.
int RunClassCommandLine(const TCommandLine& commandLine, std::FILE* out, std::FILE* err);

// One solution found in the solutions folder.
struct TSolutionEntry {
    std::string Name;    // the student
    std::string Source;  // the path inside the solutions folder
    std::string Path;    // the full path
};

// The solutions of a folder, or the one file given; skipped entries with
// the reason, in warnings. Returns an empty string or what is wrong.
std::string FindSolutions(const std::string& solutions, const std::vector<TCompiler>& compilers,
                          std::vector<TSolutionEntry>& found, std::vector<std::string>& warnings);
