#pragma once
// A record of what a check has put into a program's folder, kept outside
// that folder and the tests folder (in the user's state folder), so that
// whoever finds it after the check died can undo it: the guard process the
// checker runs under, or the next check of the same folder.
//
// Record, then act: the journal names the copy of the input (and the
// output.txt that was there before the test) before the copy gets its name,
// or says that a test runs before the program starts. One short write per
// test: between two tests a record of the last one is harmless, as its copy
// and its output are gone, and at the end of the check the journal goes. Undoing removes the recorded copy (by
// its identity, never another file of that name) and an output.txt that the
// test left, never one that was there before it.

#include <string>
#include <sys/types.h>

#include "platform/files.h"

namespace Platform {

class TPlacementJournal {
public:
    TPlacementJournal() = default;
    TPlacementJournal(const TPlacementJournal&) = delete;
    TPlacementJournal& operator=(const TPlacementJournal&) = delete;
    // The check is over: the journal goes.
    ~TPlacementJournal() { Close(); }

    // What Open found.
    struct TOpening {
        // A file that a journal left for the folder names and that could
        // not be removed (its folder is read-only), with the system error;
        // the journal is kept for a later check and none is started.
        std::string LeftoverPath;
        int LeftoverError = 0;
        // No journal is kept: the state folder (empty when there is none)
        // and the system error that says why; 0 when it is kept.
        std::string StateFolder;
        int JournalError = 0;
    };

    // Starts the journal of a check whose program gets inputPath and writes
    // outputPath, both in the folder locked by the caller. A journal a dead
    // check left for the same folder is undone first. Without a usable
    // state folder no journal is kept, and the opening says why.
    TOpening Open(const std::string& folder, const std::string& inputPath, const std::string& outputPath);
    // A test begins; outputBefore is the output.txt already there, if any.
    void TestStarting(const TFileId& outputBefore);
    // Just before the copy of the input gets its name.
    void InputPlaced(const TFileId& input);
    // Just before the program starts (a test whose input was not placed).
    void RunStarting();
    // What the current test put there could not be removed: the record
    // stays when the journal closes, so that a later check of the folder
    // removes it by its identity and never takes it for the user's own.
    void KeepRecord() { Kept = true; }
    void Close();

private:
    void WriteState(char state);

    TFileDescriptor File;
    std::string Path;
    TFileId OutputBefore;
    TFileId Input;
    bool Written = false;
    bool Kept = false;
};

// The folder of the journals: $XDG_STATE_HOME/otvetomer, else
// ~/.local/state/otvetomer; empty when there is neither.
std::string JournalFolder();
// The environment variable whose folder holds the journals' folder:
// XDG_STATE_HOME, on Windows LOCALAPPDATA.
extern const char* const StateFolderVariable;

// Creates a new folder for files of this check's own (the copies a
// program reads on standard input, a checker's files), that no one else
// may enter, and gives its path: in the journal folder, named for this
// process, so that the guard removes it if the check dies; where there is
// no journal folder, under $TMPDIR (else /tmp). Returns 0 or the errno.
int CreatePrivateFolder(std::string& path);
// Removes such a folder with what is in it (links themselves, never what
// they point to; whatever a program made in it, however deep).
void RemovePrivateFolder(const std::string& path);

// Undoes what the journals of the checker process pid record and removes
// them, and the private folders of that checker; for the guard, once that
// checker has died. A folder that another
// check has locked meanwhile is left to that check; a journal whose files
// cannot be removed yet is left for the next check of its folder.
void UndoPlacementsOf(pid_t checker);

}  // namespace Platform
