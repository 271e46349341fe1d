#pragma once
// The tests of one program shared among checks that run at once:
// otvetomer-cli --jobs N PROGRAM TESTS.
//
// The tests are dealt out in their order, in shares that get smaller as
// fewer are left, to N jobs, each with a private working folder of its
// own holding a copy of the program, so that no two tests that run at once
// share an input.txt. Each share is a check of its own, this same
// executable started as "otvetomer-cli --json --only-tests N,M,... [the
// options] -- COPY TESTS" in its job's folder. Their JSON lines are
// gathered into the log the check of all tests in one go prints, test by
// test in the order of the tests: a line waits only for the tests before
// it. Stopping early (--fail-fast, --max-time-limits) and the answers not
// saved go by that order too.

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_observer.h"
#include "engine/engine.h"

// True when the command line asks for the tests shared among checks: N of
// them at once, the check itself no share of another.
bool SharesTests(const TCommandLine& commandLine);

// Runs the check as RunCheck does, with the same calls of the observer
// (and the same errors), in shares at once; the check of all tests in one
// go where there is nothing to run (no test, a test folder that cannot be
// read).
void RunCheckInShares(const TCheckSettings& settings, const TCheckRules& rules, TConsoleObserver& observer,
                      const TCommandLine& commandLine);
