#pragma once
// The rasteriser's checkpoint: the cancel test and the rate-limited progress event. Internal to the
// rasteriser.

#include <chrono>
#include <cstdint>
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

}  // namespace veko::raster
