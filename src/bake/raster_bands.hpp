#pragma once
// The UV rasteriser's parallel part: the image cut into bands of rows, each band drawing, in model order,
// the tile triangles that reach its rows; the bands' first-covered surfaces are then put back in the order
// one pass over the triangles would have made them. Internal to the rasteriser.

#include <cstdint>
#include <span>
#include <vector>

#include "bake/raster_fill.hpp"
#include "bake/uv_raster.hpp"
#include "support/result.hpp"

namespace veko::raster {

struct BandSet {
    int64_t rowsPerBand = 0;
    std::vector<Band> bands;
    bool oneBand = false;         // the whole image as one band, drawn straight into the raster's lists
    bool truncated = false;       // every pixel of the image is shared: later tiles change nothing
    uint64_t truncatedSamples = 0;  // the shared-sample count at the hit that shared the last pixel
    // Where the bands put a chunk's first hits before their surfaces are made in order: each band gets room
    // for the pixel boxes of its tiles, so only what is written is ever touched, and the pool is reused
    // chunk after chunk.
    std::vector<FirstHit, NoInitAllocator<FirstHit>> hitPool;
    uint64_t poolPixels = 0;  // the room taken at least, when the pool is first taken
};

// Bands of about `rows_per_band` rows (raised to keep each band on whole 64-bit words of the shared bits),
// for chunks of about `chunk_pixels` pixels of tile boxes; or, with `one_band`, the whole image as one band.
BandSet make_bands(uint32_t resolution, uint32_t rows_per_band, uint64_t chunk_pixels, bool one_band);

// Draws one chunk of tile triangles, given in model order (tiles in their drawing order), into the bands and
// appends the chunk's new surfaces (and components) to `raster` in first-covered order. Fails only when the
// checkpoint reports a cancel.
Status fill_chunk(BandSet& set, const FillTarget& target, std::span<const TileTriangle> tiles, MaterialRaster& raster);

// The shared counters of the whole image, once every chunk is drawn.
void finish_counters(const BandSet& set, MaterialRaster& raster);

// How the work is cut: the band height, the triangles looked at as one block, and the tile triangles drawn
// as one chunk (consecutive blocks, at least one). The result is the same for every choice.
struct RasterLayout {
    uint32_t bandRows = 16;
    size_t blockTriangles = 256;
    uint64_t chunkTiles = uint64_t{1} << 20;
    uint64_t chunkPixels = UINT64_MAX;  // an estimate of the pixel boxes' area: bounds the pool
    // One band over the whole image that writes its surfaces straight into the raster: with one worker
    // the bands buy nothing, and their sorting and merging cost as much again as the drawing.
    bool oneBand = false;
    size_t windowBlocks = 512;  // blocks classified ahead of drawing
};

// The layout rasterize_material uses at this resolution on `workers` workers.
RasterLayout default_layout(uint32_t resolution, int workers);

// rasterize_material with a chosen layout.
Result<MaterialRaster> rasterize_in_bands(const Model& model, const RasterRequest& request,
                                          const RasterCallbacks& callbacks, const RasterLayout& layout);

}  // namespace veko::raster
