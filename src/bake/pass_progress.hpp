#pragma once
// When a traced pass reports its progress: after a chunk that moves the whole percentage, or when 500 ms
// have passed since the last report.

#include <chrono>
#include <cstdint>
#include <optional>

namespace veko {

struct PassProgress {
    using Clock = std::chrono::steady_clock;
    uint64_t covered = 0;
    Clock::time_point last;                  // the last report (the pass start before the first)
    std::optional<uint64_t> lastPercentage;  // none before the first report

    // done / covered when a report is due after `done` surfaces (and remembers it), else none.
    std::optional<double> after_chunk(uint64_t done, Clock::time_point now) {
        const double fraction = static_cast<double>(done) / static_cast<double>(covered);
        const auto percentage = static_cast<uint64_t>(fraction * 100.0);
        if (percentage == lastPercentage && now - last < std::chrono::milliseconds(500)) return std::nullopt;
        last = now;
        lastPercentage = percentage;
        return fraction;
    }
};

}  // namespace veko
