#include "engine/line_compare.h"

#include <algorithm>
#include <cstring>
#include <vector>

void TLineNormalizer::Feed(std::string_view chunk, std::string& out) {
    if (Stopped || chunk.empty()) return;
    const char* p = chunk.data();
    const char* end = p + chunk.size();
    // Nothing from the first NUL on counts.
    const char* nul = static_cast<const char*>(std::memchr(p, '\0', chunk.size()));
    if (nul != nullptr) end = nul;
    // LF stays as it is, so everything up to the next CR is copied whole.
    while (p < end) {
        if (PendingCr) {
            // A CR already wrote its break; an LF right after it belongs to it.
            PendingCr = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
        const char* stop = cr != nullptr ? cr : end;
        if (stop > p) {
            out.append(p, static_cast<std::size_t>(stop - p));
            LineOpen = stop[-1] != '\n';
        }
        p = stop;
        if (cr != nullptr) {
            out.push_back('\n');
            LineOpen = false;
            PendingCr = true;
            ++p;
        }
    }
    if (nul != nullptr) Stopped = true;
}

void TLineNormalizer::Finish(std::string& out) {
    // A last line without a break is a line all the same.
    if (LineOpen) out.push_back('\n');
    LineOpen = false;
    PendingCr = false;
    Stopped = true;
}

namespace {

// One side of a comparison: canonical bytes, refilled chunk by chunk.
class TCanonicalStream {
public:
    explicit TCanonicalStream(TByteSource& source) : Source(source), Raw(ChunkSize) {}

    // Makes canonical bytes available unless the stream has ended.
    void Fill() {
        while (Available() == 0 && !Ended) {
            Text.clear();
            Pos = 0;
            // After a NUL the rest of the file is not read at all.
            std::size_t n = Normalizer.Done() ? 0 : Source.Read(Raw.data(), Raw.size());
            if (n == 0) {
                Normalizer.Finish(Text);
                Ended = true;
            } else {
                Normalizer.Feed(std::string_view(Raw.data(), n), Text);
            }
        }
    }

    std::size_t Available() const { return Text.size() - Pos; }
    const char* Data() const { return Text.data() + Pos; }
    void Consume(std::size_t n) { Pos += n; }

private:
    static constexpr std::size_t ChunkSize = 1 << 17;

    TByteSource& Source;
    std::vector<char> Raw;
    std::string Text;
    std::size_t Pos = 0;
    bool Ended = false;
    TLineNormalizer Normalizer;
};

}  // namespace

bool LinesMatch(TByteSource& output, TByteSource& answer) {
    TCanonicalStream a(output);
    TCanonicalStream b(answer);
    for (;;) {
        a.Fill();
        b.Fill();
        std::size_t n = std::min(a.Available(), b.Available());
        if (n == 0) return a.Available() == 0 && b.Available() == 0;
        if (std::memcmp(a.Data(), b.Data(), n) != 0) return false;
        a.Consume(n);
        b.Consume(n);
    }
}
