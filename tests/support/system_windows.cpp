// The test helpers that ask the system itself: Windows.

#include "tests/support/test_support.h"

#include "platform/windows/wide.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <map>
#include <random>
#include <stdexcept>

namespace TestSupport {

namespace {

// The platform's own conversions and quoting, so that the helpers start
// programs as the checker does.
using Platform::QuotedArgument;
using Platform::Utf8;
using Platform::Wide;

// Takes its argument by value because the call lowers the letters in place.
std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

std::string TempRoot() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring path(buffer, n);
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return Utf8(path);
}

std::string MakeTempFolder() { return MakeTempFolderIn(TempRoot()); }

THeldForWriting::THeldForWriting(const std::string& path) {
    // The file must exist already. This handle shares everything, yet its write access makes any
    // later open that does not grant FILE_SHARE_WRITE fail until the destructor closes it.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path);
    Handle = file;
}

THeldForWriting::~THeldForWriting() { CloseHandle(static_cast<HANDLE>(Handle)); }

void SetEnvironment(const std::string& name, const std::string& value) {
    SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

TInheritablePipe::TInheritablePipe() {
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    // CreatePipe made both ends inheritable; taking the flag off the read end leaves only the
    // write end to started programs.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    Read = reinterpret_cast<std::intptr_t>(read);
    Write = reinterpret_cast<std::intptr_t>(write);
}

TInheritablePipe::~TInheritablePipe() {
    CloseHandle(reinterpret_cast<HANDLE>(Read));
    CloseHandle(reinterpret_cast<HANDLE>(Write));
}

// An inherited handle has the same value in the child, so the decimal number is enough for it to
// find the pipe.
std::string TInheritablePipe::WriteEnd() const { return std::to_string(Write); }

bool TInheritablePipe::Received() {
    DWORD available = 0;
    // Peeking first keeps the call from blocking, as a read on an empty pipe would wait for data.
    // What is there is then read out, so the next call sees only new bytes.
    if (!PeekNamedPipe(reinterpret_cast<HANDLE>(Read), nullptr, 0, nullptr, &available, nullptr) || available == 0)
        return false;
    std::vector<char> buffer(available);
    DWORD got = 0;
    ::ReadFile(reinterpret_cast<HANDLE>(Read), buffer.data(), available, &got, nullptr);
    return true;
}

void MakeFifo(const std::string&) { throw std::logic_error("FIFOs are POSIX files"); }

std::string MakeTempFolderIn(const std::string& root) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = root + "\\otvetomer-test-" + std::to_string(random());
        // Creation fails when the name is taken, so success means the folder is new and belongs to
        // this caller. Any other failure, such as a missing root, is retried too and ends in the
        // exception after 100 attempts.
        if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return path;
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// Finds running processes by where their program file lies, at any depth below the folder, and not
// by their working folder.
std::vector<int> ProcessesIn(const std::string& folder) {
    std::vector<int> pids;
    // Both sides are lowered because Windows paths ignore case, and the closing backslash keeps
    // C:\ab\x.exe from matching the folder C:\a.
    const std::wstring wanted = Lower(Wide(folder)) + L"\\";
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return pids;
    PROCESSENTRY32W entry {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // SYNCHRONIZE is needed for the wait below. Processes that may not be opened are skipped.
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        wchar_t image[32768];
        // Holds the buffer's capacity going in and the path's length coming out, so it is set anew
        // for each process.
        DWORD size = 32768;
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            Lower(std::wstring(image, size)).rfind(wanted, 0) == 0 && WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
            pids.push_back(static_cast<int>(entry.th32ProcessID));
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return pids;
}

namespace {

// The ids of this process's children that still run, but for conhost and
// the like that the system starts for a console of ours (not ours to
// reap); false when the processes cannot be listed.
bool RunningChildren(std::vector<std::string>& pids) {
    const DWORD self = GetCurrentProcessId();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != self) continue;
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        // An ended process can stay listed while someone holds a handle to it; a zero wait that
        // times out shows it still runs.
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && Lower(entry.szExeFile) != L"conhost.exe")
            pids.push_back(std::to_string(entry.th32ProcessID));
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return true;
}

}  // namespace

bool NoChildLeft() {
    std::vector<std::string> pids;
    // A failed listing counts as false, so it can't pass for having no children.
    return RunningChildren(pids) && pids.empty();
}

std::vector<std::string> OwnChildren() {
    std::vector<std::string> pids;
    RunningChildren(pids);
    return pids;
}

long CpuTimeMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // FILETIME counts units of 100 ns, 10000 to the millisecond. Adding before dividing keeps the
    // parts: 6000 and 6000 ticks give 1 ms, not 0.
    return static_cast<long>((ticks(kernel) + ticks(user)) / 10000u);
}

namespace {

// The handles of the programs StartProcess started, by pid, so that the
// pid stays theirs until they are waited for.
std::map<int, HANDLE>& Started() {
    static std::map<int, HANDLE> started;
    return started;
}

// Starts argv in workDir (this process's own when empty) with NUL as its
// standard input and its output and errors written to the two files;
// false, with the system's error as the last one, when it cannot.
bool StartWithFiles(const std::vector<std::string>& argv, const std::string& workDir, const std::string& outPath,
                    const std::string& errPath, PROCESS_INFORMATION& info) {
    // Lets the child inherit the three file handles. CreateProcessW is told to inherit as well,
    // which also passes on other inheritable handles, such as a TInheritablePipe's write end.
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE out =
        CreateFileW(Wide(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err =
        CreateFileW(Wide(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    std::wstring commandLine;
    // Each argument is quoted on its own and joined by one space, since Windows passes a single
    // command line that the program splits again.
    for (const std::string& a : argv) commandLine += (commandLine.empty() ? L"" : L" ") + QuotedArgument(Wide(a));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    // Without this flag the three handles set below would be ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    const std::wstring folder = Wide(workDir);
    // The command line must be a writable buffer, as CreateProcessW may change it. The program is
    // named separately by argv[0], so argv must not be empty and PATH is not searched.
    const BOOL started = CreateProcessW(Wide(argv[0]).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    // Saved before the closing calls, which may overwrite the last error, and restored after them
    // for the caller to report.
    const DWORD error = GetLastError();
    // The child has its own inherited copies, so these can be closed whether or not the start
    // succeeded.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    SetLastError(error);
    return started != FALSE;
}

}  // namespace

// The group flag is ignored here. The process handle goes into Started, where the other calls find
// it by pid; the thread handle is not needed.
int StartProcess(const std::vector<std::string>& argv, const std::string& outPath, const std::string& errPath, bool) {
    PROCESS_INFORMATION info {};
    if (!StartWithFiles(argv, "", outPath, errPath, info)) return -1;
    CloseHandle(info.hThread);
    Started()[static_cast<int>(info.dwProcessId)] = info.hProcess;
    return static_cast<int>(info.dwProcessId);
}

// Ends the pid's entry: the handle is closed and erased together, so a second wait, like one for
// an unknown pid, returns -1.
int WaitProcess(int pid) {
    const auto found = Started().find(pid);
    if (found == Started().end()) return -1;
    WaitForSingleObject(found->second, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(found->second, &code);
    CloseHandle(found->second);
    Started().erase(found);
    return static_cast<int>(code);
}

// Only looks, leaving the handle in place, so WaitProcess can still fetch the exit code
// afterwards.
bool IsRunning(int pid) {
    const auto found = Started().find(pid);
    return found != Started().end() && WaitForSingleObject(found->second, 0) == WAIT_TIMEOUT;
}

void KillProcess(int pid) {
    // The program ends with exit code 1. Its entry stays in Started, so WaitProcess is still
    // needed to release the handle.
    if (const auto found = Started().find(pid); found != Started().end()) TerminateProcess(found->second, 1);
}

TProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workDir,
                          const std::string& stdoutPath) {
    TTempDir io;
    const std::string outPath = stdoutPath.empty() ? io / "out" : stdoutPath;
    const std::string errPath = io / "err";
    // This process is waited for right here and its handles closed below, so it never enters
    // Started.
    PROCESS_INFORMATION info {};
    const bool started = StartWithFiles(argv, workDir, outPath, errPath, info);
    TProcessResult result;
    if (!started) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << GetLastError();
        return result;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    result.Status = static_cast<int>(code);
    // The files are read only after the program has ended, when its output is complete.
    if (stdoutPath.empty()) result.Out = ReadFile(outPath);
    result.Err = ReadFile(errPath);
    return result;
}

}  // namespace TestSupport
