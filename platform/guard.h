#pragma once
// The guard: the process the user starts stays behind as a supervisor that
// does nothing but wait, and the real checker runs as its child.
//
// How the checker can end, and what follows:
// - it ends by itself (any exit status): the guard exits with that status;
// - a stop signal (SIGINT, SIGTERM, SIGHUP) to either process: the guard
//   passes it on, the checker kills the program under test, puts the test's
//   files away and exits with 128 + the signal, which the guard exits with;
// - any other end (SIGKILL, SIGQUIT, a crash, exit() inside the toolkit when
//   the display is gone, the program under test killing it): the programs
//   under test become the guard's children, as it is their subreaper; the
//   guard kills and reaps every one of them, undoes what the checker's
//   journal records (placement_journal.h) and ends by the same signal;
// - the guard itself is killed: the checker gets SIGTERM (its parent-death
//   signal) and stops as for SIGTERM.
// Other signals that would end the guard (SIGQUIT, SIGUSR1, SIGALRM, ...)
// are passed on to the checker instead, so that the guard outlives it.

namespace Platform {

// Splits the process into guard and checker. Returns in the checker; the
// guard never returns. Where no guard can be made, returns unguarded.
void RunUnderGuard();

}  // namespace Platform
