#include "swap_red_blue.h"

#include <immintrin.h>

namespace toolkit::qt {

namespace {

// Both ways only red and blue change places, and alpha is set or cleared: one byte shuffle for
// eight pixels, where the compiler's own vectors mask and shift four at a time. Every frame
// converts the car's old and new boxes (some 20,000 pixels), and the start the whole desktop.
const bool hasAvx2 = __builtin_cpu_supports("avx2");

[[gnu::target("avx2")]] __m256i swapRedBlue(__m256i pixels, bool opaque) {
    constexpr char z = static_cast<char>(0x80); // a zero byte
    const __m256i keepAlpha =
        _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4,
                         7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i clearAlpha = _mm256_setr_epi8(2, 1, 0, z, 6, 5, 4, z, 10, 9, 8, z, 14, 13, 12, z,
                                                2, 1, 0, z, 6, 5, 4, z, 10, 9, 8, z, 14, 13, 12, z);
    if (opaque)
        return _mm256_or_si256(_mm256_shuffle_epi8(pixels, keepAlpha),
                               _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    return _mm256_shuffle_epi8(pixels, clearAlpha);
}

[[gnu::target("avx2")]] void swapRedBlueEight(const std::uint32_t* from, std::uint32_t* to,
                                              bool opaque) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), swapRedBlue(c, opaque));
}

// By eights, the last eight overlapping the one before where n is no multiple of eight (the
// two rows are apart, so a pixel converted twice comes out the same).
[[gnu::target("avx2")]] int swapRedBlueAvx2(const std::uint32_t* from, std::uint32_t* to, int n,
                                            bool opaque) {
    if (n < 8)
        return 0;
    int x = 0;
    for (; x + 8 <= n; x += 8)
        swapRedBlueEight(from + x, to + x, opaque);
    if (x < n)
        swapRedBlueEight(from + n - 8, to + n - 8, opaque);
    return n;
}

} // namespace

int swapRedBlueRow(const std::uint32_t* from, std::uint32_t* to, int n, bool opaque) {
    return hasAvx2 ? swapRedBlueAvx2(from, to, n, opaque) : 0;
}

} // namespace toolkit::qt
