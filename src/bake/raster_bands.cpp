#include "bake/raster_bands.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <bit>
#include <numeric>

#include "bake/fresh_buffer.hpp"

namespace veko::raster {
namespace {

constexpr size_t kTilesPerBinBlock = 2048;
constexpr size_t kTilesPerMergeSegment = 1024;

// Every band's list of tile triangles (indices into the chunk), band after band, each list in model order.
struct Bins {
    std::vector<size_t> start;  // per band, and the end
    std::vector<uint32_t> entries;
    std::vector<uint64_t> boxPixels;  // per band: the pixels of its tiles' boxes inside it
    std::span<const uint32_t> of(size_t band) const {
        return std::span<const uint32_t>(entries).subspan(start[band], start[band + 1] - start[band]);
    }
};

template <class Body>
void for_each_band(size_t count, const Body& body) {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t b = r.begin(); b != r.end(); ++b) body(b);
    }, tbb::simple_partitioner());
}

// A counting sort of the tiles by band, in blocks of tiles, so that every list keeps the tiles' order.
Bins bin_tiles(const BandSet& set, std::span<const TileTriangle> tiles) {
    const size_t band_count = set.bands.size();
    const size_t blocks = (tiles.size() + kTilesPerBinBlock - 1) / kTilesPerBinBlock;
    // Band heights are mostly powers of two: a shift then saves two divisions per tile and pass.
    const auto rows = static_cast<uint64_t>(set.rowsPerBand);
    const int shift = std::has_single_bit(rows) ? std::countr_zero(rows) : -1;
    auto band_of = [&](int64_t row) {
        const auto r = static_cast<uint64_t>(row);
        return shift >= 0 ? r >> shift : r / rows;
    };
    auto each_entry = [&](size_t block, auto&& visit) {
        const size_t end = std::min(tiles.size(), (block + 1) * kTilesPerBinBlock);
        for (size_t i = block * kTilesPerBinBlock; i < end; ++i) {
            const TileTriangle& t = tiles[i];
            if (t.rowBegin >= t.rowEnd) continue;
            for (uint64_t b = band_of(t.rowBegin); b <= band_of(t.rowEnd - 1); ++b) visit(static_cast<size_t>(b), i);
        }
    };
    std::vector<size_t> at(blocks * band_count, 0);  // block-major: first counts, then write positions
    std::vector<uint64_t> box_pixels(blocks * band_count, 0);
    tbb::parallel_for(size_t{0}, blocks, [&](size_t block) {
        size_t* counts = at.data() + block * band_count;
        uint64_t* pixels = box_pixels.data() + block * band_count;
        each_entry(block, [&](size_t band, size_t i) {
            counts[band] += 1;
            const Band& b = set.bands[band];
            const int64_t rows_inside = std::min(tiles[i].rowEnd, b.rowEnd) - std::max(tiles[i].rowBegin, b.rowBegin);
            pixels[band] += static_cast<uint64_t>(rows_inside) * static_cast<uint64_t>(tiles[i].columnEnd - tiles[i].columnBegin);
        });
    });
    Bins bins;
    bins.start.resize(band_count + 1);
    bins.boxPixels.assign(band_count, 0);
    size_t total = 0;
    for (size_t b = 0; b < band_count; ++b) {
        bins.start[b] = total;
        for (size_t block = 0; block < blocks; ++block) bins.boxPixels[b] += box_pixels[block * band_count + b];
        for (size_t block = 0; block < blocks; ++block) {
            const size_t count = at[block * band_count + b];
            at[block * band_count + b] = total;
            total += count;
        }
    }
    bins.start[band_count] = total;
    bins.entries.resize(total);
    tbb::parallel_for(size_t{0}, blocks, [&](size_t block) {
        size_t* next = at.data() + block * band_count;
        each_entry(block, [&](size_t band, size_t i) { bins.entries[next[band]++] = static_cast<uint32_t>(i); });
    });
    return bins;
}

// Draws the band's entries from its current position on; stops when `stop_before` says so, when the band
// becomes full and `stop_when_full` is set (the rest is only counted later, when it is known to count), or
// on a cancel.
template <class StopBefore>
void draw_band(const FillTarget& target, Band& band, std::span<const TileTriangle> tiles, std::span<const uint32_t> bin,
               bool stop_when_full, const StopBefore& stop_before) {
    for (; band.next < bin.size(); ++band.next) {
        if (stop_when_full && band.full) return;
        const uint32_t tile = bin[band.next];
        if (stop_before(tile) || target.checkpoint.stopped()) return;
        if (!fill_band(target, band, tiles[tile], tile)) return;
    }
}

// The surfaces of the chunk's first hits, made straight into the raster's lists in model order of their
// tiles and, within a tile, in band (so row) order: the order of one pass over the tiles.
void merge_surfaces(BandSet& set, const FillTarget& target, std::span<const TileTriangle> tiles, MaterialRaster& raster) {
    const size_t tile_count = tiles.size();
    const bool with_components = target.with_components();
    const size_t segments = (tile_count + kTilesPerMergeSegment - 1) / kTilesPerMergeSegment;
    auto runs_of = [&](const Band& band, size_t segment) {
        const auto tile_lo = static_cast<uint32_t>(segment * kTilesPerMergeSegment);
        const auto tile_hi = static_cast<uint32_t>(std::min(tile_count, (segment + 1) * kTilesPerMergeSegment));
        auto below = [](const SurfaceRun& run, uint32_t tile) { return run.tile < tile; };
        const auto lo = std::lower_bound(band.runs.begin(), band.runs.end(), tile_lo, below);
        const auto hi = std::lower_bound(lo, band.runs.end(), tile_hi, below);
        return std::span<const SurfaceRun>(lo, hi);
    };
    std::vector<uint64_t> segment_start(segments + 1, 0);
    tbb::parallel_for(size_t{0}, segments, [&](size_t s) {
        uint64_t total = 0;
        for (const Band& band : set.bands) {
            for (const SurfaceRun& run : runs_of(band, s)) total += run.count;
        }
        segment_start[s + 1] = total;
    });
    const uint64_t base = raster.surfaces.size();
    std::partial_sum(segment_start.begin(), segment_start.end(), segment_start.begin());
    raster.surfaces.resize(base + segment_start[segments]);
    if (with_components) raster.pixelComponent->resize(base + segment_start[segments]);

    tbb::parallel_for(size_t{0}, segments, [&](size_t s) {
        const size_t tile_lo = s * kTilesPerMergeSegment;
        std::vector<uint64_t> cursor(std::min(tile_count, tile_lo + kTilesPerMergeSegment) - tile_lo, 0);
        for (const Band& band : set.bands) {
            for (const SurfaceRun& run : runs_of(band, s)) cursor[run.tile - tile_lo] += run.count;
        }
        uint64_t at = base + segment_start[s];
        for (uint64_t& c : cursor) at += std::exchange(c, at);
        for (const Band& band : set.bands) {
            for (const SurfaceRun& run : runs_of(band, s)) {
                uint64_t& dest = cursor[run.tile - tile_lo];
                make_surfaces(target, tiles[run.tile].triangle, std::span<const FirstHit>(band.hits + run.first, run.count),
                              raster.surfaces.data() + dest,
                              with_components ? raster.pixelComponent->data() + dest : nullptr);
                dest += run.count;
            }
        }
    });
    for (Band& band : set.bands) band.runs.clear();
}

// The one-band case: one pass over the tiles in order, writing into the raster's own lists. Each pixel gets
// at most one surface, so the rest of the image is room enough; the lists hold that room already.
Status fill_whole_image(BandSet& set, const FillTarget& target, std::span<const TileTriangle> tiles,
                        MaterialRaster& raster) {
    Band& band = set.bands.front();
    const uint64_t base = raster.surfaces.size();
    raster.surfaces.resize(band.pixels);
    band.surfaces = raster.surfaces.data() + base;
    if (target.with_components()) {
        raster.pixelComponent->resize(band.pixels);
        band.components = raster.pixelComponent->data() + base;
    }
    band.added = 0;
    band.fullAt = -1;
    for (size_t tile = 0; tile < tiles.size() && !band.full; ++tile) {
        if (!fill_band(target, band, tiles[tile], static_cast<uint32_t>(tile))) break;
    }
    band.runs.clear();
    raster.surfaces.resize(base + band.added);
    if (target.with_components()) raster.pixelComponent->resize(base + band.added);
    if (target.checkpoint.stopped()) return fail("任务已取消");
    if (band.full) {
        set.truncated = true;
        set.truncatedSamples = band.samplesAtFull;
    }
    return {};
}

}  // namespace

RasterLayout default_layout(uint32_t resolution, int workers) {
    RasterLayout layout;
    if (workers <= 1) {
        layout.oneBand = true;
        // Chunks and windows small enough that their tile triangles, and the model triangles they come
        // from, are still in the cache when they are drawn.
        layout.chunkTiles = 16384;
        layout.windowBlocks = 16;
        return layout;
    }
    layout.bandRows = std::max<uint32_t>(16, resolution / 128);
    // Half the image's pixels in tile boxes per chunk: the bands' room for a chunk's first hits (12 bytes
    // each) then stays well below the surface list itself, and a chunk of a model laid out row by row in UV
    // still reaches enough bands to keep every worker busy.
    layout.chunkPixels = std::max<uint64_t>(uint64_t{resolution} * resolution / 2, uint64_t{1} << 16);
    return layout;
}

BandSet make_bands(uint32_t resolution, uint32_t rows_per_band, uint64_t chunk_pixels, bool one_band) {
    BandSet set;
    set.oneBand = one_band;
    set.poolPixels = one_band ? 0 : std::min(chunk_pixels, uint64_t{resolution} * resolution);
    if (resolution == 0) return set;
    const uint32_t unit = 64 / std::gcd(resolution, 64u);
    const uint32_t rows = one_band ? resolution : (std::max<uint32_t>(rows_per_band, 1) + unit - 1) / unit * unit;
    set.rowsPerBand = rows;
    for (int64_t begin = 0; begin < resolution; begin += rows) {
        Band band;
        band.rowBegin = begin;
        band.rowEnd = std::min<int64_t>(begin + rows, resolution);
        band.pixels = static_cast<uint64_t>(band.rowEnd - band.rowBegin) * resolution;
        set.bands.push_back(std::move(band));
    }
    return set;
}

Status fill_chunk(BandSet& set, const FillTarget& target, std::span<const TileTriangle> tiles, MaterialRaster& raster) {
    if (set.truncated || tiles.empty() || set.bands.empty()) return {};
    if (set.oneBand) return fill_whole_image(set, target, tiles, raster);
    const Bins bins = bin_tiles(set, tiles);
    std::vector<uint64_t> room(set.bands.size() + 1, 0);
    for (size_t b = 0; b < set.bands.size(); ++b) {
        room[b + 1] = room[b] + std::min(bins.boxPixels[b], set.bands[b].pixels);
    }
    // The pool's room is taken once for a whole chunk budget where that suffices, so that it is not
    // given up and taken again, larger, between chunks.
    const uint64_t need = room.back();
    const uint64_t keep = std::max(need, set.poolPixels);
    if (set.hitPool.capacity() < need) {
        set.hitPool = {};
        reserve_huge(set.hitPool, keep);
    }
    set.hitPool.resize(need);
    for (size_t b = 0; b < set.bands.size(); ++b) {
        Band& band = set.bands[b];
        band.next = 0;
        band.fullAt = -1;
        band.added = 0;
        band.hits = set.hitPool.data() + room[b];
    }
    for_each_band(set.bands.size(), [&](size_t b) {
        draw_band(target, set.bands[b], tiles, bins.of(b), true, [](uint32_t) { return false; });
    });
    if (target.checkpoint.stopped()) return fail("任务已取消");

    // Once every band is full, the whole image is shared at the latest of the hits that filled a band: later
    // tile triangles, and the later bands of that one, count nothing. Otherwise the full bands count the
    // rest of their tiles too.
    int64_t last_tile = -1;
    size_t last_band = 0;
    bool every_full = true;
    for (size_t b = 0; b < set.bands.size(); ++b) {
        const Band& band = set.bands[b];
        every_full = every_full && band.full;
        if (band.fullAt >= last_tile && band.fullAt >= 0) {
            last_tile = band.fullAt;
            last_band = b;
        }
    }
    const bool truncates = every_full && last_tile >= 0;
    for_each_band(set.bands.size(), [&](size_t b) {
        if (truncates && b == last_band) return;
        draw_band(target, set.bands[b], tiles, bins.of(b), false, [&](uint32_t tile) {
            return truncates && (tile > last_tile || (tile == last_tile && b > last_band));
        });
    });
    if (target.checkpoint.stopped()) return fail("任务已取消");
    if (truncates) {
        set.truncated = true;
        set.truncatedSamples = set.bands[last_band].samplesAtFull;
        for (size_t b = 0; b < set.bands.size(); ++b) {
            if (b != last_band) set.truncatedSamples += set.bands[b].sharedSamples;
        }
    }
    merge_surfaces(set, target, tiles, raster);
    return {};
}

void finish_counters(const BandSet& set, MaterialRaster& raster) {
    raster.sharedPixels = 0;
    raster.sharedSamples = 0;
    for (const Band& band : set.bands) {
        raster.sharedPixels += band.sharedPixels;
        raster.sharedSamples += band.sharedSamples;
    }
    raster.sharedSamplesTruncated = set.truncated;
    if (set.truncated) raster.sharedSamples = set.truncatedSamples;
    if (raster.sharedSamples == 0) raster.shared.reset();
}

}  // namespace veko::raster
