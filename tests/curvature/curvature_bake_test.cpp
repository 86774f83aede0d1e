/*
 * Bakes curvature maps end to end by running the worker on a built model and reading back the PNGs
 * it writes. dome_model puts an outward dome, the same dome with inward normals and a flat square
 * in one model, so convex, concave and flat results come from a single bake. SetUp writes
 * model.json, and each bake() rewrites job.json from the current options, so a test may change
 * options between bakes. decoded and grey_at check size, depth, RGBA layout, equal channels and
 * opaque alpha.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "bake_job/bake_fixture.hpp"
#include "png/png_reading.hpp"

namespace veko::testing {
namespace {

namespace fs = std::filesystem;

// A dome: a 16 × 16 grid over the UV square [0.25, 0.75]² lifted onto a sphere of radius 0.36 around
// (0.5, 0.5, 0), corner normals along the radius (outward when `sign` is 1, inward when −1).
void add_dome(Model& model, uint64_t material, float sign) {
    const int n = 16;
    const float radius = 0.36f;
    // Fills one triangle corner from grid point (i, j) and returns its UV. Its z is the sphere
    // height over that point, so (u, v, z) lies at distance radius from (0.5, 0.5, 0). At the
    // farthest corner x = y = 0.25 gives x² + y² = 0.125 < 0.1296, so the square root stays real.
    const auto corner = [&](int i, int j, Triangle& t, int slot) {
        const float u = 0.25f + 0.5f * static_cast<float>(i) / n;
        const float v = 0.25f + 0.5f * static_cast<float>(j) / n;
        const float x = u - 0.5f, y = v - 0.5f;
        const float z = std::sqrt(radius * radius - x * x - y * y);
        t.positions[slot] = {u, v, z};
        t.normals[slot] = {sign * x / radius, sign * y / radius, sign * z / radius};
        return Vec2{u, v};
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Each grid cell splits along its diagonal into two triangles, giving 16 × 16 × 2 =
            // 512 triangles per dome.
            for (const auto& quad_half : {std::array<std::array<int, 2>, 3>{{{0, 0}, {1, 0}, {1, 1}}},
                                          std::array<std::array<int, 2>, 3>{{{0, 0}, {1, 1}, {0, 1}}}}) {
                Triangle t;
                UvTriple uv{};
                for (int k = 0; k < 3; ++k) uv[k] = corner(i + quad_half[k][0], j + quad_half[k][1], t, k);
                t.uvs.set(0, uv);
                t.material = material;
                model.triangles.push_back(t);
            }
        }
    }
}

// Materials: 0 "Dome" convex, 1 "Bowl" the same dome with inward normals, 2 "Plane" a flat square.
Model dome_model() {
    Model model;
    model.name = "domes";
    model.units = "meters";
    model.sourceFormat = "obj";
    model.objects = {{0, "body"}};
    model.materials = {{0, "Dome"}, {1, "Bowl"}, {2, "Plane"}};
    add_dome(model, 0, 1.0f);
    add_dome(model, 1, -1.0f);
    const Vec2 a{0.25f, 0.25f}, b{0.75f, 0.25f}, c{0.75f, 0.75f}, d{0.25f, 0.75f};
    model.triangles.push_back(flat_triangle({a, b, c}, 2));
    model.triangles.push_back(flat_triangle({a, c, d}, 2));
    model.bounds = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    return model;
}

// Grey sample of pixel (x, y) of an RGBA map with an opaque alpha; fails the test otherwise.
uint32_t grey_at(const LibpngRead& png, uint32_t x, uint32_t y) {
    const size_t bytes = png.bits == 16 ? 2 : 1;
    // This is the byte offset of the pixel in row-major order, with four channels per pixel; for
    // example, (3, 3) in a 512-wide 8-bit map is (3·512 + 3)·4 = 6156.
    const size_t at = (size_t{y} * png.width + x) * 4 * bytes;
    std::array<uint32_t, 4> s{};
    for (size_t c = 0; c < 4; ++c) {
        // For 16-bit maps the first byte of each pair is taken as the low byte.
        s[c] = bytes == 2 ? png.pixels[at + c * 2] | uint32_t{png.pixels[at + c * 2 + 1]} << 8 : png.pixels[at + c];
    }
    EXPECT_EQ(s[0], s[1]);
    EXPECT_EQ(s[0], s[2]);
    EXPECT_EQ(s[3], bytes == 2 ? 65535u : 255u);
    return s[0];
}

LibpngRead decoded(const std::string& path, int bits) {
    LibpngRead png = read_with_libpng(read_file(path));
    EXPECT_EQ(png.error, "") << path;
    EXPECT_EQ(png.width, 512u);
    EXPECT_EQ(png.height, 512u);
    EXPECT_EQ(png.bits, bits);
    // Colour type 6 is the PNG code for RGBA.
    EXPECT_EQ(png.colour_type, 6);
    return png;
}

struct CurvatureBakeTest : ::testing::Test {
    TempDir dir;
    Options options = sample_options(dir);
    void SetUp() override {
        write_model_json(dir.file("model.json"), dome_model());
        options.uv = false;
        options.curvature = true;
        options.materials = {0, 1, 2};
    }
    WorkerRun bake() {
        write_file(dir.file("job.json"), job_file_text(options));
        return run_worker({"bake", dir.file("job.json"), "job-c"});
    }
};

TEST_F(CurvatureBakeTest, DomeIsLightBowlDarkPlaneMidGreyAndStrengthsScaleEachSide) {
    const WorkerRun plain = bake();
    ASSERT_EQ(plain.exit_code, 0) << plain.out << plain.err;
    // The worker's output must carry the phase line of the connectivity pass and the curvature
    // phase line of material 0.
    EXPECT_NE(plain.out.find(R"("phase":"分析曲率网格连接关系")"), std::string::npos);
    EXPECT_NE(plain.out.find(R"("phase":"材质 0 · Dome · 曲率")"), std::string::npos);
    const auto dome = decoded(options.output + "/Dome_curvature.png", 8);
    const auto bowl = decoded(options.output + "/Bowl_curvature.png", 8);
    const auto plane = decoded(options.output + "/Plane_curvature.png", 8);
    const uint32_t dome_centre = grey_at(dome, 256, 256);
    // Mid grey is 128, so the dome centre must be at least 6 levels above it and the bowl centre
    // at least 6 below.
    EXPECT_GT(dome_centre, 133u);
    EXPECT_LT(grey_at(bowl, 256, 256), 123u);
    // Pixel (3, 3) is at u ≈ 0.006, outside [0.25, 0.75]², so no triangle covers it.
    EXPECT_EQ(grey_at(dome, 3, 3), 128u);  // background
    // Sampling every seventh pixel in each direction reaches both inside and outside the flat
    // square, and all of them must be exactly mid grey.
    for (uint32_t y = 0; y < 512; y += 7) {
        for (uint32_t x = 0; x < 512; x += 7) ASSERT_EQ(grey_at(plane, x, y), 128u) << x << "," << y;
    }

    // The second bake writes 16 bits, doubles the convex strength and zeroes the concave one. The
    // bowl must therefore be mid grey everywhere, while the dome's deviation from 0.5 doubles.
    options.bits = 16;
    options.curvatureConvexStrength = 2.0f;
    options.curvatureConcaveStrength = 0.0f;
    const WorkerRun strong = bake();
    ASSERT_EQ(strong.exit_code, 0) << strong.out << strong.err;
    const auto dome16 = decoded(options.output + "/Dome_curvature.png", 16);
    const auto bowl16 = decoded(options.output + "/Bowl_curvature.png", 16);
    for (uint32_t y = 0; y < 512; y += 5) {
        for (uint32_t x = 0; x < 512; x += 5) ASSERT_EQ(grey_at(bowl16, x, y), 32768u) << x << "," << y;
    }
    // Deviations are taken as fractions of full scale so that 8-bit and 16-bit results compare.
    // For example, 140/255 − 0.5 ≈ 0.049, so the 16-bit centre must deviate about 0.098, give or
    // take 2/255.
    const double deviation8 = dome_centre / 255.0 - 0.5;
    const double deviation16 = grey_at(dome16, 256, 256) / 65535.0 - 0.5;
    EXPECT_NEAR(deviation16, 2.0 * deviation8, 2.0 / 255.0);
    // The manifest must record both strengths that were used.
    const std::string manifest = read_file(options.output + "/bake-manifest.json");
    EXPECT_NE(manifest.find(R"("curvatureConcaveStrength":0.0,"curvatureConvexStrength":2.0)"), std::string::npos)
        << manifest;
}

TEST_F(CurvatureBakeTest, SharedPixelsGetTheUniqueVariantAndCancelStopsBeforeIt) {
    write_model_json(dir.file("model.json"), sample_model());
    options.materials = {3};  // two copies of one square: every pixel shared
    write_file(dir.file("job.json"), job_file_text(options));
    const WorkerRun run = run_worker({"bake", dir.file("job.json"), "job-c"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(R"("phase":"材质 3 · Shared · 可靠区域曲率")"), std::string::npos);
    const auto unique = decoded(options.output + "/Shared_curvature_unique.png", 8);
    // The unique variant ignores shared texels, and here every texel is shared, so the pixel stays
    // mid grey.
    EXPECT_EQ(grey_at(unique, 320, 320), 128u);
    EXPECT_TRUE(fs::exists(options.output + "/Shared_uv_unique_mask.png"));

    // A cancel request arriving while the first curvature map is made stops the material before its variant.
    fs::remove_all(options.output);
    DriverRun driver;
    // Each line of output reaches this callback as it arrives. The pattern needs the separator
    // right before the word and a closing quote after it, so only the plain curvature phase
    // matches, not the unique-variant phase. Writing the cancel file then asks the run to stop.
    driver.on_line = [&](const std::string& line) {
        if (line.find("· 曲率\"") != std::string::npos) write_file(options.cancelPath, "");
    };
    const auto result = driver.run(options);
    // A cancelled run still returns ok() with cancelled set. The first map is kept, but neither
    // the variant file nor its phase line appears.
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->cancelled);
    EXPECT_TRUE(fs::exists(options.output + "/Shared_curvature.png"));
    EXPECT_FALSE(fs::exists(options.output + "/Shared_curvature_unique.png"));
    for (const auto& line : driver.lines) EXPECT_EQ(line.find("可靠区域曲率"), std::string::npos) << line;
}

}  // namespace
}  // namespace veko::testing
