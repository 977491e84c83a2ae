#include "draw_run.h"

#include <immintrin.h>

namespace {

// The car is a third of the instructions of a frame, one table lookup after another: AVX2
// gathers eight of them at once, and a blend keeps the pane's pixels where the mask is clear.
// Static initialisation may run before the runtime has looked at the processor.
const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

[[gnu::target("avx2")]] int drawRunAvx2(toolkit::Color* row, const std::uint16_t* at, int n,
                                        const toolkit::Color* mask, const toolkit::Color* shown) {
    const auto* maskTable = reinterpret_cast<const int*>(mask);
    const auto* shownTable = reinterpret_cast<const int*>(shown);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i index =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k)));
        const __m256i masked = _mm256_i32gather_epi32(maskTable, index, 4);
        const __m256i colors =
            shown == mask ? masked : _mm256_i32gather_epi32(shownTable, index, 4);
        auto* out = reinterpret_cast<__m256i*>(row + k);
        const __m256i clear = _mm256_cmpeq_epi32(masked, _mm256_setzero_si256());
        _mm256_storeu_si256(out, _mm256_blendv_epi8(colors, _mm256_loadu_si256(out), clear));
    }
    return k;
}

} // namespace

int drawRunWide(toolkit::Color* row, const std::uint16_t* at, int n, const toolkit::Color* mask,
                const toolkit::Color* shown) {
    return hasAvx2 ? drawRunAvx2(row, at, n, mask, shown) : 0;
}
