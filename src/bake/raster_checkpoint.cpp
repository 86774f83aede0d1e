#include "bake/raster_checkpoint.hpp"

#include "job/cancel_check.hpp"

namespace veko {
namespace raster {

Checkpoint::Checkpoint(const std::string& cancel_path, const RasterProgress& progress, uint64_t material)
    : cancel_path_(cancel_path), progress_(progress), material_(material) {}

void Checkpoint::start() {
    last_event_ = std::chrono::steady_clock::now();
    emit();
}

Status Checkpoint::run() {
    const auto now = std::chrono::steady_clock::now();
    if (!cancel_tested_ || now - last_cancel_test_ >= std::chrono::milliseconds(1)) {
        cancel_tested_ = true;
        last_cancel_test_ = now;
        if (cancel_requested(cancel_path_)) return fail("任务已取消");
    }
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last_event_).count() >= 500) {
        last_event_ = now;
        emit();
    }
    return {};
}

void Checkpoint::emit() {
    emit_progress(progress_.jobId, progress_.label + " · 准备 UV 像素", "raster", "", material_,
                  progress_.materialIndex, progress_.materialTotal, 0, progress_.mapTotal, 0.0, std::nullopt,
                  progress_.out);
}

}  // namespace raster

}  // namespace veko
