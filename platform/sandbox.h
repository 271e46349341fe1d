#pragma once
// The sandbox the programs of a check run in: what each kind of program
// may reach, and what the machine could not give. How each platform does
// it is told at the top of its sandbox.cpp (on Linux, and in
// docs/sandbox.md).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// One protection the sandbox goes without, told to the user: in English
// for the command line, in Russian for the window.
struct TMissingPart {
    std::string English;
    std::string Russian;
    // Without it the program may change the tests' files by their paths
    // (empty an answer, change its mode): the check must watch them itself.
    bool TestsChangeable = false;
};

// What one kind of program in a sandbox may reach beyond the system's
// folders (read and executed), /proc and /sys (read), /dev/null (read and
// written), /dev/zero and /dev/urandom (read).
struct TSandboxProfile {
    std::string ProgramPath;                   // read and executed
    std::string WorkFolder;                    // read, written, created and removed in
    std::vector<std::string> AlsoReadable;     // files read and executed besides, where they exist
    std::vector<std::string> ReadableFolders;  // folders read and executed, never written
    // Whether the work folder is one of the checker's own (a compiler's
    // build folder, a checker's scratch folder): the program then writes
    // in it as it is. Otherwise the work folder is the tested program's
    // own folder, which it sees as a private copy, never changed.
    bool OwnWorkFolder = false;
};

struct TSandboxSettings {
    // The program under test first; the problem's checker, if any, second.
    std::vector<TSandboxProfile> Profiles;
    // The tests folder and every test input and answer in it: never changed,
    // and never readable where they lie inside a work folder.
    std::string TestsFolder;
    std::vector<std::string> Inputs;
    std::vector<std::string> Answers;
    // The size of any file a program may write: AnswerFactor times the
    // largest answer, and at least MinFileSize bytes (0: no bound).
    uint64_t MinFileSize = 0;
    uint64_t AnswerFactor = 0;
    // How many processes and threads a program may have at once.
    uint64_t ProcessLimit = 0;
    // The names of the files the check places in the program's folder and
    // takes from there (input.txt, output.txt), the input first: the
    // program may write them, and nothing else that lay in its folder
    // before the check.
    std::vector<std::string> FolderFiles;
};

// The confinement of the programs a check runs, set up once per check
// (on Windows nothing is done yet: every part is missing). What the
// machine cannot give is left out; Missing says what.
class TSandbox {
public:
    TSandbox();
    ~TSandbox();
    TSandbox(const TSandbox&) = delete;
    TSandbox& operator=(const TSandbox&) = delete;

    // Sets it up; 0, or the system error that made it impossible.
    int Open(const TSandboxSettings& settings);
    // The parts left out for lack of support, a phrase each (none when
    // nothing is missing).
    const std::vector<TMissingPart>& Missing() const;
    // The bound on the size of a file a program writes, in bytes (0: none).
    uint64_t FileSizeLimit() const;

    // Where the check places the tested program's files and takes what it
    // leaves: the private copy of the program's folder that the program
    // sees at that folder's path (on disk, among the check's own files),
    // or empty where it runs in the folder itself. The copy holds the
    // program and, read-only, what lay beside it (never the tests), and
    // the user's own input file, if one lay there, as a copy. What a run
    // makes there is removed when it ends, but the files the check takes.
    const std::string& FilesFolder() const;
    // The bound on what the program makes in that copy together, in bytes
    // (0: none, or no copy); whether it is passed now, and whether it was
    // when the program's last run ended, before what it made was removed.
    uint64_t FolderSizeLimit() const;
    bool FolderOverLimit() const;
    bool FolderWasOverLimit() const;

    struct TState;  // what the platform keeps
    std::unique_ptr<TState> State;
};

}  // namespace Platform
