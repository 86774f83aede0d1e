/*
 * Checks one UV set of a material's triangles in the selected objects and turns the resulting
 * reports into JSON values. Each triangle goes through test_triangle, where the first test that
 * fires decides. A triangle with an issue is recorded, one outside the unit square is only counted
 * as tiled, and one inside it with nonzero area becomes a candidate whose bounds go to
 * find_uv_overlaps. record_uv_issue is the only place that counts and stores issues, so
 * per-triangle issues fill the store first and overlaps get what room is left.
 */
#include "model/uv_check.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/uv_overlap_search.hpp"

namespace veko {
namespace {

// The smaller of two floats under the IEEE total order (-0.0 below +0.0); no NaN reaches here.
float total_order_min(float a, float b) {
    // Distinct values take the ordinary minimum. Equal ones can differ only as ±0, and then the
    // negative zero wins: (+0, -0) and (-0, +0) both give -0, so minU does not depend on corner
    // order.
    if (a != b) return a < b ? a : b;
    return std::signbit(b) ? b : a;
}

// Object membership: a sorted copy of the selected ids.
class ObjectSelection {
public:
    // Sorting and removing duplicates lets contains use a binary search; repeated ids in `objects`
    // change nothing.
    explicit ObjectSelection(const std::vector<uint64_t>& objects) : ids_(objects) {
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    }
    bool contains(uint64_t object) const { return std::binary_search(ids_.begin(), ids_.end(), object); }
    bool empty() const { return ids_.empty(); }

private:
    std::vector<uint64_t> ids_;
};

// Issue is recorded with its kind, Tiled is only counted, and Candidate goes on to the overlap
// search.
enum class TriangleVerdict { Issue, Tiled, Candidate };

// The per-triangle tests, in 32-bit floats; the first that fires decides. Fills `candidate` when the
// triangle goes on to the overlap pass.
TriangleVerdict test_triangle(const Triangle& triangle, uint32_t set, std::string_view& kind, bool& defect,
                              UvCandidate& candidate) {
    const UvTriple* uv = triangle.uvs.find(set);
    if (uv == nullptr) {
        kind = kUvIssueMissing;
        defect = true;
        return TriangleVerdict::Issue;
    }
    const float u0 = (*uv)[0][0], v0 = (*uv)[0][1];
    const float u1 = (*uv)[1][0], v1 = (*uv)[1][1];
    const float u2 = (*uv)[2][0], v2 = (*uv)[2][1];
    // Non-finite coordinates are rejected before any min or max is taken, which keeps NaN away
    // from total_order_min.
    if (!(std::isfinite(u0) && std::isfinite(v0) && std::isfinite(u1) && std::isfinite(v1) &&
          std::isfinite(u2) && std::isfinite(v2))) {
        kind = kUvIssueInvalid;
        defect = true;
        return TriangleVerdict::Issue;
    }
    const float minU = total_order_min(total_order_min(u0, u1), u2);
    const float minV = std::min(std::min(v0, v1), v2);
    const float maxU = std::max(std::max(u0, u1), u2);
    const float maxV = std::max(std::max(v0, v1), v2);
    const float magnitude =
        std::max(std::max(std::fabs(minU), std::fabs(maxU)), std::max(std::fabs(minV), std::fabs(maxV)));
    // Unit tiles the box spans on each axis. For u from -0.5 to 2.3 that is ceil(2.3) -
    // floor(-0.5) = 3 - (-1) = 4; a box lying on one integer line gives 0.
    const float tilesU = std::max(0.0f, std::ceil(maxU) - std::floor(minU));
    const float tilesV = std::max(0.0f, std::ceil(maxV) - std::floor(minV));
    const float tiles = tilesU * tilesV;
    if (magnitude > 1e6f || tiles > 1024.0f) {
        kind = kUvIssueTooLarge;
        defect = true;
        return TriangleVerdict::Issue;
    }
    // A corner outside [0, 1] makes the triangle tiled, so it skips the degeneracy test and the
    // overlap pass.
    if (minU < 0.0f || maxU > 1.0f || minV < 0.0f || maxV > 1.0f) return TriangleVerdict::Tiled;
    const float lhs = (v2 - v0) * (u1 - u0);
    const float rhs = (v1 - v0) * (u2 - u0);
    // Twice the area, up to sign, from the cross product of two edges. For (0,0), (1,0), (0,1):
    // lhs = 1·1 = 1, rhs = 0·0 = 0, giving 1, an area of 0.5. Only its magnitude is compared.
    const float doubledArea = lhs - rhs;
    if (std::fabs(doubledArea) < 1e-12f) {
        kind = kUvIssueDegenerate;
        defect = false;
        return TriangleVerdict::Issue;
    }
    candidate.minU = minU;
    candidate.minV = minV;
    candidate.maxU = maxU;
    candidate.maxV = maxV;
    return TriangleVerdict::Candidate;
}

}  // namespace

// `triangle` must index model.triangles, since the stored entry reads its object and face from
// there; past the cap, only the counts grow.
void record_uv_issue(UvReport& report, const Model& model, std::string_view kind, uint64_t triangle,
                     std::optional<uint64_t> otherTriangle, bool defect) {
    ++report.issueCount;
    if (defect) ++report.defectCount;
    if (report.issues.size() < kMaxStoredUvIssues) {
        const Triangle& t = model.triangles[triangle];
        report.issues.push_back(UvIssue{std::string(kind), t.object, t.sourceFace, triangle, otherTriangle});
    }
}

std::string_view uv_triangle_issue(const Triangle& triangle, uint32_t set) {
    std::string_view kind;
    bool defect = false;
    UvCandidate candidate;
    // Runs the same tests but drops the candidate, so tiled and overlap-ready triangles both give
    // an empty view.
    return test_triangle(triangle, set, kind, defect, candidate) == TriangleVerdict::Issue ? kind : std::string_view();
}

UvReport check_material_uvs(const Model& model, uint64_t material, uint32_t set,
                            const std::vector<uint64_t>& objects) {
    UvReport report;
    report.material = material;
    report.channel = set;
    const ObjectSelection selection(objects);

    std::vector<UvCandidate> candidates;
    // With an empty selection no triangle is tested, and the overlap search gets an empty list.
    if (!selection.empty()) {
        candidates.reserve(model.triangles.size());
        for (size_t t = 0; t < model.triangles.size(); ++t) {
            const Triangle& triangle = model.triangles[t];
            if (triangle.material != material || !selection.contains(triangle.object)) continue;
            std::string_view kind;
            bool defect = false;
            UvCandidate candidate;
            switch (test_triangle(triangle, set, kind, defect, candidate)) {
                case TriangleVerdict::Issue:
                    record_uv_issue(report, model, kind, t, std::nullopt, defect);
                    break;
                case TriangleVerdict::Tiled:
                    ++report.tiledCount;
                    break;
                case TriangleVerdict::Candidate:
                    // The index is filled in here because test_triangle does not know it.
                    candidate.triangle = t;
                    candidates.push_back(candidate);
                    break;
            }
        }
    }

    // record_uv_issue never stores past the cap, so this cannot wrap below zero.
    const size_t room = kMaxStoredUvIssues - report.issues.size();
    const UvOverlapSearch overlaps = find_uv_overlaps(model, set, std::move(candidates), room);
    for (const UvOverlap& pair : overlaps.leading)
        record_uv_issue(report, model, kUvIssueOverlap, pair.triangle, pair.otherTriangle, false);
    // More overlaps than the store had room for: it is full now, so the rest are only counted. They are added
    // at once, as stacked UVs can overlap in billions of pairs (not defects).
    report.issueCount += overlaps.count - overlaps.leading.size();
    // Only missing, invalid and too-large UVs make a report invalid; degenerate and overlapping
    // triangles do not.
    report.valid = report.defectCount == 0;
    return report;
}

json::Object serialize_uv_issue_value(const UvIssue& issue) {
    json::Object object;
    object.emplace("kind", issue.kind);
    object.emplace("object", issue.object);
    object.emplace("face", issue.face);
    object.emplace("triangle", issue.triangle);
    object.emplace("otherTriangle", issue.otherTriangle ? json::Value(*issue.otherTriangle) : json::Value(nullptr));
    return object;
}

json::Object serialize_uv_report_value(const UvReport& report) {
    json::Array issues;
    issues.reserve(report.issues.size());
    for (const UvIssue& issue : report.issues) issues.emplace_back(serialize_uv_issue_value(issue));
    json::Object object;
    object.emplace("material", report.material);
    object.emplace("channel", report.channel);
    object.emplace("valid", report.valid);
    object.emplace("issues", std::move(issues));
    object.emplace("issueCount", report.issueCount);
    object.emplace("defectCount", report.defectCount);
    object.emplace("tiledCount", report.tiledCount);
    return object;
}

// Reports come in by value and stay in list order.
json::Array uv_reports_to_json(std::vector<UvReport> reports) {
    json::Array array;
    array.reserve(reports.size());
    for (const UvReport& report : reports) array.emplace_back(serialize_uv_report_value(report));
    return array;
}

json::Object uv_report_to_json(UvReport report) { return serialize_uv_report_value(report); }

}  // namespace veko
