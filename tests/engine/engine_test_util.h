#pragma once
// Small helpers shared by the engine tests: in-memory byte sources, a look
// at the process's own descriptors, and running the driver as an
// unprivileged user (root reads every file, so a permission failure can
// only be seen from an ordinary account).

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace EngineTest {

// Hands out a string in chunks of a fixed size (the last may be shorter).
class TStringSource : public TByteSource {
public:
    TStringSource(std::string bytes, std::size_t chunk) : Bytes(std::move(bytes)), Chunk(chunk) {}

    std::size_t Read(char* buffer, std::size_t capacity) override {
        std::size_t n = std::min({Chunk, capacity, Bytes.size() - Pos});
        Bytes.copy(buffer, n, Pos);
        Pos += n;
        return n;
    }

private:
    std::string Bytes;
    std::size_t Chunk;
    std::size_t Pos = 0;
};

// A source whose first read fails with the given message.
class TFailingSource : public TByteSource {
public:
    explicit TFailingSource(std::string message) : Message(std::move(message)) {}
    std::size_t Read(char*, std::size_t) override { throw std::runtime_error(Message); }

private:
    std::string Message;
};

// The process's descriptors that currently name the given path (POSIX
// only: read from /proc).
std::vector<int> DescriptorsTo(const std::string& path);

// True while this process holds the file open.
bool HeldOpen(const std::string& path);

// The number of open descriptors of this process (on Windows: handles).
int OpenDescriptorCount();

// The rules of a check whose program runs in its own folder, where the
// check places its input and takes its output, as it does wherever the
// sandbox gives the program no copy of its folder (on Windows, or without
// namespaces): for the tests of what happens in that folder. The driver's
// "check-in-folder" mode runs such a check.
inline TCheckRules InProgramFolder() {
    TCheckRules rules;
    rules.Sandbox = false;
    return rules;
}

// Runs the engine driver with the given arguments as user nobody (directly
// when this process is not root already) and returns its standard output.
// Its journals go to stateFolder, by default to a folder of the test run's
// that nobody may write in. POSIX only.
std::string RunDriverUnprivileged(const std::vector<std::string>& args, const std::string& stateFolder = "");
// That default state folder.
std::string UnprivilegedStateFolder();

}  // namespace EngineTest
