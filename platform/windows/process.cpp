// Starting, watching and ending the program under test on Windows.
//
// How it works: every run gets a job object of its own that kills whatever
// it holds when its last handle closes. The program is created suspended
// with a new console that has no window, with no handle inherited and
// its own folder as current directory, put into the job, and only then let
// run, so that nothing it starts can escape the job. The checker waits on
// the process handle together with the interrupt event, so it sleeps while
// the program runs. When the run is over (the program ended, its time ran
// out, or the checker was interrupted) the job is terminated, which ends
// the program and everything it started, and the checker waits until the
// job holds no process before the test's files are moved. Should the
// checker itself die in any way, the system closes its handles, and the
// last handle of the job takes every process of the run with it.
//
// The console control handler stands for POSIX's signal handlers: Ctrl-C,
// Ctrl-Break and the console's end set the interrupt and the event that a
// wait watches.

#include "platform/process.h"
#include "platform/windows/wide.h"

#include <windows.h>
#include <tlhelp32.h>

#include <csignal>

namespace Platform {

namespace {

// One Windows handle, closed when it goes.
class THandle {
public:
    THandle() = default;
    explicit THandle(HANDLE handle) : Handle(handle) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle() { Reset(); }

    HANDLE Get() const { return Handle; }
    explicit operator bool() const { return Handle != nullptr; }
    HANDLE Release() noexcept {
        HANDLE handle = Handle;
        Handle = nullptr;
        return handle;
    }
    void Reset(HANDLE handle = nullptr) noexcept {
        if (Handle != nullptr) ::CloseHandle(Handle);
        Handle = handle;
    }

private:
    HANDLE Handle = nullptr;
};

LARGE_INTEGER CounterFrequency() {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return frequency;
}

}  // namespace

uint64_t MonotonicNs() {
    // The performance counter is monotonic and far finer than the 10 to 16
    // milliseconds of GetTickCount64's steps.
    static const int64_t frequency = CounterFrequency().QuadPart;
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    const int64_t ticks = now.QuadPart;
    return static_cast<uint64_t>(ticks / frequency) * 1000000000u +
           static_cast<uint64_t>(ticks % frequency) * 1000000000u / static_cast<uint64_t>(frequency);
}

uint32_t TickCountMs() { return static_cast<uint32_t>(MonotonicNs() / 1000000u); }

namespace {

volatile LONG InterruptedBy = 0;
// Set by the handler, waited for beside the program, so that an interrupt
// that comes just before a wait begins still ends it. Manual reset: it
// stays set.
HANDLE InterruptEvent = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD type) {
    int signal = SIGTERM;
    if (type == CTRL_C_EVENT) signal = SIGINT;
    if (type == CTRL_BREAK_EVENT) signal = SIGBREAK;
    ::InterlockedCompareExchange(&InterruptedBy, signal, 0);
    if (InterruptEvent != nullptr) ::SetEvent(InterruptEvent);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        // The system ends the checker as soon as this returns; the check is
        // ending the program and putting its files back meanwhile, and the
        // checker's exit ends this thread with it.
        ::Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

void InstallInterruptHandlers() {
    if (InterruptEvent == nullptr) InterruptEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int InterruptSignal() { return static_cast<int>(InterruptedBy); }

int InterruptDescriptor() { return -1; }

void StopOnHangUpOf(int) {}

std::vector<pid_t> ChildProcesses() {
    std::vector<pid_t> pids;
    const DWORD self = ::GetCurrentProcessId();
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return pids;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == self) pids.push_back(static_cast<pid_t>(entry.th32ProcessID));
    ::CloseHandle(snapshot);
    return pids;
}

struct TChildProcess::TState {
    THandle Job;
    THandle Process;
    bool Ended = false;   // its exit code has been read
    uint64_t StartNs = 0; // just before the program was let run
};

TChildProcess::TChildProcess() : State(std::make_unique<TState>()) {}

TChildProcess::TChildProcess(TChildProcess&& other) noexcept = default;

uint64_t TChildProcess::StartedAtNs() const { return State->StartNs; }

TChildProcess::~TChildProcess() {
    if (State && State->Process) KillAndReapAll(1000);
}

int TChildProcess::Start(const std::string& path, const std::string& workDir) {
    THandle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return static_cast<int>(::GetLastError());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return static_cast<int>(::GetLastError());

    // Every field 0 but the window's (hidden), no standard handles given.
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info {};
    // The program inherits the error mode: a crash ends it at once, with
    // its exception code, instead of waiting in an error box or a debugger
    // that nobody sees until its time runs out.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const std::wstring application = Wide(path);
    const std::wstring folder = Wide(workDir);
    // No command line: the system gives the program its path alone, unquoted.
    // CREATE_NO_WINDOW gives the program a console of its own that has no
    // window at all: SW_HIDE alone is ignored by terminals that host
    // consoles in tabs (and without a display wine gives a console made
    // with CREATE_NEW_CONSOLE no working input), while this console is
    // there and stays empty, so a program reading it waits until its time
    // runs out.
    if (!::CreateProcessW(application.c_str(), nullptr, nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return static_cast<int>(::GetLastError());
    THandle process(info.hProcess);
    THandle thread(info.hThread);
    if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
        // Outside a job it could not be followed: it never runs.
        const int error = static_cast<int>(::GetLastError());
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), 1000);
        return error;
    }
    State->StartNs = MonotonicNs();
    ::ResumeThread(thread.Get());

    State->Job.Reset(job.Release());
    State->Process.Reset(process.Release());
    State->Ended = false;
    return 0;
}

bool TChildProcess::WaitForEnd(int timeoutMs) {
    if (!State->Process || State->Ended) return true;
    if (InterruptedBy != 0) return false;
    HANDLE handles[2] = {State->Process.Get(), InterruptEvent};
    const DWORD count = InterruptEvent != nullptr ? 2 : 1;
    const DWORD rc = ::WaitForMultipleObjects(count, handles, FALSE, timeoutMs < 0 ? 0 : timeoutMs);
    if (InterruptedBy != 0) return false;
    // A failed wait counts as ended, as a failed poll does on POSIX.
    return rc != WAIT_TIMEOUT;
}

void TChildProcess::KillGroup() {
    if (State->Job) ::TerminateJobObject(State->Job.Get(), 0);
}

uint32_t TChildProcess::ReapExitCode() {
    if (!State->Process || State->Ended) return 0;
    DWORD code = 1;
    if (!::GetExitCodeProcess(State->Process.Get(), &code)) code = 1;
    State->Ended = true;
    return code;
}

namespace {

// The number of processes still in the job; 0 when it cannot be read.
DWORD ActiveProcesses(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting {};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr))
        return 0;
    return accounting.ActiveProcesses;
}

}  // namespace

void TChildProcess::KillAndReapAll(int boundMs) {
    if (!State->Process) return;
    const uint32_t deadline = TickCountMs() + static_cast<uint32_t>(boundMs);
    KillGroup();
    ::WaitForSingleObject(State->Process.Get(), boundMs < 0 ? 0 : static_cast<DWORD>(boundMs));
    // What the program started goes at the same time; a terminated process
    // leaves the job only once it has let go of its files.
    while (State->Job && ActiveProcesses(State->Job.Get()) != 0 &&
           static_cast<int32_t>(TickCountMs() - deadline) < 0)
        ::Sleep(1);
    // Closing the job's last handle kills whatever might still be in it.
    State->Job.Reset();
    State->Process.Reset();
    State->Ended = true;
}

}  // namespace Platform
