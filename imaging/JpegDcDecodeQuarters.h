// What the progressive-JPEG thumbnail reader (JpegDcDecode.cpp) keeps of a block of a
// component read at 2 x 2 samples per block: three sums of its odd frequencies, and the
// arithmetic that builds them from the coefficients and the samples from them. Internal to the
// image library.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kelvara::jpeg_dc {

// The zigzag order of the coefficients as natural positions (row x 8 + column).
constexpr std::array<std::uint8_t, 64> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// What a block of a component read at 2 x 2 keeps of its frequencies beyond the DC. Each of
// the 2 x 2 samples is the mean of the block's picture over one quarter; the odd frequencies
// (1, 3, 5, 7) of a direction are the only ones whose mean differs between the two halves,
// by a sign. So a quarter is (DC + sr rows + sc columns + sr sc both) / 8, with sr and sc +1
// for the top and left quarters and -1 for the others, and the three sums are all a block
// needs. The marks follow the coefficients of the whole band, as refinement scans need.
struct QuarterSums {
    std::uint64_t nonzero = 0;   // by zigzag position: the coefficient is not 0 so far
    std::uint32_t negative = 0;  // by kept index (Term): the coefficient is below 0
    // By Sum: rows (odd vertical frequencies, no horizontal one), columns (odd horizontal
    // ones, no vertical one), both (odd in both directions); in units of 2^-kSumFraction of a
    // dequantized coefficient. Unsigned, so that the sums of damaged data wrap instead of
    // overflowing.
    std::array<std::uint32_t, 3> sums{};
};

constexpr int kSumFraction = 8;

enum Sum : std::uint8_t { kRows, kColumns, kBoth };

// Where the coefficient at one zigzag position goes: which sum, with which weight per unit of
// the stored coefficient (its quantizer included, in units of 2^-kSumFraction), and its index
// among the kept positions. The other positions have weight 0 and kNotKept, a bit no kept
// position uses, so the arithmetic below needs no branch for them.
constexpr std::int8_t kNotKept = 31;

struct Term {
    Sum sum = kRows;
    std::int8_t kept = kNotKept;
    std::int32_t weight = 0;
};

// The two quarters of a 2 x 2 block (QuarterSums) in its top or bottom half: the mean over
// each of the inverse transform, /8 rounded as libjpeg rounds (half up), moved to the unsigned
// range and clamped. `vertical` is +1 for the top half, -1 for the bottom one.
inline std::array<std::uint8_t, 2> QuarterLevels(std::int16_t dc, int quant, const QuarterSums& block, int vertical) {
    const auto sum = [&](Sum which) { return std::int64_t{static_cast<std::int32_t>(block.sums[which])}; };
    const std::int64_t half = (std::int64_t{dc} * quant << kSumFraction) + vertical * sum(kRows) +
                              (std::int64_t{4} << kSumFraction);  // the rounding
    const std::int64_t across = sum(kColumns) + vertical * sum(kBoth);
    const auto level = [](std::int64_t total) {
        return static_cast<std::uint8_t>(std::clamp<std::int64_t>((total >> (kSumFraction + 3)) + 128, 0, 255));
    };
    return {level(half + across), level(half - across)};
}

// The weight of frequency k in the mean over the first half of a row (or column) of the
// inverse transform, relative to the DC's: the mean of the basis function over the half, with
// the transform's scale (sqrt 2 for k > 0). Even frequencies above 0 have mean 0 on each half.
inline double HalfMeanWeight(int k) {
    if (k == 0) return 1.0;
    constexpr double kPi = 3.14159265358979323846;
    double sum = 0;
    for (int x = 0; x < 4; ++x) sum += std::cos((2 * x + 1) * k * kPi / 16);
    return std::sqrt(2.0) * sum / 4;
}

// Where each zigzag position of a 2 x 2 component goes, given its quantization table (zigzag
// order). Positions with an even frequency above 0 in a direction go nowhere.
inline std::array<Term, 64> QuarterTerms(const std::array<int, 64>& quant) {
    std::array<Term, 64> terms{};
    std::int8_t kept = 0;
    for (int position = 1; position < 64; ++position) {
        const int row = kNaturalOrder[static_cast<std::size_t>(position)] / 8;
        const int column = kNaturalOrder[static_cast<std::size_t>(position)] % 8;
        const bool oddRow = row % 2 == 1;
        const bool oddColumn = column % 2 == 1;
        if ((row != 0 && !oddRow) || (column != 0 && !oddColumn)) continue;
        Term& term = terms[static_cast<std::size_t>(position)];
        term.sum = oddRow && oddColumn ? kBoth : oddRow ? kRows : kColumns;
        term.kept = kept++;
        const double weight = HalfMeanWeight(row) * HalfMeanWeight(column) * quant[static_cast<std::size_t>(position)];
        term.weight = static_cast<std::int32_t>(std::lround(std::ldexp(weight, kSumFraction)));
    }
    return terms;
}

// The zigzag positions whose coefficient goes to a sum.
inline std::uint64_t KeptPositions(const std::array<Term, 64>& terms) {
    std::uint64_t kept = 0;
    for (std::size_t position = 0; position < 64; ++position) {
        if (terms[position].kept != kNotKept) kept |= std::uint64_t{1} << position;
    }
    return kept;
}

// Adds `value` units of the coefficient at a position to the block's sums.
inline void AddTerm(QuarterSums& block, const Term& term, int value) {
    block.sums[term.sum] += static_cast<std::uint32_t>(term.weight) * static_cast<std::uint32_t>(value);
}

// A coefficient that becomes nonzero with `value`.
inline void SetCoefficient(QuarterSums& block, const Term& term, int position, int value) {
    block.nonzero |= std::uint64_t{1} << position;
    block.negative |= static_cast<std::uint32_t>(value < 0 ? 1 : 0) << term.kept;
    AddTerm(block, term, value);
}

// A refinement's set correction bit for a nonzero coefficient: one more `bit` away from 0.
inline void CorrectCoefficient(QuarterSums& block, const Term& term, int bit) {
    const int negative = static_cast<int>(block.negative >> term.kept & 1);
    AddTerm(block, term, (1 - 2 * negative) * bit);
}

// The zigzag positions first to last as bits.
inline std::uint64_t BandMask(int first, int last) {
    const std::uint64_t upTo = last >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last + 1)) - 1;
    return upTo & ~((std::uint64_t{1} << first) - 1);
}

// +bit for a set sign bit of the stream, -bit for a clear one.
inline int SignedBit(std::uint32_t set, int bit) { return (2 * static_cast<int>(set) - 1) * bit; }

}  // namespace kelvara::jpeg_dc
