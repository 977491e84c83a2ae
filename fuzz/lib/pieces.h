#pragma once

// What every target shares: the input's first bytes choose how the rest is cut into reads,
// and a result must not depend on the cut.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace fuzz {

// Stops the run with a line that says which promise broke; libFuzzer keeps the input.
inline void check(bool ok, const char* promise) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", promise);
        std::abort();
    }
}

// Reads values from the front of the fuzzer's input, and zeros once it is used up, so that
// every input means something.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    std::uint8_t byte() {
        if (rest_.empty()) {
            return 0;
        }
        auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() << 8 | byte()); }
    std::string_view bytes(std::size_t n) {
        std::string_view taken = rest_.substr(0, n);
        rest_.remove_prefix(taken.size());
        return taken;
    }
    std::string_view rest() const { return rest_; }
    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

enum class Cut { Pieces, Bytes, Whole };
inline constexpr Cut allCuts[] = {Cut::Pieces, Cut::Bytes, Cut::Whole};

// `text` as the reads of one cut. Pieces: mostly short ones, now and then one of up to 4200
// bytes, their lengths drawn from `seed`.
inline std::vector<std::string_view> cut(std::string_view text, Cut how, std::uint16_t seed) {
    std::vector<std::string_view> reads;
    if (how == Cut::Whole) {
        reads.push_back(text);
        return reads;
    }
    std::uint32_t state = seed;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t n = 1;
        if (how == Cut::Pieces) {
            state = state * 1103515245u + 12345u;
            const std::size_t limit = (state >> 16) & 1 ? 4200 : 17;
            n = 1 + (state >> 8) % limit;
        }
        reads.push_back(text.substr(at, n));
        at += n;
    }
    return reads;
}

// Runs `run` with every cut and checks that all give the same result, which it returns. `run`
// takes a Cut, to cut what it reads with (several texts, say), and returns a value that has ==.
template <typename Run> auto sameForEveryCut(Run run) {
    auto first = run(Cut::Pieces);
    check(run(Cut::Bytes) == first, "byte by byte gives what the pieces give");
    check(run(Cut::Whole) == first, "one read gives what the pieces give");
    return first;
}

// The same for one text: `run` takes its reads.
template <typename Run> auto sameHoweverCut(std::string_view text, std::uint16_t seed, Run run) {
    return sameForEveryCut([&](Cut how) { return run(cut(text, how, seed)); });
}

} // namespace fuzz
