#pragma once
// The rasteriser's checkpoint: the cancel test and the rate-limited progress event. Internal to the
// rasteriser.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "bake/uv_raster.hpp"
#include "support/result.hpp"

namespace veko::raster {

// The cancel test and the rate-limited progress report, run at every checkpoint of one rasterisation.
// A job's cancel test is a file-metadata query, which costs microseconds while a small tile costs less, so
// it is asked at a checkpoint only when a millisecond has passed since it was last asked (always at the first
// checkpoint): a cancel is seen at most a millisecond later than a test at every checkpoint would see it.
class Checkpoint {
public:
    explicit Checkpoint(const RasterCallbacks& callbacks);
    // Reports the start of the rasterisation and starts the progress clock.
    void start();
    // "任务已取消" when the cancel test answers true; else reports progress once 500 ms have passed.
    Status run();

private:
    void emit();

    const RasterCallbacks& callbacks_;
    std::chrono::steady_clock::time_point last_event_;
    std::chrono::steady_clock::time_point last_cancel_test_;
    bool cancel_tested_ = false;
};

// One checkpoint shared by the workers of a rasterisation. A call reads the clock and returns at once unless
// a millisecond has passed since the last call that reached the inner checkpoint; the inner one is reached by
// one worker at a time, so the cancel test is still asked at most once a millisecond and the progress
// reports keep their half-second rhythm. Once a cancel is seen every later call fails at once.
class SharedCheckpoint {
public:
    explicit SharedCheckpoint(Checkpoint& inner) : inner_(inner) {}
    Status run();
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

private:
    Checkpoint& inner_;
    std::mutex mutex_;
    std::atomic<bool> stopped_{false};
    std::atomic<int64_t> next_due_{0};  // steady-clock nanoseconds
};

}  // namespace veko::raster
