// A guessing game's interactive validator, called as Kattis's: INPUT
// ANSWER FEEDBACK_DIR, 42 accepted, 43 wrong. The input holds the secret
// and the most questions the program may ask; it asks "? X", is told "<",
// ">" or "=", and ends with "! X".
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) return 1;
    long secret = 0, limit = 0;
    std::FILE* in = std::fopen(argv[1], "r");
    if (!in || std::fscanf(in, "%ld %ld", &secret, &limit) != 2) return 1;
    std::fclose(in);
    const auto verdict = [&](bool accepted, const char* why) {
        if (std::FILE* f = std::fopen((std::string(argv[3]) + "judgemessage.txt").c_str(), "w")) {
            std::fprintf(f, "%s\n", why);
            std::fclose(f);
        }
        return accepted ? 42 : 43;
    };
    for (long asked = 0;; ++asked) {
        char kind = 0;
        long x = 0;
        if (std::scanf(" %c %ld", &kind, &x) != 2) return verdict(false, "no guess");
        if (kind == '!') return x == secret ? verdict(true, "guessed") : verdict(false, "a wrong guess");
        if (asked == limit) return verdict(false, "too many questions");
        std::printf("%s\n", x < secret ? ">" : x > secret ? "<" : "=");
        std::fflush(stdout);
    }
}
