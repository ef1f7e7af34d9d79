// The yardstick of the benchmarks that search the cards: one pass that reads each card's source and key, the
// least any scan of the cards pays.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

namespace vidav::benchmarks {

/// Nanoseconds of one such pass over `cards`, the mean of `passes` passes.
inline double cardScanNanos(const SessionMap& cards, int passes) {
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < passes; ++pass) {
        std::size_t claude = 0;
        for (const auto& [key, card] : cards)
            claude += card.source == "claude" && key.size() > 3;
        benchmark::DoNotOptimize(claude);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           passes;
}

} // namespace vidav::benchmarks
