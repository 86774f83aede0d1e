#pragma once
// The per-tile work of the UV rasteriser: the coverage pass over one tile-shifted triangle's pixel box and
// the wireframe edges. Internal to the rasteriser.

#include <cstdint>

#include "bake/raster_checkpoint.hpp"
#include "bake/uv_raster.hpp"
#include "model/model.hpp"
#include "support/result.hpp"

namespace veko::raster {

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
