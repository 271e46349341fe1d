#pragma once
// The start of a program as process.cpp makes it, for the sandbox
// (sandbox.cpp), whose first process starts each program the same way
// and must not allocate: it is a copy of a checker that may have threads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/types.h>

#include "platform/process.h"

namespace Platform {

// What a sandbox adds to a start, applied in the started process just
// before it becomes the program.
struct TConfinement {
    const char* TempFolderVariable = nullptr;  // "TMPDIR=...", in place of TMPDIR, TMP and TEMP
    int Ruleset = -1;                          // a Landlock ruleset to enforce, or -1
    uint64_t FileSizeLimit = 0;                // RLIMIT_FSIZE, 0: none
    uint64_t ProcessLimit = 0;                 // RLIMIT_NPROC, 0: none
    bool DieWithChecker = false;               // killed when the checker's thread ends
    // The root of its own the program is shut in (the same paths inside),
    // or nullptr: the whole file tree.
    const char* Root = nullptr;
};

// What the child of a start needs. It lives in the memory of the process
// that starts it, which the child shares until it executes the program;
// the child writes back the moment it did so, or why it could not.
struct TSpawnRequest {
    const char* Path;
    char* const* Argv;
    const char* WorkDir;      // nullptr: stay where the starter is
    int StandardInput;        // the console's read end, or the caller's
    int StandardOutput;       // /dev/null, or the caller's
    int StandardError;        // /dev/null, or the caller's
    TStartLimits Limits;      // the child sets the address space bound
    int Terminal;             // the checker's controlling terminal, or -1
    const int* ResetSignals;  // dispositions that are not the default
    std::size_t ResetCount;
    const TConfinement* Confinement;  // nullptr: none
    char* const* Environment;         // nullptr: the starter's
    uint64_t StartNs;                 // set by the child just before it executes
    int Error;                        // set by the child when the start fails
};

// Starts the request's program as the leader of a process group of its
// own, on the given stack (StackSize bytes); 0 or an errno. Allocates
// nothing.
int SpawnRequested(TSpawnRequest& request, void* stack, pid_t& pid, int& pidFd);
constexpr std::size_t SpawnStackSize = 256 * 1024;

// Sets a resource's bound, hard and soft alike, so that a program cannot
// raise it again; a bound of the user's own that is tighter stays. 0 (or
// value 0: no bound to set) or an errno. Allocates nothing.
int SetBound(int resource, uint64_t value);

// Adds what wait4 reported of a reaped process (and of the children it
// waited for itself) to usage. Allocates nothing.
void AddUsage(TResourceUsage& usage, const rusage& reaped);

// The environment a program in a sandbox gets, made from the checker's as
// it is now: PATH, the locale's variables, TERM where it is set, HOME and
// TMPDIR in its private temporary folder, and the variables kept by name;
// nothing else.
std::vector<std::string> SandboxEnvironment(const TConfinement& confinement, const std::vector<std::string>& kept);

// The signals a start sets back to their defaults, and the silent console
// and /dev/null a start uses by default: made once, before a sandbox's
// first process is made, so that it finds them ready.
const int* SignalsToResetList(std::size_t& count);
int SilentConsole();
int NullDevice();

// The sandbox's side of TChildProcess (sandbox.cpp): whether the sandbox
// starts its programs through its first process, a start there, and the
// end of a run (every process of it killed and reaped).
struct TSandboxRun {
    int WaitFd = -1;  // readable once the run has ended

    uint64_t StartNs = 0;
};
struct TSandboxEnd {
    int Status = 0;  // as waitpid gives it
    bool Reaped = false;
    bool Lost = false;   // the keeper went without a word of the end
    uint64_t EndNs = 0;  // when the keeper saw it end; 0: killed
    TResourceUsage Usage;
};
bool SandboxHasKeeper(const TSandbox& sandbox);
const TConfinement* SandboxConfinement(const TSandbox& sandbox, int profile);
int SandboxStart(TSandbox& sandbox, int profile, const std::string& path, const std::string& workDir,
                 const TStartOptions& options, TSandboxRun& run);
TSandboxEnd SandboxFinish(TSandbox& sandbox);
// The pid of a pidfd's process as this process sees it, or -1; the
// sandbox's running program's.
pid_t PidOfPidFd(int pidFd);
pid_t SandboxProgramPid(const TSandbox& sandbox);
// After every run: the private temporary folder emptied.
void SandboxAfterRun(TSandbox& sandbox, int profile);

}  // namespace Platform
