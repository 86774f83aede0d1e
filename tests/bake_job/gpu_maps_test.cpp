#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <tuple>

#include "bake_fixture.hpp"
#include "png/png_reading.hpp"

namespace veko::testing {
namespace {

namespace fs = std::filesystem;

// Two triangles of a quad: corners listed counter-clockwise, UVs and positions pairwise.
void add_quad(Model& model, const std::array<Vec2, 4>& uv, const std::array<Vec3, 4>& at, Vec3 normal,
              uint64_t material) {
    for (const auto& corners : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
        Triangle t;
        UvTriple uvs{};
        for (int i = 0; i < 3; ++i) {
            t.positions[i] = at[corners[i]];
            t.normals[i] = normal;
            uvs[i] = uv[corners[i]];
        }
        t.uvs.set(0, uvs);
        t.material = material;
        model.triangles.push_back(t);
    }
}

std::array<Vec2, 4> uv_box(float u0, float v0, float u1, float v1) { return {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}}; }
std::array<Vec3, 4> flat_box(float x0, float y0, float x1, float y1, float z) {
    return {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}};
}

// Material 0 ("Square") lies at z = 0.5 over [0.25, 0.75]², facing +z, its UVs equal to x and y. Material 1
// ("Cover") is a lid at z = 0.52 facing down and a floor at z = 0.3 facing up, both over x < 0.45 only, so the
// left part of the square is shut in and the right part open. Material 2 ("Patch") lies under the lid: one
// quad of its own UVs and, beside it in UV space, a quad drawn twice (shared pixels).
Model covered_square_model() {
    Model model;
    model.name = "covered";
    model.units = "meters";
    model.sourceFormat = "obj";
    model.objects = {{0, "body"}};
    model.materials = {{0, "Square"}, {1, "Cover"}, {2, "Patch"}};
    const Vec3 up{0.0f, 0.0f, 1.0f}, down{0.0f, 0.0f, -1.0f};
    add_quad(model, uv_box(0.25f, 0.25f, 0.75f, 0.75f), flat_box(0.25f, 0.25f, 0.75f, 0.75f, 0.5f), up, 0);
    add_quad(model, uv_box(0.0f, 0.0f, 0.1f, 0.1f), flat_box(-1.0f, -1.0f, 0.45f, 2.0f, 0.52f), down, 1);
    add_quad(model, uv_box(0.0f, 0.1f, 0.1f, 0.2f), flat_box(-1.0f, -1.0f, 0.45f, 2.0f, 0.3f), up, 1);
    add_quad(model, uv_box(0.8f, 0.8f, 0.9f, 0.95f), flat_box(0.3f, 0.4f, 0.35f, 0.5f, 0.5f), up, 2);
    for (int copy = 0; copy < 2; ++copy) {
        add_quad(model, uv_box(0.9f, 0.8f, 0.95f, 0.95f), flat_box(0.35f, 0.4f, 0.4f, 0.5f, 0.5f), up, 2);
    }
    model.bounds = {{-1.0f, -1.0f, 0.3f}, {0.75f, 2.0f, 0.52f}};
    return model;
}

// A smooth sphere of radius 1 around (x, 0, 0): 48 segments by 24 rings, corner normals pointing away from the
// centre, UVs spread over [0.1, 0.7]². Corners are rounded to floats where they lie, so only the rounding differs
// from one centre to another.
Model sphere_model(double x) {
    constexpr int kSegments = 48, kRings = 24;
    const auto corner = [&](int ring, int segment) {
        const double theta = M_PI * ring / kRings, phi = 2 * M_PI * segment / kSegments;
        const double d[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
        return std::tuple{Vec3{float(x + d[0]), float(d[1]), float(d[2])}, Vec3{float(d[0]), float(d[1]), float(d[2])},
                          Vec2{float(0.1 + 0.6 * segment / kSegments), float(0.7 - 0.6 * ring / kRings)}};
    };
    Model model;
    model.name = "sphere";
    model.units = "meters";
    model.sourceFormat = "obj";
    model.objects = {{0, "ball"}};
    model.materials = {{0, "Ball"}};
    const auto add = [&](std::array<std::pair<int, int>, 3> corners) {
        Triangle t;
        UvTriple uvs{};
        for (int i = 0; i < 3; ++i) {
            std::tie(t.positions[i], t.normals[i], uvs[i]) = corner(corners[i].first, corners[i].second);
            for (int axis = 0; axis < 3; ++axis) {
                model.bounds.min[axis] = std::min(model.bounds.min[axis], t.positions[i][axis]);
                model.bounds.max[axis] = std::max(model.bounds.max[axis], t.positions[i][axis]);
            }
        }
        t.uvs.set(0, uvs);
        model.triangles.push_back(t);
    };
    for (int ring = 0; ring < kRings; ++ring) {
        for (int segment = 0; segment < kSegments; ++segment) {
            // Outward winding; the rings next to the poles need one triangle per segment.
            if (ring > 0) add({{{ring, segment}, {ring, segment + 1}, {ring + 1, segment}}});
            if (ring + 1 < kRings) add({{{ring, segment + 1}, {ring + 1, segment + 1}, {ring + 1, segment}}});
        }
    }
    return model;
}

struct GpuMapsTest : ::testing::Test {
    TempDir dir;
    DriverRun driver;
    Options options = gpu_options();
    void SetUp() override { write_model_json(dir.file("model.json"), covered_square_model()); }

    Options gpu_options() {
        Options o = sample_options(dir);
        o.uv = false;
        o.samples = 32;
        o.distance = 0.3f;
        o.bits = 16;
        return o;
    }

    std::vector<std::string> lines_with(std::string_view text) const {
        std::vector<std::string> out;
        for (const auto& line : driver.lines) {
            if (line.find(text) != std::string::npos) out.push_back(line);
        }
        return out;
    }
};

// A 16-bit grey map of 512² as values in [0, 1].
std::vector<float> gray_values(const std::string& path) {
    const LibpngRead png = read_with_libpng(read_file(path));
    EXPECT_EQ(png.error, "") << path;
    EXPECT_EQ(png.bits, 16) << path;
    EXPECT_EQ(png.colour_type, 0) << path;
    std::vector<float> values;
    if (png.width != 512 || png.height != 512 || png.pixels.size() < 512u * 512u * 2u) return values;
    for (size_t p = 0; p < 512u * 512u; ++p) {
        values.push_back(static_cast<float>(png.pixels[p * 2] | uint32_t{png.pixels[p * 2 + 1]} << 8) / 65535.0f);
    }
    return values;
}

float at(const std::vector<float>& values, uint32_t x, uint32_t y) {
    return values.size() == 512u * 512u ? values[size_t{y} * 512 + x] : -1.0f;
}

std::string value_after(const std::string& line, const std::string& key) {
    const size_t start = line.find("\"" + key + "\":");
    if (start == std::string::npos) return "";
    const size_t from = start + key.size() + 3;
    return line.substr(from, line.find_first_of(",}", from) - from);
}

std::vector<std::string> kinds_of(const JobResult& result, uint64_t material) {
    std::vector<std::string> kinds;
    for (const auto& f : result.files) {
        if (f.material == material) kinds.push_back(f.kind);
    }
    return kinds;
}

TEST_F(GpuMapsTest, LidDarkensAndFloorThickensOnlyThePartTheyCover) {
    options.ao = options.thickness = true;
    const auto result = driver.run(options);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->failures.empty()) << result->failures.front();
    // The square's diagonal pixels are covered by both its triangles, so unique variants come too.
    EXPECT_EQ(kinds_of(*result, 0),
              (std::vector<std::string>{"ao", "ao_unique", "thickness", "thickness_unique", "uv_unique_mask"}));
    ASSERT_TRUE(result->deviceUsed.has_value());
    EXPECT_FALSE(result->deviceUsed->empty());
    EXPECT_GT(result->peakDeviceBytes, 0u);

    // Column 153 lies at x ≈ 0.3 (under the lid, above the floor), column 368 at x ≈ 0.72 (open).
    const auto ao = gray_values(options.output + "/Square_ao.png");
    const auto thickness = gray_values(options.output + "/Square_thickness.png");
    for (const uint32_t row : {200u, 256u, 300u}) {
        SCOPED_TRACE(row);
        EXPECT_LT(at(ao, 153, row), 0.1f);
        EXPECT_EQ(at(ao, 368, row), 1.0f);
        EXPECT_GT(at(thickness, 153, row), 0.1f);
        EXPECT_LT(at(thickness, 153, row), 1.0f);
        EXPECT_EQ(at(thickness, 368, row), 0.0f);
    }
    EXPECT_EQ(at(ao, 10, 10), 1.0f);  // background
    EXPECT_EQ(at(thickness, 10, 10), 0.0f);

    // One context for the job; every traced-pass event and the thickness save carry its pass size.
    const auto prepare = lines_with("\"stage\":\"prepare_gpu\"");
    ASSERT_EQ(prepare.size(), 1u);
    EXPECT_EQ(value_after(prepare[0], "map"), "\"ao\"");
    EXPECT_EQ(value_after(prepare[0], "blockSize"), "null");
    std::set<std::string> sizes;
    for (const auto& key : {"\"stage\":\"ao\"", "\"stage\":\"thickness\"", "保存厚度"}) {
        for (const auto& line : lines_with(key)) sizes.insert(value_after(line, "blockSize"));
    }
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_GE(std::stoull(*sizes.begin()), 256u);
    const auto ao_events = lines_with("\"stage\":\"ao\"");
    ASSERT_GE(ao_events.size(), 2u);
    // The last chunk and the after-pass event both stand at 0.84 of the first of two maps.
    for (size_t k : {ao_events.size() - 2, ao_events.size() - 1}) {
        EXPECT_EQ(value_after(ao_events[k], "progress"), "0.40319999999999995");
    }
    EXPECT_EQ(value_after(lines_with("保存 AO").at(0), "blockSize"), "null");
}

TEST_F(GpuMapsTest, SphereBakesAlikeWhereverItSits) {
    // Far from the origin a sample's rounding outgrows the bias that the ball's size gives; its rays must still
    // clear its own triangle (no false occlusion) and thickness rays must still reach the far side.
    options.ao = options.thickness = true;
    options.distance = 2.5f;  // every ray into the ball meets its far side
    struct Bake {
        std::vector<float> ao, thickness;
        long occluded() const { return std::count_if(ao.begin(), ao.end(), [](float v) { return v < 1.0f; }); }
    };
    const auto bake = [&](double x) {
        write_model_json(dir.file("model.json"), sphere_model(x));
        Options o = options;
        o.output = dir.file("out-" + std::to_string(int64_t(x)));
        const auto result = driver.run(o);
        EXPECT_TRUE(result.ok() && result->failures.empty());
        return Bake{gray_values(o.output + "/Ball_ao.png"), gray_values(o.output + "/Ball_thickness.png")};
    };
    const Bake home = bake(0.0);
    ASSERT_EQ(home.thickness.size(), 512u * 512u);
    EXPECT_GT(*std::max_element(home.thickness.begin(), home.thickness.end()), 0.5f);
    for (const double x : {100.0, 3000.0, 1e5}) {
        SCOPED_TRACE(x);
        const Bake away = bake(x);
        ASSERT_EQ(away.thickness.size(), home.thickness.size());
        EXPECT_NEAR(double(away.occluded()), double(home.occluded()), 30.0);
        EXPECT_EQ(std::count(away.ao.begin(), away.ao.end(), 0.0f), 0);
        // At 1e5 the corners themselves sit on a grid of 1/128, which moves thickness values by up to about 0.01.
        size_t differing = 0;
        for (size_t p = 0; p < home.thickness.size(); ++p) {
            if (std::fabs(away.thickness[p] - home.thickness[p]) > 0.02f) ++differing;
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(GpuMapsTest, StrengthAndContrastReshapeTheValues) {
    options.ao = options.thickness = true;
    options.aoStrength = 0.0f;
    options.thicknessStrength = 2.0f;
    options.thicknessContrast = 1.0f;
    const auto plain = [&] {
        Options o = options;
        o.output = dir.file("plain");
        o.aoStrength = o.thicknessStrength = std::nullopt;
        return o;
    }();
    ASSERT_TRUE(driver.run(plain).ok());
    const auto result = driver.run(options);
    ASSERT_TRUE(result.ok()) << result.error();
    const auto ao = gray_values(options.output + "/Square_ao.png");
    const auto thickness = gray_values(options.output + "/Square_thickness.png");
    const auto plain_thickness = gray_values(plain.output + "/Square_thickness.png");
    EXPECT_EQ(at(ao, 153, 256), 1.0f);
    const float doubled = std::min(1.0f, 2.0f * at(plain_thickness, 153, 256));
    EXPECT_NEAR(at(thickness, 153, 256), doubled, 1.0f / 65535.0f);
}

TEST_F(GpuMapsTest, TwoMaterialsShareTheContextThatThicknessCreated) {
    options.thickness = true;
    options.materials = {0, 2};
    const auto result = driver.run(options);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->failures.empty()) << result->failures.front();
    const auto prepare = lines_with("\"stage\":\"prepare_gpu\"");
    ASSERT_EQ(prepare.size(), 1u);
    EXPECT_EQ(value_after(prepare[0], "map"), "\"thickness\"");
    EXPECT_EQ(kinds_of(*result, 0), (std::vector<std::string>{"thickness", "thickness_unique", "uv_unique_mask"}));
    EXPECT_EQ(kinds_of(*result, 2),
              (std::vector<std::string>{"thickness", "thickness_unique", "uv_unique_mask"}));

    // The patch's shared quad (u 0.9–0.95) keeps its value in the map and is 0 in the unique variant.
    const auto full = gray_values(options.output + "/Patch_thickness.png");
    const auto unique = gray_values(options.output + "/Patch_thickness_unique.png");
    EXPECT_GT(at(full, 473, 60), 0.0f);
    EXPECT_EQ(at(unique, 473, 60), 0.0f);
    EXPECT_EQ(at(unique, 435, 60), at(full, 435, 60));
}

TEST_F(GpuMapsTest, CancelInsideThePassOrBeforeTheUniqueDenoiseStopsTheMaterial) {
    options.ao = options.denoise = true;
    options.oidnDir = std::string(VEKO_FAKE_DENOISER_DIR) + "/complete";
    options.materials = {2};
    for (const std::string trigger : {"构建 GPU 加速结构", "AI 降噪"}) {
        SCOPED_TRACE(trigger);
        fs::remove(dir.file("cancel"));
        fs::remove_all(options.output);
        driver.on_line = [&](const std::string& line) {
            if (line.find(trigger) != std::string::npos) write_file(dir.file("cancel"), "");
        };
        const auto result = driver.run(options);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_TRUE(result->cancelled);
        EXPECT_EQ(result->failedMaterials, std::vector<uint64_t>{2});
        EXPECT_TRUE(kinds_of(*result, 2).empty());
        EXPECT_TRUE(lines_with("可靠区域 AO 降噪").empty());
    }
}

TEST_F(GpuMapsTest, DenoisedUniqueVariantKeepsSharedPixelsWhite) {
    options.ao = true;
    options.materials = {2};
    const auto raw = [&] {
        Options o = options;
        o.output = dir.file("raw");
        return o;
    }();
    ASSERT_TRUE(driver.run(raw).ok());
    options.denoise = true;
    options.oidnDir = std::string(VEKO_FAKE_DENOISER_DIR) + "/complete";
    const auto result = driver.run(options);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->failures.empty()) << result->failures.front();
    EXPECT_EQ(kinds_of(*result, 2), (std::vector<std::string>{"ao", "ao_unique", "uv_unique_mask"}));
    EXPECT_EQ(lines_with("\"stage\":\"denoise\"").size(), 2u);

    const auto denoised = gray_values(options.output + "/Patch_ao.png");
    const auto plain = gray_values(raw.output + "/Patch_ao.png");
    const auto unique = gray_values(options.output + "/Patch_ao_unique.png");
    EXPECT_NE(denoised, plain);
    for (uint32_t x = 461; x < 486; ++x) EXPECT_EQ(at(unique, x, 60), 1.0f) << x;  // shared quad
    EXPECT_LT(at(unique, 435, 60), 0.5f);  // own quad, under the lid
}

TEST_F(GpuMapsTest, FailedCreationFailsEveryTracedMaterialAndKeepsItsCpuMaps) {
    options.id = options.ao = true;
    options.materials = {0, 2};
    options.device = 99;
    const auto result = driver.run(options);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->failures.size(), 2u);
    EXPECT_EQ(result->failedMaterials, (std::vector<uint64_t>{0, 2}));
    EXPECT_EQ(result->failures[0].substr(result->failures[0].find("：")), "：所选 GPU 不存在");
    EXPECT_EQ(kinds_of(*result, 0), std::vector<std::string>{"id"});
    EXPECT_EQ(kinds_of(*result, 2), std::vector<std::string>{"id"});
    EXPECT_EQ(lines_with("\"stage\":\"prepare_gpu\"").size(), 2u);  // each material tries again
    EXPECT_FALSE(result->deviceUsed.has_value());
    EXPECT_EQ(result->peakDeviceBytes, 0u);
}

TEST_F(GpuMapsTest, WorkerReportsTheDeviceInItsResultEvent) {
    options.ao = true;
    write_file(dir.file("job.json"), job_file_text(options));
    const WorkerRun run = run_worker({"bake", dir.file("job.json"), "job-9"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string last = run.lines().back();
    EXPECT_EQ(last.find("\"deviceUsed\":null"), std::string::npos) << last;
    EXPECT_NE(last.find("\"deviceUsed\":\""), std::string::npos) << last;
    EXPECT_TRUE(fs::exists(options.output + "/Square_ao.png"));
}

}  // namespace
}  // namespace veko::testing
