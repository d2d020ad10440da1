#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace blocks {

// Where the k-th coefficient in zigzag order lies in a block.
constexpr int Zigzag[64] = { 0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
    20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

// The size category of a coefficient or DC difference: how many bits its magnitude takes.
inline int bitsOf(int value) { return value == 0 ? 0 : 32 - __builtin_clz(unsigned(std::abs(value))); }

// Which of a block's coefficients are not 0, as bits in zigzag order; the DC's bit left clear.
std::uint64_t nonZeroAc(const JCOEF* block);

// A block's AC as a sequential scan codes them: `sixteenZeros()` for each run of 16 zeros before an AC that is not 0,
// then `coefficient(run, value)` with the zeros left before it, and `end()` where only zeros follow the last.
template <typename SixteenZeros, typename Coefficient, typename End>
void walkAc(const JCOEF* block, SixteenZeros sixteenZeros, Coefficient coefficient, End end)
{
    // The coefficients that are not 0 visited without looking at the zeros between.
    std::uint64_t nonZero = nonZeroAc(block);
    int last = 0;
    while (nonZero) {
        const int k = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        int run = k - last - 1;
        for (; run > 15; run -= 16)
            sixteenZeros();
        coefficient(run, int(block[Zigzag[k]]));
        last = k;
    }
    if (last < 63)
        end();
}

}
