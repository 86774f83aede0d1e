#pragma once
// The settings of one bake job, read from its job file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veko {

// Fields in declaration order; the order of the job file's array form.
struct Options {
    std::string jobId;
    std::string modelPath;   // path (UTF-8 text)
    std::string output;      // path
    std::string cancelPath;  // path
    uint32_t device = 0;
    std::vector<uint64_t> objects;
    std::vector<uint64_t> materials;
    std::map<uint64_t, uint32_t> channels;  // material id to UV-set number
    uint32_t resolution = 0;
    uint32_t samples = 0;
    std::optional<uint32_t> thicknessSamples;
    std::optional<float> aoStrength;
    std::optional<float> aoContrast;
    std::optional<float> thicknessStrength;
    std::optional<float> thicknessContrast;
    std::optional<float> curvatureConvexStrength;
    std::optional<float> curvatureConcaveStrength;
    bool denoise = false;
    std::optional<std::string> oidnDir;
    std::optional<float> aoDistance;
    float distance = 0.0f;
    uint32_t margin = 0;
    bool selfOnly = false;
    bool ao = false;
    bool uv = false;
    bool id = false;
    bool normal = false;
    bool worldNormal = false;
    bool curvature = false;
    bool position = false;
    bool thickness = false;
    uint8_t bits = 0;
    friend bool operator==(const Options&, const Options&) = default;
};

}  // namespace veko
