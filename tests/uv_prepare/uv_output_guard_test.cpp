// The UVs that automatic unwrapping makes for a few fixed inputs, held against hashes recorded here. The xatlas
// patches and the threads around the unwrapper are there for speed only, so a change to them that moves a single
// generated UV fails this test. A deliberate change of the output records the new hashes in the same commit and
// says why.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/model_loading.hpp"
#include "model/uv_generate.hpp"
#include "model/uv_prepare.hpp"
#include "shapes/cube_sphere.hpp"
#include "shapes/torus.hpp"

namespace veko {
namespace {

using shapes::add_torus;

Triangle triangle(const std::array<Vec3, 3>& corners, uint64_t material, uint64_t object = 0) {
    Triangle t;
    t.positions = corners;
    t.material = material;
    t.object = object;
    return t;
}

Model empty_model(size_t objects, size_t materials) {
    Model model;
    for (size_t o = 0; o < objects; ++o) model.objects.push_back(Named{o, "o" + std::to_string(o)});
    for (size_t m = 0; m < materials; ++m) model.materials.push_back(Named{m, "m" + std::to_string(m)});
    return model;
}

// An n × n grid of quads over a gentle dome: the unwrapper keeps it as one large chart.
Model dome(int n) {
    Model model = empty_model(1, 1);
    auto point = [&](int i, int j) {
        const float x = static_cast<float>(i) / static_cast<float>(n) - 0.5f;
        const float y = static_cast<float>(j) / static_cast<float>(n) - 0.5f;
        return Vec3{x, y, 0.2f * (0.5f - x * x - y * y) + 0.01f * std::sin(17.0f * x * y)};
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            model.triangles.push_back(triangle({point(i, j), point(i + 1, j), point(i + 1, j + 1)}, 0));
            model.triangles.push_back(triangle({point(i, j), point(i + 1, j + 1), point(i, j + 1)}, 0));
        }
    }
    return model;
}

// Twelve materials, each a small torus of its own size at its own place.
Model many_materials() {
    Model model = empty_model(1, 12);
    for (int m = 0; m < 12; ++m) add_torus(model, 8 + m, 6 + m % 4, Vec3{10.0f * m, 0, 0}, m);
    return model;
}

// 400 objects that each hold the same triangle at one spot, and a torus beside them, in one material.
Model coincident_copies() {
    Model model = empty_model(400, 1);
    add_torus(model, 12, 8, Vec3{10, 0, 0}, 0);
    for (uint64_t c = 0; c < 400; ++c) model.triangles.push_back(triangle({Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, 0, c));
    return model;
}

// The cube sphere of n × n quads per side with each lattice point scaled straight onto the unit sphere and moved
// along its direction by up to `noise` of the radius (a hash of the point), as a 3D scan is rough: no two
// neighbouring faces are coplanar, so the unwrapper grows hundreds of small charts side by side and merges many of
// them. (Not the benchmarks' noisy sphere, whose points are spaced evenly and moved by their number: the hashes
// below were recorded on these points.)
Model noisy_sphere(int n, double noise) {
    Model model = empty_model(1, 1);
    shapes::add_shape(model, shapes::cube_sphere_shape(n, [&](uint32_t, const shapes::LatticePoint& p) {
        const uint32_t bits = static_cast<uint32_t>(p[0]) * 73856093u ^ static_cast<uint32_t>(p[1]) * 19349663u ^
                              static_cast<uint32_t>(p[2]) * 83492791u;
        const double radius = 1.0 + noise * shapes::bits_noise(bits);
        const std::array<double, 3> c = shapes::cube_point(p, n);
        double length = 0.0;
        for (int k = 0; k < 3; ++k) length += c[k] * c[k];
        const double scale = radius / std::sqrt(length);
        return Vec3{static_cast<float>(c[0] * scale), static_cast<float>(c[1] * scale), static_cast<float>(c[2] * scale)};
    }), 0);
    return model;
}

Model torus() {
    Model model = empty_model(1, 1);
    add_torus(model, 40, 30, Vec3{0, 0, 0}, 0);
    return model;
}

// Three charts of several thousand triangles, each flattened by the direct solve.
Model large_torus() {
    Model model = empty_model(1, 1);
    add_torus(model, 160, 80, Vec3{0, 0, 0}, 0);
    return model;
}

Model workbench() {
    Result<Model> model = load_model(std::string(VEKO_FIXTURES_DIR) + "/../../samples/workbench.obj");
    EXPECT_TRUE(model.ok()) << model.error();
    return model.ok() ? *model : Model();
}

// FNV-1a over every triangle's UV sets: set number and the bits of each (u, v), in model order.
uint64_t hash_uvs(const Model& model) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (const Triangle& t : model.triangles) {
        for (const auto& [set, uv] : t.uvs) {
            add(&set, sizeof set);
            for (const Vec2& corner : uv) add(corner.data(), sizeof(float) * 2);
        }
    }
    return hash;
}

TEST(UvOutputGuard, GeneratedUvsMatchTheRecordedHashes) {
    struct Case {
        const char* name;
        Model (*make)();
        uint64_t hash;
    };
    const Case cases[] = {
        {"workbench sample", workbench, 0x011742e4a4be5e4f},
        {"torus", torus, 0x37f148416541da7f},
        {"dome, one large chart", [] { return dome(56); }, 0xd117c5a439076ee5},
        {"twelve materials", many_materials, 0xa4791df6167d8e90},
        {"coincident copies", coincident_copies, 0x8d87fbfd2b2721ce},
        {"noisy sphere, hundreds of charts", [] { return noisy_sphere(16, 0.1); }, 0x14db1c5e292f8b51},
        {"torus of large charts", large_torus, 0x830ec08783351458},
    };
    const LineWriter quiet = [](std::string_view) {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model = c.make();
        ASSERT_FALSE(model.triangles.empty());
        Result<ChosenUvSets> chosen = prepare_uvs(model, "regenerateAll", "", quiet);
        ASSERT_TRUE(chosen.ok()) << chosen.error();
        EXPECT_TRUE(model.warnings.empty()) << model.warnings.front();
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash_uvs(model)));
        EXPECT_EQ(hash_uvs(model), c.hash) << "UV hash now " << text;
    }
}

// The unwrapper's threads share the CPUs with the other materials of an import; how many it gets must not move a
// single UV (counts above the CPUs the test may use fall back to all of them).
TEST(UvOutputGuard, UvsDoNotDependOnTheUnwrappersThreads) {
    for (Model (*make)() : {torus, coincident_copies, +[] { return dome(40); }, +[] { return noisy_sphere(16, 0.1); }}) {
        const Model model = make();
        const std::vector<size_t> triangles = collect_material_triangles(model, 0);
        Result<GeneratedUvs> all = compute_material_uvs(model, 0, triangles, 0);
        ASSERT_TRUE(all.ok()) << all.error();
        ASSERT_FALSE(all->planarFallback);
        for (uint32_t threads : {1u, 2u, 3u}) {
            Result<GeneratedUvs> some = compute_material_uvs(model, 0, triangles, threads);
            ASSERT_TRUE(some.ok()) << some.error();
            ASSERT_EQ(some->uvs.size(), all->uvs.size());
            EXPECT_EQ(std::memcmp(some->uvs.data(), all->uvs.data(), all->uvs.size() * sizeof(UvTriple)), 0)
                << threads << " threads, " << model.triangles.size() << " triangles";
        }
    }
}

}  // namespace
}  // namespace veko
