#include "engine/compare/token_compare.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Reads a file word by word, keeping the start of each word.
class TWordScanner {
public:
    explicit TWordScanner(TByteSource& source) : Bytes(source) {}

    // Moves to the next word; false at the end. Its bytes then come from NextByte.
    bool StartWord() {
        for (;;) {
            const int c = Peek();
            if (c < 0) return false;
            if (!IsWordSeparator(static_cast<char>(c))) break;
            Take();
        }
        WordLine = Line;
        return true;
    }
    // The next byte of the current word, or -1 where it ends.
    int NextByte() {
        const int c = Peek();
        if (c < 0 || IsWordSeparator(static_cast<char>(c))) return -1;
        Take();
        return c;
    }
    uint64_t WordLine = 0;

private:
    int Peek() { return Bytes.Peek(); }
    void Take() {
        const int c = Bytes.Take();
        // CR LF, CR and LF each end one line.
        if (c == '\n') {
            if (!AfterCr) ++Line;
            AfterCr = false;
        } else if (c == '\r') {
            ++Line;
            AfterCr = true;
        } else {
            AfterCr = false;
        }
    }

    TBytesBeforeNul Bytes;
    uint64_t Line = 1;
    bool AfterCr = false;
};

// Reads the rest of a word into its shown start.
void Keep(std::string& shown, bool& cut, int c) {
    if (shown.size() < MaxNumberTokenBytes) {
        shown.push_back(static_cast<char>(c));
    } else {
        cut = true;
    }
}

}  // namespace

bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool NumbersClose(const std::string& a, const std::string& b, double epsilon) {
    const auto parse = [](const std::string& text, double& value) {
        // Only plain numbers: no "inf", "nan" or hexadecimal forms.
        if (text.empty() || text.size() > MaxNumberTokenBytes) return false;
        for (char c : text)
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
        char* end = nullptr;
        errno = 0;
        value = std::strtod(text.c_str(), &end);
        return end == text.c_str() + text.size() && std::isfinite(value);
    };
    double x = 0, y = 0;
    if (!parse(a, x) || !parse(b, y)) return false;
    const double difference = std::fabs(x - y);
    return difference <= epsilon || difference <= epsilon * std::fmax(std::fabs(x), std::fabs(y));
}

namespace {

int AsciiLower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

TTokenDifference CompareTokens(TByteSource& output, TByteSource& answer, const TCompareRule& rule) {
    TWordScanner received(output);
    TWordScanner expected(answer);
    TTokenDifference result;
    for (uint64_t index = 1;; ++index) {
        const bool r = received.StartWord();
        const bool e = expected.StartWord();
        if (!r && !e) return result;
        TTokenDifference here;
        here.Index = index;
        here.ReceivedPresent = r;
        here.ExpectedPresent = e;
        here.ReceivedLine = r ? received.WordLine : 0;
        here.ExpectedLine = e ? expected.WordLine : 0;
        bool same = r && e;
        // Both words in step; the shown starts are kept for numbers and for the reader.
        for (;;) {
            const int a = r ? received.NextByte() : -1;
            const int b = e ? expected.NextByte() : -1;
            if (a < 0 && b < 0) break;
            if (a != b && !(rule.IgnoreCase && AsciiLower(a) == AsciiLower(b))) same = false;
            if (a >= 0) Keep(here.Received, here.ReceivedCut, a);
            if (b >= 0) Keep(here.Expected, here.ExpectedCut, b);
        }
        if (!same && rule.Mode == TCompareMode::Float && r && e && !here.ReceivedCut && !here.ExpectedCut)
            same = NumbersClose(here.Received, here.Expected, rule.Epsilon);
        if (!same) {
            here.Found = true;
            return here;
        }
    }
}

bool ParseCompareRule(const std::string& text, TCompareRule& rule) {
    if (text == "lines") {
        rule = {TCompareMode::Lines, 0};
        return true;
    }
    if (text == "tokens") {
        rule = {TCompareMode::Tokens, 0};
        return true;
    }
    if (text.rfind("float:", 0) != 0 || text.size() == 6) return false;
    const std::string number = text.substr(6);
    char* end = nullptr;
    const double epsilon = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size() || !(epsilon >= 0) || !std::isfinite(epsilon)) return false;
    rule = {TCompareMode::Float, epsilon};
    return true;
}
