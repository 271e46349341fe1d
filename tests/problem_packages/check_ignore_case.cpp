// Accepts an output whose words are the answer's, letter case aside: a
// rule that none of the built-in comparisons has, so a right verdict shows
// that this checker judged.
#include <cctype>

#include "testlib.h"

static std::string Lower(std::string word) {
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

int main(int argc, char** argv) {
    registerTestlibCmd(argc, argv);
    int n = 0;
    while (!ans.seekEof()) {
        const std::string expected = ans.readWord();
        if (ouf.seekEof()) quitf(_wa, "word %d is missing", n + 1);
        const std::string received = ouf.readWord();
        ++n;
        if (Lower(expected) != Lower(received))
            quitf(_wa, "word %d: expected \"%s\", received \"%s\"", n, expected.c_str(), received.c_str());
    }
    if (!ouf.seekEof()) quitf(_wa, "more than %d words", n);
    quitf(_ok, "%d words", n);
}
