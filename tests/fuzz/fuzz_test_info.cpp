// Fuzzes the reading of the description file testinfo.txt: the number
// syntax (ParseNumberToken), the token reader (TTestInfoReader over chunks
// of every size) and LoadTestSet on a real file, each against the plain
// reference below, which follows the written rules of the file format and
// nothing of the engine's code.
//
// Input: the bytes of a testinfo.txt.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "engine/engine.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// ---------------------------------------------------------------------------
// Reference.

// Every byte up to 20 hex is a blank, except 1A hex, which ends the file.
bool IsBlank(unsigned char byte) { return byte <= 0x20 && byte != 0x1A; }

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An optional sign; then decimal digits within the 32-bit signed range
// (magnitude 2147483648 only with a minus), or "$", "x", "X", "0x", "0X"
// and at most 8 significant hex digits taken as 32 bits, negated with
// wrap-around after a minus. The whole token must match.
std::optional<int32_t> ReferenceNumber(std::string_view token) {
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    std::size_t prefix = 0;
    if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
        prefix = 2;
    else if (!token.empty() && (token[0] == '$' || token[0] == 'x' || token[0] == 'X'))
        prefix = 1;
    std::string_view digits = token.substr(prefix);
    if (digits.empty()) return std::nullopt;

    uint64_t value = 0;
    if (prefix > 0) {
        for (char c : digits) {
            int v = HexValue(c);
            if (v < 0) return std::nullopt;
            value = value * 16 + static_cast<uint64_t>(v);
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        uint32_t bits = static_cast<uint32_t>(value);
        if (negative) bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    for (char c : digits) {
        if (!IsDecimalDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 2147483648ull) return std::nullopt;
    }
    if (negative) return static_cast<int32_t>(-static_cast<int64_t>(value));
    if (value > 2147483647ull) return std::nullopt;
    return static_cast<int32_t>(value);
}

struct TReferenceSet {
    bool Invalid;  // a token that is not a number: error 106
    int32_t TestCount;
    int32_t TimeLimitMs;
};

// The first token is the count, the second, if any, the limit (else 5000);
// a token is at most 32 non-blank bytes, the rest of a longer run being the
// next token; nothing after the second token is read.
TReferenceSet ReferenceLoad(std::string_view bytes) {
    std::size_t stop = bytes.find('\x1A');
    if (stop != std::string_view::npos) bytes = bytes.substr(0, stop);
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < bytes.size() && IsBlank(static_cast<unsigned char>(bytes[pos]))) ++pos;
    };
    auto readNumber = [&]() -> std::optional<int32_t> {
        skipBlanks();
        if (pos == bytes.size()) return 0;
        std::size_t start = pos;
        while (pos < bytes.size() && pos - start < 32 && !IsBlank(static_cast<unsigned char>(bytes[pos]))) ++pos;
        return ReferenceNumber(bytes.substr(start, pos - start));
    };

    TReferenceSet set {false, 0, 5000};
    auto count = readNumber();
    if (!count) return {true, 0, 0};
    set.TestCount = *count;
    skipBlanks();
    if (pos < bytes.size()) {
        auto limit = readNumber();
        if (!limit) return {true, 0, 0};
        set.TimeLimitMs = *limit;
    }
    return set;
}

// ---------------------------------------------------------------------------
// The engine, driven as LoadTestSet drives it.

TReferenceSet EngineRead(std::string_view bytes, uint64_t seed) {
    Fuzz::TChunkedSource source(bytes, seed);
    TTestInfoReader reader(source);
    TReferenceSet set {false, 0, DefaultTimeLimitMs};
    try {
        set.TestCount = reader.ReadNumber();
        if (!reader.AtEnd()) set.TimeLimitMs = reader.ReadNumber();
    } catch (const EInOutError& error) {
        if (error.ErrorCode != 106 || std::string(error.what()) != "Invalid numeric input")
            Fuzz::Fail("reader raised " + std::to_string(error.ErrorCode) + " " + error.what());
        return {true, 0, 0};
    }
    return set;
}

// One folder for the whole fuzzing run, on a memory file system when
// there is one, removed when the run ends. Never destroyed, so that the
// exit handler can still read its name.
const std::string& ScratchFolder() {
    static const std::string* folder = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        auto* pattern = new std::string(base + "/otvetomer-fuzz-XXXXXX");
        if (!mkdtemp(pattern->data())) Fuzz::Fail("mkdtemp failed");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return pattern;
    }();
    return *folder;
}

TReferenceSet EngineLoad(std::string_view bytes) {
    const std::string& folder = ScratchFolder();
    {
        std::FILE* file = std::fopen(TestInfoPath(folder).c_str(), "wb");
        if (!file) Fuzz::Fail("cannot write testinfo.txt");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    try {
        TTestSet set = LoadTestSet(folder);
        if (set.Folder != folder) Fuzz::Fail("LoadTestSet changed the folder string");
        return {false, set.TestCount, set.TimeLimitMs};
    } catch (const EInOutError& error) {
        if (error.ErrorCode != 106) Fuzz::Fail("LoadTestSet raised " + std::to_string(error.ErrorCode));
        return {true, 0, 0};
    }
}

std::string Describe(const TReferenceSet& set) {
    return set.Invalid ? "invalid"
                       : std::to_string(set.TestCount) + " tests, " + std::to_string(set.TimeLimitMs) + " ms";
}

void ExpectSame(const char* who, const TReferenceSet& got, const TReferenceSet& want, std::string_view bytes) {
    if (got.Invalid != want.Invalid ||
        (!want.Invalid && (got.TestCount != want.TestCount || got.TimeLimitMs != want.TimeLimitMs)))
        Fuzz::Fail(std::string(who) + " gave " + Describe(got) + ", the rules give " + Describe(want) + " for [" +
                   Fuzz::Escaped(bytes) + "]");
}

}  // namespace

// The reference is only worth something if it keeps the rules: check it
// on the worked examples of the format before fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    struct TExample {
        std::string_view Bytes;
        TReferenceSet Want;
    };
    static const std::string kZeros32(32, '0');
    const std::string longRun = kZeros32 + "1500";
    const TExample examples[] = {
        {"", {false, 0, 5000}},
        {" \t\r\n", {false, 0, 5000}},
        {"\x1A"
         "7 100",
         {false, 0, 5000}},
        {"7", {false, 7, 5000}},
        {"7\r\n2000\r\n", {false, 7, 2000}},
        {"7 2000 and more words", {false, 7, 2000}},
        {"7 ms", {true, 0, 0}},
        {"7 2s", {true, 0, 0}},
        {"7,2000", {true, 0, 0}},
        {"$10 x10", {false, 16, 16}},
        {"0x10 +8", {false, 16, 8}},
        {"007 -3", {false, 7, -3}},
        {"2147483647 -2147483648", {false, 2147483647, -2147483647 - 1}},
        {"2147483648", {true, 0, 0}},
        {"$FFFFFFFF $80000000", {false, -1, -2147483647 - 1}},
        {"-$1 -x80000000", {false, -1, -2147483647 - 1}},
        {"$123456789", {true, 0, 0}},
        {"$000000001 0X0a", {false, 1, 10}},
        {"12\x1A"
         "345",
         {false, 12, 5000}},
        {longRun, {false, 0, 1500}},
        {"\xEF\xBB\xBF"
         "3",
         {true, 0, 0}},
        {"00x10", {true, 0, 0}},
        {"0x", {true, 0, 0}},
        {"x-1", {true, 0, 0}},
        {"+-1", {true, 0, 0}},
        {"-", {true, 0, 0}},
        {"1.5", {true, 0, 0}},
        {"\x7F", {true, 0, 0}},
    };
    for (const auto& example : examples) {
        TReferenceSet got = ReferenceLoad(example.Bytes);
        ExpectSame("the reference", got, example.Want, example.Bytes);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The whole input as one token; tokens never exceed MaxNumberChars.
    if (size <= static_cast<std::size_t>(MaxNumberChars)) {
        int32_t value = 12345;
        bool parsed = ParseNumberToken(bytes, value);
        auto want = ReferenceNumber(bytes);
        if (parsed != want.has_value() || (parsed && value != *want))
            Fuzz::Fail("ParseNumberToken [" + Fuzz::Escaped(bytes) + "] gave " +
                       (parsed ? std::to_string(value) : "no number") + ", the rules give " +
                       (want ? std::to_string(*want) : "no number"));
    }

    const TReferenceSet want = ReferenceLoad(bytes);
    uint64_t seed = size;
    for (std::size_t i = 0; i < size && i < 8; ++i) seed = seed * 131 + data[i];
    ExpectSame("TTestInfoReader", EngineRead(bytes, seed), want, bytes);
    ExpectSame("TTestInfoReader", EngineRead(bytes, seed + 1), want, bytes);
    ExpectSame("LoadTestSet", EngineLoad(bytes), want, bytes);
    return 0;
}
