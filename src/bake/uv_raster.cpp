/*
 * Rasterises one material's triangles into a MaterialRaster, a window of triangles at a time.
 * classify_window gives each triangle a TileBox verdict in parallel and sums them per block;
 * draw_window then walks the blocks in order, running checkpoints and reporting failures where a
 * single sequential pass would meet them. It gathers tile work into Chunks bounded by the layout's
 * tile and pixel limits. draw_chunk expands each chunk into per-tile triangles in parallel and
 * hands them to raster::fill_chunk. rasterize_in_bands sizes every buffer before any drawing
 * starts, and build_unique_mask later turns the coverage and shared bits into a mask.
 */
#include "bake/uv_raster.hpp"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "bake/fresh_buffer.hpp"
#include "bake/raster_bands.hpp"
#include "bake/raster_fill.hpp"

namespace veko {
namespace {

// A triangle whose UV corners pass this magnitude fails with UvTooLarge instead of being tiled;
// this also keeps the floor and ceil results far inside int32.
constexpr float kLargestUv = 1e6f;
// The tile count is checked in int64, so a huge box cannot overflow; for example, a box spanning u
// 0..40 and v 0..30 asks for 1200 tiles and fails.
constexpr int64_t kMostTiles = 1024;

// Membership in the job's object list; triangles come in runs of one object, so the last answer is kept.
class ObjectFilter {
public:
    explicit ObjectFilter(const std::vector<uint64_t>& sorted) : sorted_(sorted) {}
    bool contains(uint64_t object) {
        // has_last_ is needed because object 0 is a valid id, so last_ alone cannot mark an empty
        // cache.
        if (!has_last_ || object != last_) {
            last_ = object;
            // sorted_ must be ascending for binary_search; the MaterialRasterizer constructor
            // sorts it.
            last_answer_ = std::binary_search(sorted_.begin(), sorted_.end(), object);
            has_last_ = true;
        }
        return last_answer_;
    }

private:
    // Held by reference, so the filter must not outlive the vector it searches.
    const std::vector<uint64_t>& sorted_;
    uint64_t last_ = 0;
    bool last_answer_ = false;
    bool has_last_ = false;
};

// A NaN or infinite corner leaves the triangle selected but drawing nothing (NoTiles).
bool all_finite(const UvTriple& uv) {
    for (const Vec2& corner : uv) {
        if (!std::isfinite(corner[0]) || !std::isfinite(corner[1])) return false;
    }
    return true;
}

// Unselected means another material or object; NoTiles means selected but nothing to draw; the
// last two are failures.
enum class Verdict : uint8_t { Unselected, NoTiles, Tiles, UvTooLarge, TooManyTiles };

// What one triangle asks of the rasteriser: nothing, its unit tiles, or a failure.
struct TileBox {
    UvTriple uv{};  // a copy: the tile triangles are made from it without going back to the triangle
    // First tile column and row, then the number of tiles across and down.
    int32_t tx0 = 0;
    int32_t ty0 = 0;
    uint32_t across = 0;
    uint32_t down = 0;
    uint64_t pixels = 0;  // about the area of its tile boxes, in pixels
    Verdict verdict = Verdict::Unselected;
    // The product is taken in 64 bits and is zero for every verdict but Tiles.
    uint64_t tiles() const { return verdict == Verdict::Tiles ? uint64_t{across} * down : 0; }
    bool failed() const { return verdict == Verdict::UvTooLarge || verdict == Verdict::TooManyTiles; }
};

TileBox classify(const Triangle& triangle, uint64_t material, uint32_t uv_channel, uint32_t resolution,
                 ObjectFilter& objects) {
    TileBox box;
    // When the material differs, the object lookup is skipped and the cache keeps its last answer.
    if (triangle.material != material || !objects.contains(triangle.object)) return box;
    box.verdict = Verdict::NoTiles;
    const UvTriple* uv = triangle.uvs.find(uv_channel);
    // A missing UV channel still counts the triangle as selected, so it still advances the
    // checkpoint count.
    if (uv == nullptr || !all_finite(*uv)) return box;

    const float min_u = std::min({(*uv)[0][0], (*uv)[1][0], (*uv)[2][0]});
    const float max_u = std::max({(*uv)[0][0], (*uv)[1][0], (*uv)[2][0]});
    const float min_v = std::min({(*uv)[0][1], (*uv)[1][1], (*uv)[2][1]});
    const float max_v = std::max({(*uv)[0][1], (*uv)[1][1], (*uv)[2][1]});
    const float largest = std::max({std::fabs(min_u), std::fabs(max_u), std::fabs(min_v), std::fabs(max_v)});
    if (largest > kLargestUv) {
        box.verdict = Verdict::UvTooLarge;
        return box;
    }
    // For example, u in [0.2, 0.8] gives tx0 0 and tx1 1, one tile across; u in [0.5, 2.0] gives
    // two tiles.
    const auto tx0 = static_cast<int32_t>(std::floor(min_u));
    const auto tx1 = static_cast<int32_t>(std::ceil(max_u));
    const auto ty0 = static_cast<int32_t>(std::floor(min_v));
    const auto ty1 = static_cast<int32_t>(std::ceil(max_v));
    // A zero-width box on an integer line (u all equal to 1: floor 1, ceil 1) covers no tile and
    // draws nothing.
    if (tx1 - 1 < tx0 || ty1 - 1 < ty0) return box;
    if (int64_t{tx1 - tx0} * int64_t{ty1 - ty0} > kMostTiles) {
        box.verdict = Verdict::TooManyTiles;
        return box;
    }
    box.verdict = Verdict::Tiles;
    box.uv = *uv;
    box.tx0 = tx0;
    box.ty0 = ty0;
    box.across = static_cast<uint32_t>(tx1 - tx0);
    box.down = static_cast<uint32_t>(ty1 - ty0);
    const double size = resolution;
    // The pixel box gets a two-pixel margin per axis and is capped by the full tile area; at
    // resolution 1024 a 0.5 by 0.25 box gives 514 × 258 = 132612 pixels.
    const double area = (double{max_u - min_u} * size + 2.0) * (double{max_v - min_v} * size + 2.0);
    box.pixels = static_cast<uint64_t>(std::min(area, static_cast<double>(box.tiles()) * size * size));
    return box;
}

// Totals for one block of block_ triangles, so whole blocks can be judged without looking at each
// triangle.
struct BlockSummary {
    uint64_t selected = 0;
    uint64_t tiles = 0;
    uint64_t pixels = 0;
    bool failing = false;
};

// Consecutive triangle ranges whose tile triangles are drawn together. The ranges stay short, as they are
// what the workers share out when making the tile triangles.
constexpr size_t kPieceTriangles = 512;
struct Chunk {
    struct Piece {
        size_t begin;
        size_t end;
        uint64_t tiles;
    };
    std::vector<Piece> pieces;
    uint64_t tiles = 0;
    uint64_t pixels = 0;

    bool fits(uint64_t more_tiles, uint64_t more_pixels, const raster::RasterLayout& layout) const {
        // An empty chunk accepts anything, so a triangle larger than the chunk limits is still
        // drawn, alone.
        return tiles == 0 || (tiles + more_tiles <= layout.chunkTiles && pixels + more_pixels <= layout.chunkPixels);
    }
    void add(size_t begin, size_t end, uint64_t more_tiles, uint64_t more_pixels) {
        // Adjacent ranges merge while the piece stays at most kPieceTriangles long; a last piece
        // [0,300) plus [300,600) would span 600 triangles, so a new piece starts.
        if (!pieces.empty() && pieces.back().end == begin && end - pieces.back().begin <= kPieceTriangles) {
            pieces.back().end = end;
            pieces.back().tiles += more_tiles;
        } else {
            pieces.push_back({begin, end, more_tiles});
        }
        tiles += more_tiles;
        pixels += more_pixels;
    }
};

// Only called with failing verdicts; any verdict but UvTooLarge reports the tile limit.
Status box_failure(Verdict verdict) {
    if (verdict == Verdict::UvTooLarge) return fail("源 UV 坐标过大，无法可靠地重复寻址");
    return fail("单个三角形跨越超过 1024 个 UV 平铺单元，无法安全烘焙");
}

// One material's rasterisation, held together while it walks the triangles.
class MaterialRasterizer {
public:
    // target_ keeps raw pointers into raster.covered and raster.shared, so rasterize_in_bands
    // sizes both before making the rasterizer; block_ is at least 1 because classify_window
    // divides by it.
    MaterialRasterizer(const Model& model, const RasterRequest& request, raster::Checkpoint& checkpoint,
                       MaterialRaster& raster, const raster::RasterLayout& layout)
        : model_(model), material_(request.material), uv_channel_(request.uvChannel), request_(request),
          shared_(checkpoint), raster_(raster), layout_(layout), block_(std::max<size_t>(layout.blockTriangles, 1)),
          bands_(raster::make_bands(request.resolution, layout.bandRows, layout.chunkPixels, layout.oneBand)),
          target_{model, request.components, request.resolution, raster.covered.data(),
                  raster.shared ? raster.shared->data() : nullptr, shared_} {
        sorted_objects_.assign(request.objects.begin(), request.objects.end());
        std::sort(sorted_objects_.begin(), sorted_objects_.end());
    }

    Status run() {
        const size_t count = model_.triangles.size();
        for (size_t start = 0; start < count;) {
            // Each window spans windowBlocks × block_ triangles, so boxes_ never holds more than
            // one window's boxes.
            const size_t end = std::min(count, start + std::max<size_t>(layout_.windowBlocks, 1) * block_);
            classify_window(start, end);
            if (auto status = draw_window(start, end); !status) return status;
            start = end;
        }
        // The band counters are finished only after every window has been drawn.
        raster::finish_counters(bands_, raster_);
        return {};
    }

private:
    void classify_window(size_t start, size_t end) {
        boxes_.resize(end - start);
        // Ceiling division: 10000 triangles in blocks of 4096 give 3 summaries, the last covering
        // 1808 triangles.
        summaries_.assign((end - start + block_ - 1) / block_, BlockSummary{});
        tbb::parallel_for(size_t{0}, summaries_.size(), [&](size_t block) {
            // Each task gets its own filter because the cache inside it is written on every
            // lookup.
            ObjectFilter objects(sorted_objects_);
            BlockSummary& summary = summaries_[block];
            const size_t first = start + block * block_;
            for (size_t t = first; t < std::min(end, first + block_); ++t) {
                const TileBox box = classify(model_.triangles[t], material_, uv_channel_, request_.resolution, objects);
                // boxes_ is not cleared between windows; each slot of the window is overwritten
                // here.
                boxes_[t - start] = box;
                summary.selected += box.verdict != Verdict::Unselected;
                summary.tiles += box.tiles();
                summary.pixels += box.pixels;
                summary.failing = summary.failing || box.failed();
            }
        });
    }

    // When this is false, tile-bearing blocks are only counted for checkpoints, and
    // walk_failing_block runs no per-tile checkpoints.
    bool draws_tiles() const { return !bands_.truncated || request_.wireframe; }

    // One more selected triangle, met one at a time: every 1024th runs the checkpoint.
    Status count_selected() {
        selected_ += 1;
        if (selected_ % 1024 == 0) return shared_.run();
        return {};
    }

    // The blocks in order: the counted checkpoints and the failures as one pass over the triangles meets
    // them, the tiles gathered into chunks of whole blocks, or of single triangles inside a block that
    // alone asks for more than a chunk.
    Status draw_window(size_t start, size_t end) {
        Chunk chunk;
        for (size_t block = 0; block < summaries_.size(); ++block) {
            const BlockSummary& summary = summaries_[block];
            const size_t first = start + block * block_;
            const size_t last = std::min(end, first + block_);
            // walk_failing_block ends in a failure or a cancel, so the pending chunk is never
            // drawn.
            if (summary.failing) return walk_failing_block(start, first, last);
            const bool draws = summary.tiles > 0 && draws_tiles();
            // A light block fits within an empty chunk's limits; a heavy drawing block is split
            // per triangle below.
            const bool light = summary.tiles <= layout_.chunkTiles && summary.pixels <= layout_.chunkPixels;
            if (draws && light && !chunk.fits(summary.tiles, summary.pixels, layout_)) {
                if (auto status = draw_chunk(start, chunk); !status) return status;
            }
            if (!draws || light) {
                const uint64_t before = selected_;
                selected_ += summary.selected;
                // A tile or a 1024th selected triangle inside: the block's triangles pass in far less than
                // the checkpoint's millisecond, so one run stands for all of them.
                if (draws || selected_ / 1024 != before / 1024) {
                    if (auto status = shared_.run(); !status) return status;
                }
                if (draws) chunk.add(first, last, summary.tiles, summary.pixels);
                continue;
            }
            for (size_t t = first; t < last; ++t) {
                const TileBox& box = boxes_[t - start];
                if (box.verdict == Verdict::Unselected) continue;
                if (auto status = count_selected(); !status) return status;
                if (box.tiles() == 0) continue;
                if (auto status = shared_.run(); !status) return status;
                // Each triangle in a heavy block flushes the chunk when it does not fit and then
                // joins the emptied chunk.
                if (!chunk.fits(box.tiles(), box.pixels, layout_)) {
                    if (auto status = draw_chunk(start, chunk); !status) return status;
                }
                chunk.add(t, t + 1, box.tiles(), box.pixels);
            }
        }
        // Chunks never cross windows, because the next window overwrites boxes_.
        return draw_chunk(start, chunk);
    }

    // A block holding a failing triangle, one triangle at a time, so that a cancel seen at a checkpoint
    // before that triangle wins over its failure, as in one pass.
    Status walk_failing_block(size_t start, size_t first, size_t last) {
        for (size_t t = first; t < last; ++t) {
            const TileBox& box = boxes_[t - start];
            if (box.verdict == Verdict::Unselected) continue;
            if (auto status = count_selected(); !status) return status;
            if (box.failed()) return box_failure(box.verdict);
            // One checkpoint per tile, as the tile loop of a single pass would run.
            for (uint64_t k = 0; k < box.tiles() && draws_tiles(); ++k) {
                if (auto status = shared_.run(); !status) return status;
            }
        }
        // Reached only if the block summary claimed a failure that no triangle carries.
        return fail("internal: failing block without a failure");
    }

    // Draws the chunk's tile triangles and empties it.
    Status draw_chunk(size_t start, Chunk& chunk) {
        if (chunk.tiles == 0) return {};
        std::vector<uint64_t> offsets(chunk.pieces.size() + 1, 0);
        // Prefix sums give each piece its own slice of tiles_; pieces of 3, 5 and 2 tiles start at
        // 0, 3 and 8.
        for (size_t k = 0; k < chunk.pieces.size(); ++k) offsets[k + 1] = offsets[k] + chunk.pieces[k].tiles;
        tiles_.resize(chunk.tiles);
        const uint32_t resolution = request_.resolution;
        std::span<uint8_t> wireframe;
        if (raster_.wireframe) wireframe = *raster_.wireframe;
        tbb::parallel_for(size_t{0}, chunk.pieces.size(), [&](size_t k) {
            size_t at = offsets[k];
            for (size_t t = chunk.pieces[k].begin; t < chunk.pieces[k].end; ++t) {
                const TileBox& box = boxes_[t - start];
                // Pieces cover whole blocks, so unselected and NoTiles triangles inside them are
                // skipped here.
                if (box.verdict != Verdict::Tiles) continue;
                for (uint32_t j = 0; j < box.down; ++j) {
                    for (uint32_t i = 0; i < box.across; ++i) {
                        const raster::TileTriangle tri = raster::make_tile_triangle(
                            t, box.uv, box.tx0 + static_cast<int32_t>(i), box.ty0 + static_cast<int32_t>(j), resolution);
                        // With a wireframe, every tile also passes a checkpoint, and its wire is
                        // drawn only when that run succeeds.
                        if (!wireframe.empty() && shared_.run()) raster::draw_wire_triangle(wireframe, resolution, tri.corners);
                        tiles_[at++] = tri;
                    }
                }
            }
        });
        chunk = Chunk();
        // A cancel seen at any checkpoint in the parallel loop stops the run before the chunk is
        // filled.
        if (shared_.stopped()) return fail("任务已取消");
        return raster::fill_chunk(bands_, target_, tiles_, raster_);
    }

    const Model& model_;
    uint64_t material_;
    uint32_t uv_channel_;
    const RasterRequest& request_;
    raster::SharedCheckpoint shared_;
    MaterialRaster& raster_;
    raster::RasterLayout layout_;
    size_t block_;
    raster::BandSet bands_;
    // target_ is initialised from shared_, so shared_ must stay declared above it.
    raster::FillTarget target_;
    std::vector<uint64_t> sorted_objects_;
    std::vector<TileBox> boxes_;
    std::vector<BlockSummary> summaries_;
    // resize writes nothing; every slot is then written by exactly one piece, and the buffer is
    // reused from chunk to chunk.
    std::vector<raster::TileTriangle, NoInitAllocator<raster::TileTriangle>> tiles_;
    // Counts selected triangles across all windows; it drives the checkpoint run at every 1024th.
    uint64_t selected_ = 0;
};

// The workers a parallel loop started here may use: the calling arena's, within the process-wide limit.
int available_workers() {
    const auto limit = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    // The smaller of the process-wide parallelism limit and the calling arena's concurrency.
    return static_cast<int>(std::min<size_t>(limit, static_cast<size_t>(tbb::this_task_arena::max_concurrency())));
}

}  // namespace

Vec2 uv_to_pixel(const Vec2& uv, int32_t tu, int32_t tv, uint32_t resolution) {
    const auto size = static_cast<float>(resolution);
    // v is flipped so that row 0 is v = 1; uv (1.25, 0.75) in tile (1, 0) at resolution 1024 maps
    // to x 256, y 256.
    return {(uv[0] - static_cast<float>(tu)) * size, ((static_cast<float>(tv) - uv[1]) + 1.0f) * size};
}

namespace raster {

Result<MaterialRaster> rasterize_in_bands(const Model& model, const RasterRequest& request,
                                          const RasterCallbacks& callbacks, const RasterLayout& layout) {
    Checkpoint checkpoint(callbacks);
    // Started before the buffers are allocated.
    checkpoint.start();

    const uint32_t resolution = request.resolution;
    // The product is taken in 64 bits; at resolution 65536 it is 2^32.
    const uint64_t pixel_count = uint64_t{resolution} * resolution;
    MaterialRaster raster;
    raster.covered = filled_buffer<uint8_t>(pixel_count, 0);
    // Room for every pixel up front: address space only, pages are touched as surfaces are added, and the
    // list never moves while it grows.
    reserve_huge(raster.surfaces, pixel_count);
    if (request.components) {
        raster.pixelComponent.emplace();
        reserve_huge(*raster.pixelComponent, pixel_count);
    }
    // Made before drawing so that every band can write its own words; dropped again when no pixel turns
    // out shared.
    raster.shared.emplace((pixel_count + 63) / 64, 0);
    // Four bytes per pixel for RGBA8.
    if (request.wireframe) raster.wireframe = filled_buffer<uint8_t>(pixel_count * 4, 0);

    MaterialRasterizer rasterizer(model, request, checkpoint, raster, layout);
    // On failure the partly filled raster is discarded and only the failure is returned.
    if (auto status = rasterizer.run(); !status) return status.failure();
    return raster;
}

}  // namespace raster

Result<MaterialRaster> rasterize_material(const Model& model, const RasterRequest& request,
                                          const RasterCallbacks& callbacks) {
    return raster::rasterize_in_bands(model, request, callbacks, raster::default_layout(request.resolution, available_workers()));
}

UvCoverage raster_coverage(uint64_t material, const MaterialRaster& raster) {
    // Each covered pixel has exactly one surface, so the surface count is the covered pixel count.
    return UvCoverage{material, raster.surfaces.size(), raster.sharedPixels, raster.sharedSamples,
                      raster.sharedSamplesTruncated};
}

std::vector<uint8_t> build_unique_mask(std::span<const uint8_t> covered, const std::optional<PixelBits>& shared) {
    std::vector<uint8_t> mask = filled_buffer<uint8_t>(covered.size(), 0);
    // Pixels are split into ranges of 65536, and each mask byte is written by one range only.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, covered.size(), size_t{1} << 16), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t p = r.begin(); p < r.end(); ++p) {
            // An absent or short bit set leaves the pixel unshared; pixel 130 reads bit 2 of word
            // 2.
            const bool is_shared = shared && (p >> 6) < shared->size() && ((*shared)[p >> 6] >> (p & 63) & 1) != 0;
            mask[p] = covered[p] != 0 && !is_shared ? 255 : 0;
        }
    });
    return mask;
}

}  // namespace veko
