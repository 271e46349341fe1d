#include "engine/compare/line_difference.h"

#include <vector>

namespace {

// Reads a file as a stream of line bytes and breaks, split the way the
// comparison splits it: nothing from the first NUL on, CR LF one break.
class TLineScanner {
public:
    static constexpr int End = TBytesBeforeNul::End;
    static constexpr int Break = -2;

    explicit TLineScanner(TByteSource& source) : Bytes(source) {}

    // The next byte of a line (0..255), Break (its kind in LastBreak) or End.
    // A last line without a break ends with a Break all the same (of kind
    // None), as the comparison counts it a line like any other.
    int Next() {
        int c = Take();
        if (c == End) {
            if (AtLineStart) return End;
            AtLineStart = true;
            LastBreak = TLineBreak::None;
            return Break;
        }
        AtLineStart = false;
        if (c == '\n') {
            AtLineStart = true;
            LastBreak = TLineBreak::Lf;
            return Break;
        }
        if (c == '\r') {
            AtLineStart = true;
            LastBreak = TLineBreak::Cr;
            if (Peek() == '\n') {
                Take();
                LastBreak = TLineBreak::CrLf;
            }
            return Break;
        }
        return c;
    }

    TLineBreak LastBreak = TLineBreak::None;

private:
    int Peek() { return Bytes.Peek(); }
    int Take() { return Bytes.Take(); }

    TBytesBeforeNul Bytes;
    bool AtLineStart = true;
};

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Reads the rest of one side's line, first being the byte (or Break or
// End) where the difference was found.
void ReadRestOfLine(TLineScanner& scanner, int first, uint64_t column, const std::string& before,
                    const std::string& moved, TDifferingLine& line) {
    line.Before = before;
    line.CutBefore = column > before.size();
    line.Present = !(first == TLineScanner::End && column == 0 && moved.empty());
    line.After = moved;
    line.Length = column + moved.size();
    // The blanks at the end of the common part count if nothing follows.
    uint64_t blanks = 0;
    for (auto it = before.rbegin(); it != before.rend() && IsBlank(*it); ++it) ++blanks;
    if (blanks == before.size() && line.CutBefore) blanks = 0;  // unknown beyond the context: not claimed
    if (!moved.empty()) blanks = 0;
    int c = first;
    while (c >= 0) {
        if (line.After.size() < DifferenceContextBytes + moved.size()) {
            line.After.push_back(static_cast<char>(c));
        } else {
            line.CutAfter = true;
        }
        ++line.Length;
        blanks = IsBlank(c) ? blanks + 1 : 0;
        c = scanner.Next();
    }
    line.TrailingBlanks = blanks;
    line.Break = c == TLineScanner::Break ? scanner.LastBreak : TLineBreak::None;
}

// A cut never splits a UTF-8 sequence: a cut end loses its partial
// sequence, a cut start its stray continuation bytes.
void TrimPartialCharacters(TDifferingLine& line) {
    if (line.CutBefore) {
        std::size_t skip = 0;
        while (skip < line.Before.size() && skip < 3 && IsContinuationByte(line.Before[skip])) ++skip;
        line.Before.erase(0, skip);
    }
    if (line.CutAfter) {
        std::size_t n = line.After.size();
        std::size_t back = 0;
        while (back < n && back < 3 && IsContinuationByte(line.After[n - 1 - back])) ++back;
        // The lead byte of the cut sequence goes too, unless the sequence is whole.
        if (back < n) {
            const unsigned char lead = static_cast<unsigned char>(line.After[n - 1 - back]);
            const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (want > back + 1) line.After.erase(n - 1 - back);
        }
    }
}

}  // namespace

TLineDifference FindFirstDifference(TByteSource& output, TByteSource& answer) {
    TLineScanner received(output);
    TLineScanner expected(answer);
    TLineDifference result;
    uint64_t line = 1;
    uint64_t column = 0;
    // The last bytes of the common start of the current line.
    std::string before;
    for (;;) {
        const int r = received.Next();
        const int e = expected.Next();
        if (r >= 0 && r == e) {
            before.push_back(static_cast<char>(r));
            if (before.size() > 2 * DifferenceContextBytes) before.erase(0, before.size() - DifferenceContextBytes);
            ++column;
            continue;
        }
        if (r == TLineScanner::Break && e == TLineScanner::Break) {
            result.ReceivedBreakBefore = received.LastBreak;
            result.ExpectedBreakBefore = expected.LastBreak;
            ++line;
            column = 0;
            before.clear();
            continue;
        }
        if (r == TLineScanner::End && e == TLineScanner::End) return result;

        // A difference in the middle of a UTF-8 character is shown from the
        // character's first byte on, on both sides.
        std::string moved;
        if ((r >= 0 && IsContinuationByte(static_cast<char>(r))) ||
            (e >= 0 && IsContinuationByte(static_cast<char>(e)))) {
            std::size_t i = before.size();
            while (i > 0 && before.size() - i < 3 && IsContinuationByte(before[i - 1])) --i;
            if (i > 0 && static_cast<unsigned char>(before[i - 1]) >= 0xC0) {
                --i;
                moved = before.substr(i);
                before.erase(i);
            }
        }
        result.Found = true;
        result.Line = line;
        result.Column = column - moved.size();
        const std::string context =
            before.size() > DifferenceContextBytes ? before.substr(before.size() - DifferenceContextBytes) : before;
        ReadRestOfLine(received, r, result.Column, context, moved, result.Received);
        ReadRestOfLine(expected, e, result.Column, context, moved, result.Expected);
        TrimPartialCharacters(result.Received);
        TrimPartialCharacters(result.Expected);
        return result;
    }
}
