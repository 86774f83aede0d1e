/*
 * Tests rasterize_material through RasterRun, and raster::rasterize_in_bands directly. The cases
 * cover repeat addressing of UV tiles, row order, ownership and counting of repeated hits,
 * coordinate and tile limits, normals, wireframe edges, selection, cancellation and progress.
 * Small cases check exact pixels, and hits_by_brute_force recomputes hits over every pixel of
 * every tile. The final large test compares the banded rasteriser on 1 and 8 workers and several
 * layouts against rasterize_one_pass. Each run's coverage record in the job result is checked as
 * well, and must be absent when the raster fails.
 */
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "bake/raster_bands.hpp"
#include "one_pass_reference.hpp"
#include "raster_fixture.hpp"

namespace veko::testing {
namespace {

// Pixel indices in the order surfaces were emitted, used to compare first-hit order.
std::vector<uint32_t> pixels_of(const MaterialRaster& raster) {
    std::vector<uint32_t> pixels;
    for (const Surface& s : raster.surfaces) pixels.push_back(s.pixel);
    return pixels;
}

size_t count_ones(const std::vector<uint8_t>& covered) { return std::count(covered.begin(), covered.end(), 1); }

TEST(UvRaster, RepeatAddressingMapsEveryTileOntoTheTexture) {
    const UvTriple base{Vec2{0.25f, 0.25f}, Vec2{0.75f, 0.25f}, Vec2{0.5f, 0.75f}};
    UvTriple moved = base;
    // Moving every corner by whole tiles (+3 in u, −2 in v) must land on the same pixels in the
    // same order.
    for (Vec2& c : moved) c = {c[0] + 3.0f, c[1] - 2.0f};

    RasterRun a(16), b(16);
    auto first = a.run(model_of({uv_triangle(base)}));
    auto second = b.run(model_of({uv_triangle(moved)}));
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_GT(first->surfaces.size(), 20u);
    EXPECT_EQ(first->covered, second->covered);
    EXPECT_EQ(pixels_of(*first), pixels_of(*second));
    // Each covered pixel yields exactly one surface.
    EXPECT_EQ(count_ones(first->covered), first->surfaces.size());
}

TEST(UvRaster, TopOfTheTextureIsRowZero) {
    RasterRun run(8);
    // v from 0.875 to 1: the top row only; v from 0 to 0.125: the bottom row only.
    auto raster = run.run(model_of({uv_triangle({Vec2{0, 0.875f}, Vec2{1, 0.875f}, Vec2{1, 1}}),
                                    uv_triangle({Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 0.125f}})}));
    ASSERT_TRUE(raster.ok());
    // With 8 rows, v from 0.875 to 1 maps to row 0 and v from 0 to 0.125 to row 7; no other row
    // may be touched.
    for (const Surface& s : raster->surfaces) EXPECT_TRUE(s.pixel / 8 == 0 || s.pixel / 8 == 7) << s.pixel;
    EXPECT_EQ(raster->covered[7], 1);       // row 0, right end
    EXPECT_EQ(raster->covered[7 * 8 + 7], 1);  // row 7, right end
    // Positions are interpolated at the pixel centre: (u, v) of the centre of row 0, column 7.
    for (const Surface& s : raster->surfaces) {
        if (s.pixel != 7) continue;
        // The fixture places positions at the UV corners, so the interpolated position equals the
        // UV of the pixel centre.
        EXPECT_NEAR(s.position[0], 7.5f / 8, 1e-6);
        EXPECT_NEAR(s.position[1], 1.0f - 0.5f / 8, 1e-6);
    }
}

TEST(UvRaster, DiagonalEdgeThroughCentresIsSharedAndOwnedByTheEarlierTriangle) {
    RasterRun run(8);
    // With v flipped onto rows, pixel (x, y) has its centre in the first triangle when x + y ≥ 7;
    // the eight centres with x + y = 7 lie on the shared edge and hit both.
    auto raster = run.run(model_of({uv_triangle({Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}}, 0),
                                    uv_triangle({Vec2{0, 0}, Vec2{1, 1}, Vec2{0, 1}}, 1)}));
    ASSERT_TRUE(raster.ok());
    EXPECT_EQ(raster->surfaces.size(), 64u);
    EXPECT_EQ(raster->sharedPixels, 8u);
    EXPECT_EQ(raster->sharedSamples, 8u);
    ASSERT_TRUE(raster->shared.has_value());
    for (const Surface& s : raster->surfaces) {
        const uint32_t x = s.pixel % 8, y = s.pixel / 8;
        const bool on_edge = x + y == 7;
        EXPECT_EQ(((*raster->shared)[0] >> s.pixel & 1) != 0, on_edge) << s.pixel;
        // Object 0's triangle comes first, so it owns the diagonal pixels too.
        EXPECT_EQ(s.objectId, x + y >= 7 ? 0u : 1u) << s.pixel;
    }
    // Coverage for material 0: 64 covered, 8 shared pixels, 8 repeat hits, not truncated.
    EXPECT_EQ(run.result.uvCoverage, (std::vector<UvCoverage>{{0, 64, 8, 8, false}}));
}

TEST(UvRaster, OverlapBelongsToTheFirstTriangleAndEveryLaterHitCounts) {
    const UvTriple uv{Vec2{0.1f, 0.1f}, Vec2{0.9f, 0.2f}, Vec2{0.4f, 0.8f}};
    RasterRun run(16);
    // Three identical triangles: object 2, the first, owns every covered pixel, and each pixel
    // gets two repeat hits.
    auto raster = run.run(model_of({uv_triangle(uv, 2), uv_triangle(uv, 1), uv_triangle(uv, 3)}));
    ASSERT_TRUE(raster.ok());
    const uint64_t n = raster->surfaces.size();
    EXPECT_GT(n, 30u);
    for (const Surface& s : raster->surfaces) EXPECT_EQ(s.objectId, 2u);
    EXPECT_EQ(raster->sharedPixels, n);
    EXPECT_EQ(raster->sharedSamples, 2 * n);
    // No covered pixel is unshared, so the unique mask is zero across all 256 pixels.
    EXPECT_EQ(build_unique_mask(raster->covered, raster->shared), std::vector<uint8_t>(256, 0));
}

// Every pixel centre of the image tested against every tile copy (tiles row by row from the lowest v, then
// rows, then columns), with the rasteriser's own arithmetic: how often each pixel is hit, and the order in
// which pixels are first hit.
struct BruteForceHits {
    // How many tile copies cover each pixel centre.
    std::vector<int> hits;
    // Pixels in first-hit order, the order in which the rasteriser emits surfaces.
    std::vector<uint32_t> first_order;
};

// Tests every pixel with no bounding box in tiles 0 to tiles_u − 1 and 0 to tiles_v − 1, so it
// only suits triangles whose UVs start in tile 0.
BruteForceHits hits_by_brute_force(const UvTriple& uv, int tiles_u, int tiles_v, uint32_t resolution) {
    BruteForceHits out{std::vector<int>(resolution * resolution, 0), {}};
    for (int tv = 0; tv < tiles_v; ++tv) {
        for (int tu = 0; tu < tiles_u; ++tu) {
            Vec2 c[3];
            for (int i = 0; i < 3; ++i) c[i] = uv_to_pixel(uv[i], tu, tv, resolution);
            const float d = (c[1][0] - c[0][0]) * (c[2][1] - c[0][1]) - (c[2][0] - c[0][0]) * (c[1][1] - c[0][1]);
            for (uint32_t y = 0; y < resolution; ++y) {
                for (uint32_t x = 0; x < resolution; ++x) {
                    const float px = (static_cast<float>(x) + 0.5f) - c[0][0];
                    const float py = (static_cast<float>(y) + 0.5f) - c[0][1];
                    const float w1 = ((c[2][1] - c[0][1]) * px - (c[2][0] - c[0][0]) * py) / d;
                    const float w2 = ((c[1][0] - c[0][0]) * py - (c[1][1] - c[0][1]) * px) / d;
                    const float w0 = (1.0f - w1) - w2;
                    if (w0 < -1e-6f || w1 < -1e-6f || w2 < -1e-6f) continue;
                    // Counts each hit but records the pixel only on its first.
                    if (out.hits[y * resolution + x]++ == 0) out.first_order.push_back(y * resolution + x);
                }
            }
        }
    }
    return out;
}

TEST(UvRaster, BoxWiderThanOneTileMapsPixelsTwice) {
    struct Case {
        UvTriple uv;
        int tiles_u, tiles_v;
    };
    // The first triangle spans two tiles in u, the second two in each axis, so their copies
    // overlap on the texture.
    const Case cases[] = {
        {{Vec2{0.1f, 0.1f}, Vec2{1.9f, 0.1f}, Vec2{0.1f, 0.9f}}, 2, 1},
        {{Vec2{0.3f, 0.2f}, Vec2{1.8f, 0.6f}, Vec2{0.7f, 1.9f}}, 2, 2},
    };
    for (const Case& c : cases) {
        RasterRun run(16);
        auto raster = run.run(model_of({uv_triangle(c.uv)}));
        ASSERT_TRUE(raster.ok());
        const BruteForceHits expected = hits_by_brute_force(c.uv, c.tiles_u, c.tiles_v, 16);
        uint64_t twice = 0, samples = 0;
        for (int h : expected.hits) {
            // A pixel hit h times is one shared pixel with h − 1 repeat samples.
            twice += h > 1;
            samples += h > 1 ? h - 1 : 0;
        }
        EXPECT_GT(twice, 10u);
        EXPECT_EQ(pixels_of(*raster), expected.first_order);
        EXPECT_EQ(raster->sharedPixels, twice);
        EXPECT_EQ(raster->sharedSamples, samples);
    }
}

TEST(UvRaster, FlatUvTrianglesInAndBetweenTiles) {
    struct Case {
        float u;
        bool edges_drawn;
    };
    // At u = 2.0 exactly the tile range has zero width and nothing is drawn; u = 2.5 reaches tile
    // 2, so its edges are drawn, but zero area leaves no surface.
    for (const Case c : {Case{2.0f, false}, Case{2.5f, true}}) {
        RasterRun run(8, /*uv=*/true);
        auto raster = run.run(model_of({uv_triangle({Vec2{c.u, 0.2f}, Vec2{c.u, 0.5f}, Vec2{c.u, 0.8f}})}));
        ASSERT_TRUE(raster.ok());
        EXPECT_TRUE(raster->surfaces.empty());
        ASSERT_TRUE(raster->wireframe.has_value());
        const bool drawn = std::any_of(raster->wireframe->begin(), raster->wireframe->end(), [](uint8_t b) { return b; });
        EXPECT_EQ(drawn, c.edges_drawn) << c.u;
        // Neither case is an error, so the coverage record is still written.
        EXPECT_EQ(run.result.uvCoverage.size(), 1u);
    }
}

TEST(UvRaster, CoordinateAndTileLimits) {
    struct Case {
        UvTriple uv;
        const char* error;  // null: accepted
    };
    const char* too_large = "源 UV 坐标过大，无法可靠地重复寻址";
    const char* too_many = "单个三角形跨越超过 1024 个 UV 平铺单元，无法安全烘焙";
    // Near 1e6 the float spacing is 0.0625, so 1000000.0625 is the first value past the limit;
    // −1e6 is accepted too. 1024 tiles pass, 1025 and 32 × 33 fail.
    const Case cases[] = {
        {{Vec2{999999.5f, 0.25f}, Vec2{1e6f, 0.25f}, Vec2{999999.75f, 0.75f}}, nullptr},
        {{Vec2{999999.5f, 0.25f}, Vec2{1000000.0625f, 0.25f}, Vec2{999999.75f, 0.75f}}, too_large},
        {{Vec2{0.5f, -1e6f}, Vec2{0.75f, -1e6f}, Vec2{0.6f, -999999.5f}}, nullptr},
        {{Vec2{0, 0}, Vec2{1024, 0}, Vec2{0, 1}}, nullptr},
        {{Vec2{0, 0}, Vec2{1025, 0}, Vec2{0, 1}}, too_many},
        {{Vec2{0, 0}, Vec2{32, 0}, Vec2{0, 32}}, nullptr},
        {{Vec2{0, 0}, Vec2{32, 0}, Vec2{0, 33}}, too_many},
    };
    for (const Case& c : cases) {
        RasterRun run(4);
        auto raster = run.run(model_of({uv_triangle(c.uv)}));
        if (c.error == nullptr) {
            EXPECT_TRUE(raster.ok()) << raster.error();
            EXPECT_EQ(run.result.uvCoverage.size(), 1u);
        } else {
            ASSERT_FALSE(raster.ok());
            EXPECT_EQ(raster.error(), c.error);
            // A failed raster leaves no coverage record.
            EXPECT_TRUE(run.result.uvCoverage.empty());
        }
    }
}

TEST(UvRaster, CountingStopsOnceEveryPixelIsShared) {
    const UvTriple lower{Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}};
    const UvTriple upper{Vec2{0, 0}, Vec2{1, 1}, Vec2{0, 1}};
    // Three quads must give the same counts as two, because counting has stopped during the
    // second.
    for (int quads : {2, 3}) {
        std::vector<Triangle> triangles;
        for (int q = 0; q < quads; ++q) {
            triangles.push_back(uv_triangle(lower));
            triangles.push_back(uv_triangle(upper));
        }
        RasterRun run(4);
        auto raster = run.run(model_of(triangles));
        ASSERT_TRUE(raster.ok());
        // Quad 1: 16 covered, the 4 diagonal pixels shared. Quad 2: the lower half hits 10 pixels (6 newly
        // shared), the upper half shares its last pixel at row 2, column 0 after 8 hits and stops there.
        EXPECT_EQ(run.result.uvCoverage, (std::vector<UvCoverage>{{0, 16, 16, 4 + 10 + 8, true}})) << quads;
    }
}

TEST(UvRaster, NormalsInterpolatedWithFaceNormalFallback) {
    Triangle scaled = uv_triangle({Vec2{0.1f, 0.1f}, Vec2{0.9f, 0.1f}, Vec2{0.1f, 0.9f}});
    // Normals of length 2 must come out as (0, 0, 1).
    for (Vec3& n : scaled.normals) n = {0, 0, 2};
    Triangle zero = scaled;
    for (Vec3& n : zero.normals) n = {0, 0, 0};
    zero.positions = {Vec3{0, 0, 0}, Vec3{0, 0, -3}, Vec3{0, 3, 0}};  // face normal (9, 0, 0)
    Triangle flat = zero;
    flat.positions = {Vec3{0, 0, 0}, Vec3{1, 1, 1}, Vec3{2, 2, 2}};  // collinear: no face normal

    struct Case {
        Triangle triangle;
        Vec3 normal;
    };
    // The zero-normal case expects its face normal scaled to unit length, the collinear case a
    // zero normal.
    for (const Case& c : {Case{scaled, {0, 0, 1}}, Case{zero, {1, 0, 0}}, Case{flat, {0, 0, 0}}}) {
        RasterRun run(8);
        auto raster = run.run(model_of({c.triangle}));
        ASSERT_TRUE(raster.ok());
        ASSERT_FALSE(raster->surfaces.empty());
        for (const Surface& s : raster->surfaces) EXPECT_EQ(s.normal, c.normal);
    }
}

TEST(UvRaster, WireframeOnTheRightAndBottomBorders) {
    RasterRun run(8, /*uv=*/true);
    // The first triangle has an edge along u = 1 and the second one along v = 0: the right and
    // bottom borders of the image.
    auto raster = run.run(model_of({uv_triangle({Vec2{1, 0}, Vec2{1, 1}, Vec2{0.5f, 0.5f}}),
                                    uv_triangle({Vec2{0, 0}, Vec2{1, 0}, Vec2{0.5f, 0.5f}})}));
    ASSERT_TRUE(raster.ok());
    const std::vector<uint8_t>& wire = *raster->wireframe;
    ASSERT_EQ(wire.size(), 8u * 8 * 4);
    auto pixel = [&](uint32_t row, uint32_t column) {
        const uint8_t* p = wire.data() + (row * 8 + column) * 4;
        return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    const std::array<uint8_t, 4> line{224, 231, 239, 255};
    for (uint32_t i = 0; i < 8; ++i) {
        // Edges on the far borders are clamped into column 7 and row 7.
        EXPECT_EQ(pixel(i, 7), line) << "right border, row " << i;
        EXPECT_EQ(pixel(7, i), line) << "bottom border, column " << i;
    }
    // Pixels away from every edge keep the zeroed, fully transparent wireframe.
    EXPECT_EQ(pixel(0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(UvRaster, WireframeEdgesClippedToTheImage) {
    // Tiles 0 and 1 in u: the copy in tile 0 runs off the right border, the copy in tile 1 off the left one.
    RasterRun run(8, /*uv=*/true);
    auto raster = run.run(model_of({uv_triangle({Vec2{0.5f, 0.75f}, Vec2{1.5f, 0.75f}, Vec2{0.5f, 0.25f}})}));
    ASSERT_TRUE(raster.ok());
    const std::vector<uint8_t>& wire = *raster->wireframe;
    // Alpha 255 marks a drawn wireframe pixel.
    auto drawn = [&](uint32_t row, uint32_t column) { return wire[(row * 8 + column) * 4 + 3] == 255; };
    for (uint32_t column = 0; column < 8; ++column) EXPECT_TRUE(drawn(2, column)) << column;  // both halves of the top edge
    // The top edge at v = 0.75 lies on row 2; tile 0's left edge runs down column 4 from row 2 to
    // row 6, where v = 0.25.
    for (uint32_t row = 2; row <= 6; ++row) EXPECT_TRUE(drawn(row, 4)) << row;  // tile 0's left edge
    // Tile 1's left edge lies at x = −4, wholly outside: dropped, not clamped onto column 0.
    EXPECT_FALSE(drawn(5, 0));
    EXPECT_FALSE(drawn(6, 0));
    // Row 7 lies past the lower end of tile 0's left edge.
    EXPECT_FALSE(drawn(7, 4));
}

TEST(UvRaster, SelectionSkipsOtherTrianglesSilently) {
    const UvTriple uv{Vec2{0.1f, 0.1f}, Vec2{0.9f, 0.1f}, Vec2{0.1f, 0.9f}};
    // The first four triangles are each left out for one reason: another material, an object
    // outside the selection 0 to 3, only set 1, a NaN corner.
    Triangle other_material = uv_triangle(uv, 0, 1);
    Triangle other_object = uv_triangle(uv, 9);
    Triangle no_set = uv_triangle(uv);
    no_set.uvs.erase(0);
    no_set.uvs.set(1, uv);
    Triangle not_finite = uv_triangle(uv);
    not_finite.uvs.set(0, {Vec2{0.1f, 0.1f}, Vec2{NAN, 0.1f}, Vec2{0.1f, 0.9f}});
    // An object id above 32 bits is selected once added to the options; its surfaces report the
    // low 32 bits, 7.
    Triangle kept = uv_triangle(uv, (uint64_t{1} << 32) + 7);

    RasterRun run(8);
    run.options.objects.push_back((uint64_t{1} << 32) + 7);
    // Components are indexed by triangle, so only the kept triangle's entry, 42, appears.
    const TriangleComponents components{10, 11, 12, 13, 42};
    auto raster = run.run(model_of({other_material, other_object, no_set, not_finite, kept}), &components);
    ASSERT_TRUE(raster.ok());
    ASSERT_FALSE(raster->surfaces.empty());
    for (const Surface& s : raster->surfaces) EXPECT_EQ(s.objectId, 7u);
    ASSERT_TRUE(raster->pixelComponent.has_value());
    EXPECT_EQ(*raster->pixelComponent, ComponentList(raster->surfaces.size(), 42));
    EXPECT_EQ(raster->sharedSamples, 0u);
    EXPECT_FALSE(raster->shared.has_value());
    // The run's options leave the wireframe off.
    EXPECT_FALSE(raster->wireframe.has_value());
    // The opening event.
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_NE(run.events[0].find("\"phase\":\"材质 0 · Wood · 准备 UV 像素\""), std::string::npos);
    EXPECT_NE(run.events[0].find("\"stage\":\"raster\""), std::string::npos);
}

TEST(UvRaster, CancelFileStopsAtTheNextCheckpoint) {
    const UvTriple uv{Vec2{0.1f, 0.1f}, Vec2{0.9f, 0.1f}, Vec2{0.1f, 0.9f}};
    Triangle no_set = uv_triangle(uv);
    no_set.uvs.erase(0);
    struct Case {
        std::vector<Triangle> triangles;
        bool cancelled;
    };
    // Triangles without the UV set reach no tile: only the count of selected triangles checks.
    const Case cases[] = {
        {{uv_triangle(uv)}, true},
        {std::vector<Triangle>(1023, no_set), false},
        {std::vector<Triangle>(1024, no_set), true},
    };
    // One triangle with the UV set reaches a tile and so a checkpoint; 1023 triangles without it
    // finish, while 1024 reach the count checkpoint and are cancelled.
    for (const Case& c : cases) {
        // One worker draws the image as one band; more draw it in bands.
        for (int workers : {1, 8}) {
            SCOPED_TRACE(::testing::Message() << workers << " workers, " << c.triangles.size() << " triangles");
            RasterRun run(8);
            // The host creates the cancel file while the opening event is printed.
            run.progress.out = [&](std::string_view) { write_file(run.options.cancelPath, ""); };
            Result<MaterialRaster> raster = fail("not run");
            // task_arena limits the run to that many worker threads.
            tbb::task_arena(workers).execute([&] { raster = run.run(model_of(c.triangles)); });
            // Cancelling fails the raster and records no coverage.
            EXPECT_EQ(!raster.ok(), c.cancelled);
            if (c.cancelled) {
                EXPECT_EQ(raster.error(), "任务已取消");
                EXPECT_TRUE(run.result.uvCoverage.empty());
            }
        }
    }
}

TEST(UvRaster, ProgressRepeatsAtACheckpointAfterHalfASecond) {
    RasterRun run(8);
    run.progress.out = [&](std::string_view line) {
        // Sleeping 600 ms inside the first event puts the next checkpoint past half a second, so
        // exactly one repeat of the same event follows.
        if (run.events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(600));
        run.events.emplace_back(line);
    };
    auto raster = run.run(model_of({uv_triangle({Vec2{0.1f, 0.1f}, Vec2{0.9f, 0.1f}, Vec2{0.1f, 0.9f}})}));
    ASSERT_TRUE(raster.ok());
    ASSERT_EQ(run.events.size(), 2u);
    EXPECT_EQ(run.events[0], run.events[1]);
}

// Random layouts: small and tile-spanning triangles overlapping at random, degenerate ones, triangles of other
// objects and materials, without the UV set or with NaN, and zero normals.
Model random_layout(uint32_t seed, int count, float small, float large, float large_share) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Triangle> triangles;
    for (int i = 0; i < count; ++i) {
        // Large triangles measure 0.2 to 1.2 times large, small ones 0.1 to 1.1 times small.
        const float size = unit(rng) < large_share ? large * (0.2f + unit(rng)) : small * (0.1f + unit(rng));
        // Origins from −1.2 to 2.2 put corners in negative tiles and in tiles beyond 1.
        const Vec2 origin{-1.2f + 3.4f * unit(rng), -1.2f + 3.4f * unit(rng)};
        UvTriple uv;
        for (Vec2& c : uv) c = {origin[0] + size * unit(rng), origin[1] + size * unit(rng)};
        const float kind = unit(rng);
        // About 5% get their third corner at the midpoint of the first two, giving zero area.
        if (kind < 0.05f) uv[2] = {(uv[0][0] + uv[1][0]) * 0.5f, (uv[0][1] + uv[1][1]) * 0.5f};  // degenerate
        // Objects 0 to 4, so object 4 falls outside the fixture's selection; about one in seven is
        // material 1, which the material 0 runs skip.
        Triangle t = uv_triangle(uv, static_cast<uint64_t>(rng() % 5), rng() % 7 == 0 ? 1 : 0);
        for (Vec3& p : t.positions) p = {unit(rng), unit(rng), unit(rng)};
        // Of the other kinds, 3% lose set 0, 2% get a NaN corner and 5% get zero normals.
        if (kind > 0.97f) t.uvs.erase(0);
        if (kind > 0.95f && kind <= 0.97f) t.uvs.set(0, {Vec2{NAN, 0.0f}, uv[1], uv[2]});
        if (kind > 0.90f && kind <= 0.95f) t.normals = {};
        triangles.push_back(t);
    }
    return model_of(triangles);
}

TEST(UvRaster, BandsOnAnyNumberOfWorkersDrawWhatOnePassDraws) {
    struct Case {
        const char* name;
        Model model;
        uint32_t resolution;
        bool uv;
        bool components;
    };
    Model too_large = random_layout(5, 300, 0.3f, 1.0f, 0.1f);
    // Each bad triangle sits partway through the model, so the error must match even after earlier
    // valid triangles.
    too_large.triangles[200].uvs.set(0, {Vec2{0, 0}, Vec2{2e6f, 0}, Vec2{0, 1}});
    Model too_many = random_layout(6, 300, 0.3f, 1.0f, 0.1f);
    too_many.triangles[150].uvs.set(0, {Vec2{0, 0}, Vec2{1025, 0}, Vec2{0, 1}});
    // Whole-texture quads: the later ones fill several bands within one triangle.
    std::vector<Triangle> quads;
    for (int q = 0; q < 3; ++q) {
        quads.push_back(uv_triangle({Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}}, q));
        quads.push_back(uv_triangle({Vec2{0, 0}, Vec2{1, 1}, Vec2{0, 1}}, q));
    }
    const Case cases[] = {
        {"dense: whole-texture quads", model_of(quads), 16, false, false},
        {"scattered, several tiles", random_layout(1, 500, 0.3f, 2.5f, 0.1f), 64, true, true},
        {"dense: every pixel ends up shared", random_layout(2, 300, 0.5f, 3.0f, 0.5f), 16, false, false},
        {"dense with wireframe", random_layout(3, 300, 0.5f, 3.0f, 0.5f), 16, true, true},
        {"overlapping at an odd size", random_layout(4, 400, 0.6f, 1.5f, 0.2f), 24, false, true},
        {"a UV too large", too_large, 32, true, false},
        {"too many tiles", too_many, 32, false, false},
    };
    // Layouts vary band, block and chunk sizes from the smallest up to default_layout's choices,
    // so many different splits are compared.
    const raster::RasterLayout layouts[] = {{1, 7, 5}, {3, 16, 40}, {5, 1, 1}, {4, 16, 1 << 20, 300},
                                            {1, 7, 5, UINT64_MAX, true}, raster::default_layout(64, 8),
                                            raster::default_layout(64, 1)};
    for (const Case& c : cases) {
        // Three entries short, so the last three triangles fall back to their own index in the
        // reference, and the banded output must agree.
        TriangleComponents components(c.model.triangles.size() - 3);
        for (size_t t = 0; t < components.size(); ++t) components[t] = t % 11;
        RasterRun reference_run(c.resolution, c.uv);
        const TriangleComponents* given = c.components ? &components : nullptr;
        const OnePassRaster expected = rasterize_one_pass(c.model, 0, 0, reference_run.options, given);
        // The dense cases must actually reach truncation, so the stopping path is compared too.
        if (std::string(c.name).starts_with("dense")) EXPECT_TRUE(expected.truncated) << c.name;
        for (int workers : {1, 8}) {
            for (const raster::RasterLayout& layout : layouts) {
                SCOPED_TRACE(::testing::Message() << c.name << ", " << workers << " workers, bands of " << layout.bandRows
                                                << ", blocks of " << layout.blockTriangles << ", chunks of "
                                                << layout.chunkTiles << " tiles, " << layout.chunkPixels << " pixels"
                                                << (layout.oneBand ? ", one band" : ""));
                RasterRun run(c.resolution, c.uv);
                Result<MaterialRaster> got = fail("not run");
                tbb::task_arena(workers).execute([&] {
                    got = run.record(raster::rasterize_in_bands(c.model, run.request(0, given), run.callbacks(0), layout), 0);
                });
                // When the reference fails, every layout must fail with the same text and record
                // no coverage.
                if (!expected.error.empty()) {
                    ASSERT_FALSE(got.ok());
                    EXPECT_EQ(got.error(), expected.error);
                    EXPECT_TRUE(run.result.uvCoverage.empty());
                    continue;
                }
                ASSERT_TRUE(got.ok()) << got.error();
                // Surfaces must match in count, order and value.
                EXPECT_TRUE(std::equal(got->surfaces.begin(), got->surfaces.end(), expected.surfaces.begin(),
                                       expected.surfaces.end()));
                EXPECT_EQ(got->covered, expected.covered);
                EXPECT_EQ(got->shared, expected.shared);
                EXPECT_EQ(run.result.uvCoverage,
                          (std::vector<UvCoverage>{{0, expected.surfaces.size(), expected.sharedPixels,
                                                    expected.sharedSamples, expected.truncated}}));
                EXPECT_EQ(got->pixelComponent.has_value(), c.components);
                if (got->pixelComponent) {
                    EXPECT_TRUE(std::equal(got->pixelComponent->begin(), got->pixelComponent->end(),
                                           expected.components.begin(), expected.components.end()));
                }
                EXPECT_EQ(got->wireframe.has_value(), c.uv);
                if (got->wireframe) EXPECT_EQ(*got->wireframe, expected.wireframe);
            }
        }
    }
}

TEST(UvRaster, UniqueMaskMarksCoveredPixelsNotShared) {
    const std::vector<uint8_t> covered{1, 1, 0, 1, 0};
    // With no shared set every covered pixel is unique (255); PixelBits{0b10} marks pixel 1
    // shared, so it becomes 0.
    EXPECT_EQ(build_unique_mask(covered, std::nullopt), (std::vector<uint8_t>{255, 255, 0, 255, 0}));
    EXPECT_EQ(build_unique_mask(covered, PixelBits{0b10}), (std::vector<uint8_t>{255, 0, 0, 255, 0}));
}

}  // namespace
}  // namespace veko::testing
