#pragma once
// What each platform's implementation gives the code that both share
// (placement_journal.cpp): the few steps that are spelled differently.

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "platform/files.h"

namespace Platform {

// The folder part of a path, for files to be made or looked for beside it.
std::string FolderOf(const std::string& path);

// Removes every entry in folder that is the file id, under whatever name.
// Returns 0, or the system error of a name that could not be removed,
// with that name in failedPath.
int RemoveNamesOf(const std::string& folder, const TFileId& id, std::string& failedPath);

// The identity of a folder, whichever of its names is given; unset when
// it cannot be looked at.
TFileId FolderIdentity(const std::string& folder);

// Makes the folder with the missing folders above it, for this user only.
// Returns 0 when it is there, else the system error.
int MakePrivateFolders(const std::string& path);

// Creates the file at path for this user only, or empties the one there.
// Returns 0 or the system error.
int CreateJournalFile(const std::string& path, TFileDescriptor& file);

// Writes all of text at offset. Returns 0 or the system error.
int WriteAt(const TFileDescriptor& file, const std::string& text, uint64_t offset);

pid_t CurrentProcessId();

// The start of the names of a checker's private folders.
std::string PrivateFolderPrefix(pid_t checker);

}  // namespace Platform
