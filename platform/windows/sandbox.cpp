// The sandbox on Windows: a first layer around the job object that every
// program runs in. It confines no file, network or process access: the
// program has every right of the checker's user, and Missing says so.
//
// What it does: each run's job has a bound on the processes it may hold
// at once (the system refuses one more and tells the job's completion
// port; where a system tells only of each new process, the watch counts
// them itself), and the user-interface restrictions of a job: no handle
// of another process's windows, no clipboard, no global atoms, no system
// parameters or display settings, no switching or making desktops, no
// logging off. One thread per check reads the completion port of all the
// check's jobs and ends a job that passes its bound, every process of it
// with the exit code STATUS_QUOTA_EXCEEDED. The program's environment
// holds PATH, SystemRoot and the locale's variables as the checker has
// them, the names the start keeps, and TEMP and TMP naming a private
// folder of the profile's own, emptied after every run and removed with
// the sandbox.

#include "platform/windows/sandbox_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/placement_journal.h"
#include "platform/windows/wide.h"

namespace Platform {

namespace {

constexpr DWORD UiRestrictions = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                                 JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                                 JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                                 JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_WRITECLIPBOARD;

// The key that tells the watch to end; every job's key is above it.
constexpr ULONG_PTR StopKey = 0;

// The bound on processes at once that the test-only setting
// OTVETOMER_TEST_SANDBOX lowers ("processes=N"), so that a test need not
// start hundreds of processes; 0: not lowered.
uint64_t TestProcessCap() {
    const char* setting = std::getenv("OTVETOMER_TEST_SANDBOX");
    if (setting == nullptr) return 0;
    const char* at = std::strstr(setting, "processes=");
    return at != nullptr ? std::strtoull(at + 10, nullptr, 10) : 0;
}

DWORD ActiveProcesses(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting {};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr))
        return 0;
    return accounting.ActiveProcesses;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

struct TSandbox::TState {
    std::vector<TMissingPart> Missing;
    uint64_t ProcessLimit = 0;             // processes of a job at once; 0: no bound
    bool UiRestricted = false;             // the system takes a job's restrictions
    std::vector<std::string> TempFolders;  // one per profile

    // The watch: a completion port for every job of the check, read by
    // one thread, and the jobs it watches by key (a handle of its own to
    // each, and whether it ended it).
    struct TWatched {
        HANDLE Job = nullptr;
        bool Over = false;
    };
    HANDLE Port = nullptr;
    std::thread Watcher;
    std::mutex Lock;
    std::map<ULONG_PTR, TWatched> Jobs;
    ULONG_PTR NextKey = StopKey + 1;

    void Watch() {
        for (;;) {
            DWORD message = 0;
            ULONG_PTR key = StopKey;
            LPOVERLAPPED detail = nullptr;
            if (!::GetQueuedCompletionStatus(Port, &message, &key, &detail, INFINITE)) {
                if (detail == nullptr) return;  // the port itself failed
                continue;
            }
            if (key == StopKey) return;
            if (message != JOB_OBJECT_MSG_NEW_PROCESS && message != JOB_OBJECT_MSG_ACTIVE_PROCESS_LIMIT) continue;
            std::lock_guard<std::mutex> hold(Lock);
            const auto watched = Jobs.find(key);
            if (watched == Jobs.end() || watched->second.Over) continue;
            if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_LIMIT || ActiveProcesses(watched->second.Job) > ProcessLimit) {
                watched->second.Over = true;
                ::TerminateJobObject(watched->second.Job, ProcessLimitExitCode);
            }
        }
    }

    ~TState() {
        if (Watcher.joinable()) {
            ::PostQueuedCompletionStatus(Port, 0, StopKey, nullptr);
            Watcher.join();
        }
        for (auto& [key, watched] : Jobs) ::CloseHandle(watched.Job);
        if (Port != nullptr) ::CloseHandle(Port);
        for (const std::string& folder : TempFolders) RemovePrivateFolder(folder);
    }
};

TSandbox::TSandbox() : State(std::make_unique<TState>()) {}
TSandbox::~TSandbox() = default;

int TSandbox::Open(const TSandboxSettings& settings) {
    TState& state = *State;
    state.Missing = {
        {"confinement (Windows has no sandbox yet): the program runs with all the rights of the user "
         "who checks, and can read the answers, change the tests and reach the network",
         "изоляции (на Windows песочницы пока нет): программа работает со всеми правами "
         "пользователя, который проверяет, и может прочесть ответы, изменить тесты и выйти в сеть"}};
    state.ProcessLimit = settings.ProcessLimit;
    if (const uint64_t cap = TestProcessCap(); cap != 0 && (state.ProcessLimit == 0 || cap < state.ProcessLimit))
        state.ProcessLimit = cap;

    // Whether the system takes a job's user-interface restrictions, tried
    // on a job of its own.
    HANDLE probe = ::CreateJobObjectW(nullptr, nullptr);
    if (probe == nullptr) return static_cast<int>(::GetLastError());
    JOBOBJECT_BASIC_UI_RESTRICTIONS ui {UiRestrictions};
    state.UiRestricted = ::SetInformationJobObject(probe, JobObjectBasicUIRestrictions, &ui, sizeof ui) != FALSE;
    const DWORD uiError = state.UiRestricted ? 0 : ::GetLastError();
    ::CloseHandle(probe);
    if (!state.UiRestricted)
        state.Missing.push_back({"the job's limits on windows, the clipboard and the session (refused: system error " +
                                     std::to_string(uiError) + ")",
                                 "ограничений задания на окна, буфер обмена и сеанс (отказ: системная ошибка " +
                                     std::to_string(uiError) + ")"});

    for (std::size_t i = state.TempFolders.size(); i < settings.Profiles.size(); ++i) {
        std::string folder;
        if (int error = CreatePrivateFolder(folder); error != 0) return error;
        state.TempFolders.push_back(folder);
    }
    if (state.ProcessLimit != 0 && state.Port == nullptr) {
        state.Port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        if (state.Port == nullptr) return static_cast<int>(::GetLastError());
        state.Watcher = std::thread([&state] { state.Watch(); });
    }
    return 0;
}

const std::vector<TMissingPart>& TSandbox::Missing() const { return State->Missing; }
uint64_t TSandbox::FileSizeLimit() const { return 0; }
// The program runs in its own folder: there is no copy of it to bound.
const std::string& TSandbox::FilesFolder() const {
    static const std::string none;
    return none;
}
uint64_t TSandbox::FolderSizeLimit() const { return 0; }
bool TSandbox::FolderOverLimit() const { return false; }
bool TSandbox::FolderWasOverLimit() const { return false; }

int SandboxJoin(TSandbox& sandbox, HANDLE job, JOBOBJECT_EXTENDED_LIMIT_INFORMATION& limits, uintptr_t& key) {
    TSandbox::TState& state = *sandbox.State;
    key = StopKey;
    if (state.ProcessLimit != 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
        limits.BasicLimitInformation.ActiveProcessLimit =
            static_cast<DWORD>(std::min<uint64_t>(state.ProcessLimit, MAXDWORD));
    }
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return static_cast<int>(::GetLastError());
    if (state.UiRestricted) {
        JOBOBJECT_BASIC_UI_RESTRICTIONS ui {UiRestrictions};
        if (!::SetInformationJobObject(job, JobObjectBasicUIRestrictions, &ui, sizeof ui))
            return static_cast<int>(::GetLastError());
    }
    if (state.Port == nullptr) return 0;
    HANDLE own = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), job, ::GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return static_cast<int>(::GetLastError());
    {
        std::lock_guard<std::mutex> hold(state.Lock);
        key = state.NextKey++;
        state.Jobs[key] = {own, false};
    }
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT port {reinterpret_cast<PVOID>(key), state.Port};
    if (!::SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &port, sizeof port)) {
        const int error = static_cast<int>(::GetLastError());
        SandboxLeave(sandbox, key);
        key = StopKey;
        return error;
    }
    return 0;
}

uint64_t SandboxLeave(TSandbox& sandbox, uintptr_t key) {
    TSandbox::TState& state = *sandbox.State;
    if (key == StopKey) return 0;
    std::lock_guard<std::mutex> hold(state.Lock);
    const auto watched = state.Jobs.find(key);
    if (watched == state.Jobs.end()) return 0;
    const bool over = watched->second.Over;
    ::CloseHandle(watched->second.Job);
    state.Jobs.erase(watched);
    return over ? state.ProcessLimit : 0;
}

std::wstring SandboxEnvironment(const TSandbox& sandbox, int profile, const std::vector<std::string>& kept) {
    const TSandbox::TState& state = *sandbox.State;
    std::vector<std::wstring> wanted {L"PATH", L"SystemRoot", L"LANG"};
    for (const std::string& name : kept) wanted.push_back(Wide(name));
    const auto isWanted = [&](const std::wstring& name) {
        // Windows keeps the locale in the user's settings; LANG and LC_*
        // are there for the programs that read them instead.
        if (name.size() > 3 && SameName(name.substr(0, 3), L"LC_")) return true;
        return std::any_of(wanted.begin(), wanted.end(), [&](const std::wstring& w) { return SameName(name, w); });
    };
    std::vector<std::pair<std::wstring, std::wstring>> variables;
    if (LPWCH block = ::GetEnvironmentStringsW(); block != nullptr) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            // Names that begin with "=" are cmd's current folders per drive.
            const wchar_t* equals = std::wcschr(entry + 1, L'=');
            if (entry[0] == L'=' || equals == nullptr) continue;
            std::wstring name(entry, equals);
            if (SameName(name, L"TEMP") || SameName(name, L"TMP") || !isWanted(name)) continue;
            variables.emplace_back(std::move(name), std::wstring(equals + 1));
        }
        ::FreeEnvironmentStringsW(block);
    }
    if (profile >= 0 && static_cast<std::size_t>(profile) < state.TempFolders.size()) {
        const std::wstring folder = Wide(state.TempFolders[static_cast<std::size_t>(profile)]);
        variables.emplace_back(L"TEMP", folder);
        variables.emplace_back(L"TMP", folder);
    }
    // The system keeps a block sorted by name, case aside.
    std::sort(variables.begin(), variables.end(), [](const auto& a, const auto& b) {
        return ::CompareStringOrdinal(a.first.data(), static_cast<int>(a.first.size()), b.first.data(),
                                      static_cast<int>(b.first.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring environment;
    for (const auto& [name, value] : variables) {
        environment += name + L"=" + value;
        environment += L'\0';
    }
    // An empty block still ends with two NULs.
    if (environment.empty()) environment += L'\0';
    environment += L'\0';
    return environment;
}

void SandboxAfterRun(TSandbox& sandbox, int profile) {
    const TSandbox::TState& state = *sandbox.State;
    if (profile < 0 || static_cast<std::size_t>(profile) >= state.TempFolders.size()) return;
    const std::string& folder = state.TempFolders[static_cast<std::size_t>(profile)];
    std::vector<std::string> names;
    if (ListFolder(folder, names) != 0) return;
    for (const std::string& name : names) RemoveTree(folder + "\\" + name);
}

}  // namespace Platform
