// The parts of TChildProcess and of the clock that are the same on every
// platform; what each platform keeps of a started program is in its own
// process_state.h, found through the platform's folder.

#include "platform/process.h"

#include "process_state.h"

namespace Platform {

namespace {

// How long the destructor waits, at most, for the end of what it kills.
constexpr int DestructorBoundMs = 1000;

}  // namespace

uint32_t TickCountMs() { return static_cast<uint32_t>(MonotonicNs() / 1000000u); }

TChildProcess::TChildProcess() : State(std::make_unique<TState>()) {}

TChildProcess::TChildProcess(TChildProcess&& other) noexcept = default;

// A moved-from process has no state; one never started, or already
// reaped, has nothing to kill.
TChildProcess::~TChildProcess() {
    if (State) KillAndReapAll(DestructorBoundMs);
}

int TChildProcess::Start(const std::string& path, const std::string& workDir) {
    return Start(path, workDir, TStartOptions {});
}

uint64_t TChildProcess::StartedAtNs() const { return State->StartNs; }
const TProgramEnd& TChildProcess::End() const { return State->End; }
const TResourceUsage& TChildProcess::Usage() const { return State->Used; }

}  // namespace Platform
