#pragma once
// The two progress threads: the import ticker and the bake heartbeat, each sharing only a StopFlag with
// the command thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "job/events.hpp"

namespace veko {

// One boolean shared by a command thread and one progress thread, alive as long as either holds it.
// Setting it wakes a thread that waits on it at once, so a command never waits out a sleep.
class StopFlag {
public:
    explicit StopFlag(bool initial) : shared_(std::make_shared<Shared>(initial)) {}

    bool get() const;
    void set(bool value);
    // Waits up to `period` for the flag to hold `wanted`; returns whether it does.
    bool wait_for(bool wanted, std::chrono::nanoseconds period) const;

private:
    struct Shared {
        explicit Shared(bool initial) : value(initial) {}
        mutable std::mutex lock;
        mutable std::condition_variable changed;
        bool value;
    };
    std::shared_ptr<Shared> shared_;
};

inline constexpr std::chrono::nanoseconds kImportTickerPeriod = std::chrono::seconds(15);
inline constexpr int kImportTickerMaxLines = 120;
inline constexpr std::chrono::nanoseconds kHeartbeatTick = std::chrono::milliseconds(500);
inline constexpr int kHeartbeatTicksPerLine = 120;

// Import ticker body: every period, until stop is set, a progress line {"phase":"读取模型几何…",
// "progress":0.05}; at most 120 lines, then it ends by itself at its next wake-up.
void run_import_progress(std::string job_id, StopFlag stop, std::chrono::nanoseconds period = kImportTickerPeriod,
                         const LineWriter& out = stdout_writer());

// Bake heartbeat body: while running is set, ticks of `tick`; every 120th tick prints {"type":"heartbeat"}.
void run_bake_heartbeat(StopFlag running, std::chrono::nanoseconds tick = kHeartbeatTick,
                        const LineWriter& out = stdout_writer());

}  // namespace veko
