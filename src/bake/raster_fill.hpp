#pragma once
// The per-tile work of the UV rasteriser: the coverage pass over one tile-shifted triangle's pixel box,
// restricted to one band of image rows, and the wireframe edges. Internal to the rasteriser.

#include <cstdint>
#include <span>
#include <vector>

#include "bake/raster_checkpoint.hpp"
#include "bake/uv_raster.hpp"
#include "model/model.hpp"
#include "support/result.hpp"

namespace veko::raster {

// One tile copy of a selected triangle: its model index, its corners in pixel coordinates and the rows of
// its pixel box (empty when it covers no pixel: degenerate, or outside the image).
struct TileTriangle {
    uint64_t triangle = 0;
    Vec2 corners[3];
    int64_t rowBegin = 0;
    int64_t rowEnd = 0;
    int64_t columnBegin = 0;  // the columns of the pixel box, found once for every band it reaches
    int64_t columnEnd = 0;
};

// The corners of triangle `triangle` shifted by tile (tu, tv), with the rows of its pixel box.
TileTriangle make_tile_triangle(uint64_t triangle, const UvTriple& uv, int32_t tu, int32_t tv, uint32_t resolution);

// A pixel first covered in a band, kept as the weights it was found with: its surface is made later, in its
// final place, so the band's list stays small and the triangle is not read while the band draws.
struct FirstHit {
    uint32_t pixel = 0;
    float w1 = 0.0f;
    float w2 = 0.0f;
};

// The first hits one tile triangle added to a band, in a run of `count` starting at `first` in the band's
// own list.
struct SurfaceRun {
    uint32_t tile = 0;  // the tile triangle's index in its chunk
    uint64_t first = 0;
    uint64_t count = 0;
};

// A band of whole image rows and what its worker has found so far. Rows start at a multiple of the band
// height, and the height times the resolution is a multiple of 64, so a band owns whole words of the
// shared-pixel bits as well as its bytes of the coverage.
struct Band {
    int64_t rowBegin = 0;
    int64_t rowEnd = 0;
    uint64_t pixels = 0;         // rows × resolution
    uint64_t sharedPixels = 0;   // shared bits set in the band
    uint64_t sharedSamples = 0;  // hits on covered pixels of the band, every one counted
    bool full = false;           // every pixel of the band is shared
    uint64_t sinceCheckpoint = 0;  // pixels visited since the worker last ran the checkpoint

    // Of the chunk being drawn:
    size_t next = 0;             // the next entry of the band's bin
    int64_t fullAt = -1;         // the tile triangle whose hit made the band full, when that happened here
    uint64_t samplesAtFull = 0;  // sharedSamples up to and including that hit
    FirstHit* hits = nullptr;        // the band's room in the chunk's pool: at least as many as it can add
    // Instead of `hits`, when one band draws the whole image: the surfaces' final places, and the
    // components' when they are kept.
    Surface* surfaces = nullptr;
    uint64_t* components = nullptr;
    uint64_t added = 0;              // first hits (or surfaces) added in this chunk
    std::vector<SurfaceRun> runs;
};

// What every band worker reads or writes in its own part: the model, the coverage bytes and the shared bits.
struct FillTarget {
    const Model& model;
    const TriangleComponents* components = nullptr;  // kept per surface when present
    uint32_t resolution = 0;
    uint8_t* covered = nullptr;
    uint64_t* sharedWords = nullptr;
    SharedCheckpoint& checkpoint;

    bool with_components() const { return components != nullptr; }
};

// Covers the pixels of the tile triangle's box inside the band in row then column order: first face wins
// within the band, hits on covered pixels are counted, and the band notes the hit that makes it full.
// Runs the checkpoint at every image row that is a multiple of 64 and after every 64 Ki visited pixels.
Status fill_band(const FillTarget& target, Band& band, const TileTriangle& tri, uint32_t tile);

// The surfaces (and components, when `components` is not null) of a tile triangle's first hits.
void make_surfaces(const FillTarget& target, uint64_t triangle, std::span<const FirstHit> hits, Surface* surfaces,
                   uint64_t* components);

// Draws the three edges, clipped to the image, into the RGBA8 wireframe. Several workers may draw into the
// same wireframe at once: every write stores the same line colour.
void draw_wire_triangle(std::span<uint8_t> wireframe, uint32_t resolution, const Vec2 (&corners)[3]);

}  // namespace veko::raster
