/*
 * Writes a material's maps to PNG: grey maps straight from float values, and RGBA maps with a
 * record in the job result. Both first check, through an overflow-checked count, that the supplied
 * data covers resolution² pixels. They then convert to the saver's Image, splitting 16-bit samples
 * little-endian, and save atomically. save_mesh_map records the artifact only after the PNG is
 * saved.
 */
#include "bake/map_files.hpp"

#include <optional>
#include <variant>

#include "bake/fresh_buffer.hpp"
#include "bake/map_encoders.hpp"
#include "bake/result_file.hpp"
#include "io/atomic_file.hpp"
#include "job/map_kinds.hpp"
#include "support/path_text.hpp"

namespace veko {
namespace {

// resolution² × samples_per_pixel, or nothing when the product does not fit in 64 bits.
std::optional<uint64_t> sample_count(uint32_t resolution, uint64_t samples_per_pixel) {
    uint64_t count = 0;
    // resolution² always fits in 64 bits; only the multiply by samples_per_pixel can overflow.
    if (__builtin_mul_overflow(uint64_t{resolution} * resolution, samples_per_pixel, &count)) return std::nullopt;
    return count;
}

// The first `samples` samples of an RGBA map as the PNG saver's bytes (16-bit samples little-endian).
Image rgba_image(RgbaMap map, uint32_t resolution, uint64_t samples) {
    Image image;
    image.width = resolution;
    image.height = resolution;
    image.layout = PixelLayout::Rgba;
    if (auto* samples8 = std::get_if<Rgba8Samples>(&map)) {
        image.bits = 8;
        // This drops any samples past the first `samples`; save_mesh_map checks that the map holds
        // at least that many, which the 16-bit loop below also needs.
        samples8->resize(samples);
        image.bytes = std::move(*samples8);
    } else {
        Rgba16Samples samples16 = std::move(std::get<Rgba16Samples>(map));
        image.bits = 16;
        // Example: resolution 1024 gives 4,194,304 samples and 8,388,608 bytes.
        image.bytes = filled_buffer<uint8_t>(samples * 2, 0);
        for (uint64_t i = 0; i < samples; ++i) {
            image.bytes[2 * i] = static_cast<uint8_t>(samples16[i] & 0xFF);
            image.bytes[2 * i + 1] = static_cast<uint8_t>(samples16[i] >> 8);
        }
    }
    return image;
}

uint64_t samples_in(const RgbaMap& map) {
    return std::visit([](const auto& samples) { return uint64_t{samples.size()}; }, map);
}

}  // namespace

Status save_gray_map(const std::string& path, uint32_t resolution, uint8_t bits, const NearestCoveredIndex& nearest,
                     std::span<const float> values, float background) {
    const auto needed = sample_count(resolution, 1);
    Image image;
    image.width = resolution;
    image.height = resolution;
    image.layout = PixelLayout::Gray;
    // Larger planes are accepted and cut to resolution² below.
    if (!needed || nearest.size() < *needed) return fail("灰度 Mesh Map 尺寸错误");
    if (bits == 16) {
        image.bits = 16;
        image.bytes = quantize_gray16_bytes(nearest, values, background);
        image.bytes.resize(*needed * 2);
    } else {
        image.bits = 8;
        image.bytes = quantize_gray8(nearest, values, background);
        image.bytes.resize(*needed);
    }
    return save_png_atomic(path, std::move(image));
}

Status save_mesh_map(const Options& options, JobResult& result, uint64_t material, const std::string& stem,
                     const std::string& kind, RgbaMap image) {
    const std::string path = join_path(options.output, map_file_name(stem, kind));
    const auto needed = sample_count(options.resolution, 4);
    if (!needed || samples_in(image) < *needed) return fail("Mesh Map 图像尺寸错误");
    if (auto saved = save_png_atomic(path, rgba_image(std::move(image), options.resolution, *needed)); !saved) {
        return saved;
    }
    // This runs only after the PNG is saved, so a failed save leaves result.files unchanged.
    return record_material_file(options, result, MaterialArtifact{material, kind, path});
}

}  // namespace veko
