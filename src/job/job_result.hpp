#pragma once
// What a bake job reports: result.json (file form) and the result event (value form).

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "support/uint128.hpp"
#include <vector>

namespace veko {

// One saved map of a material.
struct MaterialArtifact {
    uint64_t material = 0;
    std::string kind;  // map kind, e.g. "world_normal_unique"
    std::string path;
    friend bool operator==(const MaterialArtifact&, const MaterialArtifact&) = default;
};

// One job-level file ("manifest").
struct Artifact {
    std::string kind;
    std::string path;
    friend bool operator==(const Artifact&, const Artifact&) = default;
};

// Pixel statistics of one rasterised material.
struct UvCoverage {
    uint64_t material = 0;
    uint64_t coveredPixels = 0;
    uint64_t sharedPixels = 0;
    uint64_t sharedSamples = 0;
    bool sharedSamplesTruncated = false;
    friend bool operator==(const UvCoverage&, const UvCoverage&) = default;
};

// Fields in declaration order, the key order of result.json.
struct JobResult {
    uint64_t peakDeviceBytes = 0;
    std::string jobId;
    std::string directory;  // path
    std::vector<MaterialArtifact> files;
    std::vector<std::string> failures;
    std::vector<std::string> warnings;
    std::vector<uint64_t> failedMaterials;
    bool cancelled = false;
    uint128 elapsedMs = 0;
    std::vector<Artifact> artifacts;
    std::map<uint64_t, uint32_t> selectedChannels;
    std::vector<UvCoverage> uvCoverage;
    std::optional<std::string> deviceUsed;
    friend bool operator==(const JobResult&, const JobResult&) = default;
};

}  // namespace veko
