#pragma once
// Line-by-line comparison of a program's output with the expected answer.
//
// A file's lines: only the bytes before the first NUL count; CR LF is one
// break, any other CR or LF is a break of its own; the bytes after the last
// break form one more line. Two files match when their line lists are equal
// byte for byte. That equals comparing each file rewritten as "every line
// followed by LF", which is what TLineNormalizer produces chunk by chunk, so
// files of any size are compared in constant memory.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A stream of bytes read in chunks; Read returns 0 at the end.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    // Fills up to capacity bytes of buffer; 0 means the end. May throw.
    virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
};

// A source's bytes one at a time, up to its first NUL (from which no byte
// counts, and none is read), through a buffer of its own.
class TBytesBeforeNul {
public:
    static constexpr int End = -1;

    explicit TBytesBeforeNul(TByteSource& source) : Source(source), Buffer(1 << 16) {}

    // The next byte (0..255) without taking it, or End.
    int Peek() {
        if (Pos == Len && !Refill()) return End;
        return static_cast<unsigned char>(Buffer[Pos]);
    }
    // The next byte, taken, or End.
    int Take() {
        const int c = Peek();
        if (c != End) ++Pos;
        return c;
    }

private:
    bool Refill() {
        if (Ended) return false;
        Pos = 0;
        Len = Source.Read(Buffer.data(), Buffer.size());
        for (std::size_t i = 0; i < Len; ++i) {
            if (Buffer[i] == '\0') {
                Len = i;
                Ended = true;
                break;
            }
        }
        if (Len == 0) Ended = true;
        return Len > 0;
    }

    TByteSource& Source;
    std::vector<char> Buffer;
    std::size_t Pos = 0;
    std::size_t Len = 0;
    bool Ended = false;
};

// Rewrites raw bytes into the canonical form "line LF line LF ...".
class TLineNormalizer {
public:
    // Appends the canonical form of chunk to out. Nothing is appended once
    // a NUL byte has been seen.
    void Feed(std::string_view chunk, std::string& out);
    // Moves the state past a chunk without NUL as Feed would, appending
    // nothing: for a chunk known to be the same in both files.
    void Skip(std::string_view chunk);
    // True when chunk is its own canonical form (no CR, no NUL, no CR of the
    // last chunk waiting for its LF); the state then moves past it as Feed
    // would, and nothing needs to be appended.
    bool PassesUnchanged(std::string_view chunk);
    // Ends the stream: closes a last line that had no break.
    void Finish(std::string& out);
    // True once the NUL byte or Finish ended the meaningful bytes.
    bool Done() const { return Stopped; }

private:
    bool Stopped = false;
    bool PendingCr = false;  // a CR whose LF may come in the next chunk
    bool LineOpen = false;   // bytes of an unfinished line were emitted
};

// True when both sources hold the same lines. Reads first from output.
bool LinesMatch(TByteSource& output, TByteSource& answer);
