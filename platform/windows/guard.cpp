// The guard on Windows. How the checker can end, and what follows:
// - it ends by itself, or by Ctrl-C, Ctrl-Break or its console's end: the
//   check has killed the program under test and put its files away;
// - any other end (killed from the task manager, a crash): the system
//   closes the checker's handles, and with the last handle of a run's job
//   object (kill on close) every process of that run dies; what the
//   journal records (placement_journal.h) is undone by the next check of
//   the same program folder.
// So no supervisor process is needed: the job object does its part.

#include "platform/guard.h"

namespace Platform {

void RunUnderGuard() {}

}  // namespace Platform
