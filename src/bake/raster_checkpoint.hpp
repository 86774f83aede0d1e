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

// The cancel test and the rate-limited progress event, run at every checkpoint of one rasterisation.
// A file-metadata query costs microseconds while a small tile costs less, so the cancel file is looked
// for at a checkpoint only when a millisecond has passed since it was last looked for (always at the first
// checkpoint): a cancel is seen at most a millisecond later than a query at every checkpoint would see it.
class Checkpoint {
public:
    Checkpoint(const std::string& cancel_path, const RasterProgress& progress, uint64_t material);
    // Emits the opening event of the rasterisation and starts the event clock.
    void start();
    // "任务已取消" when the cancel file exists; else emits the progress event once 500 ms have passed.
    Status run();

private:
    void emit();

    const std::string& cancel_path_;
    const RasterProgress& progress_;
    uint64_t material_;
    std::chrono::steady_clock::time_point last_event_;
    std::chrono::steady_clock::time_point last_cancel_test_;
    bool cancel_tested_ = false;
};

// One checkpoint shared by the workers of a rasterisation. A call reads the clock and returns at once unless
// a millisecond has passed since the last call that reached the inner checkpoint; the inner one is reached by
// one worker at a time, so the cancel file is still looked for at most once a millisecond and the events
// keep their half-second rhythm. Once a cancel is seen every later call fails at once.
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
