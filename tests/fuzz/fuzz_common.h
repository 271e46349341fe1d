#pragma once
// Shared by the fuzz targets: a byte source that hands its bytes out in
// chunks of changing size, and a check that stops the fuzzer with a report.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace Fuzz {

// A small deterministic generator, so that a crashing input replays the
// same chunk boundaries.
class TRandom {
public:
    explicit TRandom(uint64_t seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(State >> 33);
    }
    uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : Next() % bound; }

private:
    uint64_t State;
};

// Hands out the bytes in chunks of 1 to a few thousand bytes, never more
// than the reader asked for, so that every boundary the reader's own
// buffering can meet (a CR at a chunk's end and its LF in the next, a
// token split in two) comes up.
class TChunkedSource : public TByteSource {
public:
    TChunkedSource(std::string_view bytes, uint64_t seed) : Bytes(bytes), Random(seed) {}

    std::size_t Read(char* buffer, std::size_t capacity) override {
        if (Pos == Bytes.size() || capacity == 0) return 0;
        static constexpr std::size_t kSizes[] = {1, 1, 2, 3, 5, 8, 31, 32, 33, 4096};
        std::size_t n = kSizes[Random.Below(sizeof kSizes / sizeof kSizes[0])];
        n = std::min({n, capacity, Bytes.size() - Pos});
        std::memcpy(buffer, Bytes.data() + Pos, n);
        Pos += n;
        return n;
    }

private:
    std::string_view Bytes;
    std::size_t Pos = 0;
    TRandom Random;
};

// A printable form of some bytes for a report.
inline std::string Escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "MISMATCH: %s\n", what.c_str());
    std::abort();
}

}  // namespace Fuzz
