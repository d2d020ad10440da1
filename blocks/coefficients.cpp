/*
 * Finds which AC coefficients of a block are not 0, as a mask in zigzag order, by SSE2 compares
 * and lookup tables or, without SSE2, one coefficient at a time with the same result.
 */
#include "blocks/coefficients.h"

#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace blocks {

std::uint64_t nonZeroAc(const JCOEF* block)
{
#ifdef __SSE2__
    // Eight coefficients at a time in their natural order, then each byte of that mask spread to its zigzag bits.
    static const auto spread = [] {
        std::array<std::array<std::uint64_t, 256>, 8> table {};
        // Zigzag[2] is 8, so bit 0 of part 1 sets bit 2 of the mask.
        for (int k = 0; k < 64; ++k)
            for (int bits = 0; bits < 256; ++bits)
                if (bits >> (Zigzag[k] % 8) & 1)
                    table[size_t(Zigzag[k] / 8)][size_t(bits)] |= std::uint64_t(1) << k;
        return table;
    }();
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t mask = 0;
    for (int part = 0; part < 8; ++part) {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * part));
        const __m128i zeros = _mm_cmpeq_epi16(values, zero);
        // The pack repeats its eight bytes, so the low eight bits suffice.
        const int bits = ~_mm_movemask_epi8(_mm_packs_epi16(zeros, zeros)) & 0xFF;
        mask |= spread[size_t(part)][size_t(bits)];
    }
    return mask & ~std::uint64_t(1);
#else
    std::uint64_t mask = 0;
    for (int k = 1; k < 64; ++k)
        mask |= std::uint64_t(block[Zigzag[k]] != 0) << k;
    return mask;
#endif
}

}
