#include "turned_sprite.h"

#include <app/sprite.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace {

// The first j in [lo, hi] from which `holds(j)` is true, for a predicate that stays true once
// it holds (hi if it never does). It walks from `guess`, the real j where the predicate turns,
// so a close guess costs two tests; a poor one costs time, never the answer.
template <class Pred> int firstHolding(int lo, int hi, double guess, Pred holds) {
    int j = guess <= lo ? lo : guess >= hi ? hi : static_cast<int>(std::ceil(guess));
    while (j > lo && holds(j - 1))
        --j;
    while (j < hi && !holds(j))
        ++j;
    return j;
}

struct Span {
    int begin = 0;
    int end = 0;
};

// The j in [lo, hi) with lower < f(j) < upper, for f monotone in j (non-decreasing when
// `rising`), which makes them one run. `near(t)` guesses where f crosses t.
template <class F, class Near>
Span between(int lo, int hi, F f, bool rising, double lower, double upper, Near near) {
    if (rising)
        return {firstHolding(lo, hi, near(lower), [&](int j) { return f(j) > lower; }),
                firstHolding(lo, hi, near(upper), [&](int j) { return f(j) >= upper; })};
    return {firstHolding(lo, hi, near(upper), [&](int j) { return f(j) < upper; }),
            firstHolding(lo, hi, near(lower), [&](int j) { return f(j) <= lower; })};
}

} // namespace

// Box pixel (i, j) shows sprite pixel (u, v) with
//   u = trunc((i + minX)·c + (j + minY)·s),  v = trunc((j + minY)·c − (i + minX)·s)
// in double precision; this evaluates exactly these expressions, with the products that
// depend on one of i or j alone taken once. Rather than test every box pixel, each row looks
// only for the ends of its run: u and v are monotone in i (a rounded sum of a monotone rounded
// product), so the columns where both fall inside the sprite are one interval, and its ends
// are found by testing those same expressions.
TurnedSprite::TurnedSprite(const CarBox& box) : box_(box), rows_(static_cast<std::size_t>(box.H)) {
    const int W = box.W;
    const double c = box.c;
    const double s = box.s;
    const double minX = box.minX;
    const double minY = box.minY;
    std::vector<double> colC(static_cast<std::size_t>(W));
    std::vector<double> colS(static_cast<std::size_t>(W));
    for (int i = 0; i < W; ++i) {
        colC[i] = (static_cast<double>(i) + minX) * c;
        colS[i] = (static_cast<double>(i) + minX) * s;
    }
    const double invS = s != 0 ? 1 / s : 0;
    const double invC = c != 0 ? 1 / c : 0;

    // Row j's part of its pixels' u and v: (j + minY)·s and (j + minY)·c.
    const auto rowTerms = [&](int j) {
        const double row = static_cast<double>(j) + minY;
        return std::pair{row * s, row * c};
    };
    // The runs first, then the positions in one block of exactly their size: kept for the life
    // of the car, the table takes no room for the box's corners, nor leaves a hole in the heap
    // where a block for them was.
    std::uint32_t count = 0;
    for (int j = 0; j < box.H; ++j) {
        // Named, not bound: clang before 16 cannot capture a structured binding in a lambda.
        const auto terms = rowTerms(j);
        const double rowS = terms.first;
        const double rowC = terms.second;
        const auto u = [&](int i) { return colC[i] + rowS; };
        const auto v = [&](int i) { return rowC - colS[i]; };
        // A guess at the column where u or v crosses t; with no slope, one that decides at once.
        const auto nearU = [&](double t) {
            return c != 0 ? (t - rowS) * invC - minX : (u(0) > t ? 0 : W);
        };
        const auto nearV = [&](double t) {
            return s != 0 ? (rowC - t) * invS - minX : (v(0) > t ? 0 : W);
        };
        // trunc(f) lies in 0..n-1 exactly when -1 < f < n.
        const Span inU = between(0, W, u, c >= 0, -1.0, Sprite::Width, nearU);
        const Span inV = between(0, W, v, s <= 0, -1.0, Sprite::Height, nearV);
        const int from = std::max(inU.begin, inV.begin);
        const int to = std::max(from, std::min(inU.end, inV.end));
        rows_[j] = Row{static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to), count};
        count += static_cast<std::uint32_t>(to - from);
    }
    at_.resize(count);
    for (int j = 0; j < box.H; ++j) {
        // Named, not bound: clang before 16 cannot capture a structured binding in a lambda.
        const auto terms = rowTerms(j);
        const double rowS = terms.first;
        const double rowC = terms.second;
        std::uint16_t* at = at_.data() + rows_[j].first;
        for (int i = rows_[j].from; i < rows_[j].to; ++i)
            *at++ = static_cast<std::uint16_t>(static_cast<int>(colC[i] + rowS) * Sprite::Height +
                                               static_cast<int>(rowC - colS[i]));
    }
}

bool TurnedSprite::MadeFrom(float c, float s) const {
    return std::bit_cast<std::uint32_t>(c) == std::bit_cast<std::uint32_t>(box_.c) &&
           std::bit_cast<std::uint32_t>(s) == std::bit_cast<std::uint32_t>(box_.s);
}
