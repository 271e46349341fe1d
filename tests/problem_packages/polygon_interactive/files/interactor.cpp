// A guessing game's interactor, called as testlib's: INPUT OUTPUT ANSWER.
// The input holds the secret and the most questions the program may ask;
// it asks "? X", is told "<", ">" or "=", and ends with "! X". The
// output file gets the secret, for the checker to compare with the answer.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) return 3;
    long secret = 0, limit = 0;
    std::FILE* in = std::fopen(argv[1], "r");
    if (!in || std::fscanf(in, "%ld %ld", &secret, &limit) != 2) return 3;
    std::fclose(in);
    for (long asked = 0;; ++asked) {
        char kind = 0;
        long x = 0;
        if (std::scanf(" %c %ld", &kind, &x) != 2) return 1;
        if (kind == '!') {
            std::FILE* out = std::fopen(argv[2], "w");
            if (!out) return 3;
            std::fprintf(out, "%ld\n", x);
            std::fclose(out);
            return x == secret ? 0 : 1;
        }
        if (asked == limit) return 1;
        std::printf("%s\n", x < secret ? ">" : x > secret ? "<" : "=");
        std::fflush(stdout);
    }
}
