#pragma once
// The per-tile work of the UV rasteriser: the coverage pass over one tile-shifted triangle's pixel box and
// the wireframe edges. Internal to the rasteriser.

#include <chrono>
#include <cstdint>

#include "bake/uv_raster.hpp"
#include "model/model.hpp"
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

// The triangle being drawn: its model data and the tile-shifted pixel coordinates of its corners.
struct TileTriangle {
    const Triangle* triangle = nullptr;
    uint32_t objectId = 0;
    uint64_t component = 0;  // its TriangleComponents entry (used when pixelComponent exists)
    Vec2 corners[3];
};

// Covers the pixels of the triangle's box in row then column order (first face wins, shared counters,
// truncation), running the checkpoint at every row that is a multiple of 64.
Status fill_tile(MaterialRaster& raster, uint32_t resolution, const TileTriangle& tri, Checkpoint& checkpoint);

// Draws the three edges, clipped to the image, into the RGBA8 wireframe.
void draw_wire_triangle(std::vector<uint8_t>& wireframe, uint32_t resolution, const Vec2 (&corners)[3]);

}  // namespace veko::raster
