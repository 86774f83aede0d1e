#pragma once
// Checks of one UV set of one material: missing or broken coordinates, oversized tiling, degenerate and
// overlapping triangles. The check is a pure function of the model; it never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.hpp"
#include "support/json_value.hpp"

namespace veko {

// The five issue kinds, in the order a triangle is tested.
inline constexpr std::string_view kUvIssueMissing = "缺失 UV";          // defect
inline constexpr std::string_view kUvIssueInvalid = "UV 坐标无效";      // defect
inline constexpr std::string_view kUvIssueTooLarge = "UV 平铺范围过大";  // defect
inline constexpr std::string_view kUvIssueDegenerate = "退化 UV";       // not a defect
inline constexpr std::string_view kUvIssueOverlap = "UV 重叠";          // not a defect

// At most this many issues are stored in a report; all of them are counted.
inline constexpr size_t kMaxStoredUvIssues = 256;

struct UvIssue {
    std::string kind;
    uint64_t object = 0;    // the triangle's object
    uint64_t face = 0;      // the triangle's source face
    uint64_t triangle = 0;  // index in the model's triangles
    std::optional<uint64_t> otherTriangle;  // only for an overlap: the triangle overlapped
    friend bool operator==(const UvIssue&, const UvIssue&) = default;
};

struct UvReport {
    uint64_t material = 0;
    uint32_t channel = 0;
    bool valid = true;             // defectCount == 0
    std::vector<UvIssue> issues;   // the first kMaxStoredUvIssues issues in the order found
    uint64_t issueCount = 0;       // all issues, stored or not
    uint64_t defectCount = 0;      // issues of a defect kind, stored or not
    uint64_t tiledCount = 0;       // checked triangles outside [0, 1] without a defect
    friend bool operator==(const UvReport&, const UvReport&) = default;
};

// Checks UV set `set` of the triangles of `material` whose object is in `objects`.
UvReport check_material_uvs(const Model& model, uint64_t material, uint32_t set,
                            const std::vector<uint64_t>& objects);

// The issue triangle has in set `set` on its own, before overlaps are looked for: one of the first four kinds,
// or empty when it has none (tiled triangles included).
std::string_view uv_triangle_issue(const Triangle& triangle, uint32_t set);

// Counts one issue and stores it while fewer than kMaxStoredUvIssues are stored; object and face come from
// model.triangles[triangle].
void record_uv_issue(UvReport& report, const Model& model, std::string_view kind, uint64_t triangle,
                     std::optional<uint64_t> otherTriangle, bool defect);

// In-memory JSON forms (keys print in byte order); otherTriangle is null when absent.
json::Object serialize_uv_issue_value(const UvIssue& issue);
json::Object serialize_uv_report_value(const UvReport& report);

// The inspect result: the reports' value forms in list order.
json::Array uv_reports_to_json(std::vector<UvReport> reports);
// One report's value form (an import summary's channel entry adds its own keys to it).
json::Object uv_report_to_json(UvReport report);

}  // namespace veko
