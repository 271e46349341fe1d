#pragma once
// A record of what a check has put into a program's folder, kept outside
// that folder and the tests folder (in the user's state folder), so that
// whoever finds it after the check died can undo it: the guard process the
// checker runs under, or the next check of the same folder.
//
// Record, then act: the journal says a test has started (and which
// output.txt was there before it) before anything is placed, names the copy
// of the input before the copy gets its name, and says the test has ended
// only after its files are put away. Undoing removes the recorded copy (by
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

    // Starts the journal of a check whose program gets inputPath and writes
    // outputPath, both in the folder locked by the caller. A journal a dead
    // check left for the same folder is undone first. Without a usable
    // state folder no journal is kept.
    void Open(const std::string& folder, const std::string& inputPath, const std::string& outputPath);
    void TestStarting(const TFileId& outputBefore);
    void InputPlaced(const TFileId& input);
    void TestEnded();
    void Close();

private:
    void WriteState(char state);

    TFileDescriptor File;
    std::string Path;
    TFileId OutputBefore;
    TFileId Input;
};

// The folder of the journals: $XDG_STATE_HOME/otvetomer, else
// ~/.local/state/otvetomer; empty when there is neither.
std::string JournalFolder();

// Undoes what the journals of the checker process pid record and removes
// them; for the guard, once that checker has died. A folder that another
// check has locked meanwhile is left to that check.
void UndoPlacementsOf(pid_t checker);

}  // namespace Platform
