/*
 * Tests check_material_uvs on small layouts that were built by hand, and tests the JSON forms of
 * its report. Each case builds a model with layout_model and runs the check for one material, UV
 * set and object list. expect_report then compares the report field by field, including the face
 * and object that each stored issue copies from its triangle. The cases fix the rules. Missing,
 * non-finite and oversized UVs are defects, while degenerate triangles and overlaps are issues
 * only. Per-triangle issues are stored before overlaps. An overlap is reported once, on the
 * triangle that sorts first by minimum u.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "model/uv_check.hpp"
#include "support/json_write.hpp"
#include "uv_layouts.hpp"

namespace veko {
namespace {

using testing::LayoutTriangle;
using testing::layout_model;

// Either value in any coordinate makes the triangle invalid, which is a defect, even where its
// other coordinates lie outside the unit square.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// For an overlap, other is the partner triangle; for every per-triangle kind it stays empty.
struct ExpectedIssue {
    std::string_view kind;
    uint64_t triangle;
    std::optional<uint64_t> other;
};

// issues lists the stored issues in report order. SmallLayouts also uses their count as the
// expected issueCount, because no case there reaches the 256-issue store. defects and tiled are
// the expected defectCount and tiledCount.
struct Case {
    const char* name;
    std::vector<LayoutTriangle> layout;
    std::vector<uint64_t> objects;
    std::vector<ExpectedIssue> issues;
    uint64_t defects;
    uint64_t tiled;
};

LayoutTriangle tri(Vec2 a, Vec2 b, Vec2 c) { return {UvTriple{a, b, c}}; }
// With no uv, layout_model gives the triangle UVs only in the next set, so the checked set has no
// entry for it.
LayoutTriangle missing() { return {}; }

// valid must equal defects == 0, so a report holding only degenerate or overlap issues is still
// valid. The cases do not list face and object; they are checked against the triangle each issue
// names, whose sourceFace is 1000 + index.
void expect_report(const Model& model, const UvReport& report, uint64_t material, uint32_t channel,
                   const std::vector<ExpectedIssue>& issues, uint64_t issueCount, uint64_t defects, uint64_t tiled) {
    EXPECT_EQ(report.material, material);
    EXPECT_EQ(report.channel, channel);
    EXPECT_EQ(report.issueCount, issueCount);
    EXPECT_EQ(report.defectCount, defects);
    EXPECT_EQ(report.tiledCount, tiled);
    EXPECT_EQ(report.valid, defects == 0);
    // ASSERT stops the case here, so the loop below never reads past the stored issues.
    ASSERT_EQ(report.issues.size(), issues.size());
    for (size_t k = 0; k < issues.size(); ++k) {
        const UvIssue& got = report.issues[k];
        EXPECT_EQ(got.kind, issues[k].kind) << "issue " << k;
        EXPECT_EQ(got.triangle, issues[k].triangle) << "issue " << k;
        EXPECT_EQ(got.otherTriangle, issues[k].other) << "issue " << k;
        EXPECT_EQ(got.face, model.triangles[got.triangle].sourceFace) << "issue " << k;
        EXPECT_EQ(got.object, model.triangles[got.triangle].object) << "issue " << k;
    }
}

// In "tiny area", twice the area is 1e-4 × 1e-9 = 1e-13; in "small area" it is 1e-11. In the
// threshold cases the shared corner has legs of about 1e-6 (area about 5e-13) and then about 1e-4
// (area about 5e-9). A degenerate triangle outside the unit square is counted as tiled and stores
// no issue.
TEST(UvCheck, SmallLayouts) {
    // In the sorted-order case, triangle 0 has minU 0 and its partners 0.3, 0.1 and 0.2, so they
    // are listed as 2, 3, 1. -0.0 sorts before +0.0, so triangle 1 takes that issue. A span of 0.5
    // to 32.5 touches 33 tiles, while 0 to 32 passes. The object list {1, 0, 1} repeats 1 without
    // repeating any issue.
    const Case cases[] = {
        {"missing set", {missing(), missing(), missing()}, {0},
         {{kUvIssueMissing, 0, {}}, {kUvIssueMissing, 1, {}}, {kUvIssueMissing, 2, {}}}, 3, 0},
        {"NaN with v = 2 is invalid, not tiled", {tri({kNaN, 0}, {1, 2}, {0, 1})}, {0},
         {{kUvIssueInvalid, 0, {}}}, 1, 0},
        {"infinity", {tri({0, 0}, {1, 0}, {0, -kInf})}, {0}, {{kUvIssueInvalid, 0, {}}}, 1, 0},
        {"magnitude exactly 1e6 passes", {tri({1e6f, 0.25f}, {999999.5f, 0.25f}, {999999.5f, 0.75f})}, {0}, {}, 0, 1},
        {"magnitude just above 1e6", {tri({1000000.0625f, 0.25f}, {999999.5f, 0.25f}, {999999.5f, 0.75f})}, {0},
         {{kUvIssueTooLarge, 0, {}}}, 1, 0},
        {"33 x 33 tiles", {tri({0.5f, 0.5f}, {32.5f, 0.5f}, {0.5f, 32.5f})}, {0}, {{kUvIssueTooLarge, 0, {}}}, 1, 0},
        {"32 x 32 tiles", {tri({0, 0}, {32, 0}, {0, 32})}, {0}, {}, 0, 1},
        {"32 x 32 tiles around the origin", {tri({-16, -16}, {16, -16}, {-16, 16})}, {0}, {}, 0, 1},
        {"0 and 1 are inside", {tri({0, 0}, {1, 0}, {0, 1})}, {0}, {}, 0, 0},
        {"tiled and degenerate counts as tiled only", {tri({1, 1}, {2, 2}, {3, 3})}, {0}, {}, 0, 1},
        {"degenerate is no defect", {tri({0, 0}, {0.5f, 0.5f}, {1, 1})}, {0}, {{kUvIssueDegenerate, 0, {}}}, 0, 0},
        {"tiny area is degenerate", {tri({0, 0}, {1e-4f, 0}, {0, 1e-9f})}, {0}, {{kUvIssueDegenerate, 0, {}}}, 0, 0},
        {"small area is not degenerate", {tri({0, 0}, {1e-4f, 0}, {0, 1e-7f})}, {0}, {}, 0, 0},
        {"identical triangles: once, on the earlier",
         {tri({0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}), tri({0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f})}, {0},
         {{kUvIssueOverlap, 0, 1}}, 0, 0},
        {"shared edge", {tri({0, 0}, {1, 0}, {0, 1}), tri({1, 0}, {1, 1}, {0, 1})}, {0}, {}, 0, 0},
        {"shared corner", {tri({0, 0}, {0.5f, 0}, {0, 0.5f}), tri({0.5f, 0}, {1, 0}, {0.5f, 0.5f})}, {0}, {}, 0, 0},
        {"one overlapped by three, partners in sorted order",
         {tri({0, 0}, {1, 0}, {0, 1}), tri({0.3f, 0.1f}, {0.35f, 0.1f}, {0.3f, 0.15f}),
          tri({0.1f, 0.3f}, {0.15f, 0.3f}, {0.1f, 0.35f}), tri({0.2f, 0.2f}, {0.25f, 0.2f}, {0.2f, 0.25f})},
         {0},
         {{kUvIssueOverlap, 0, 2}, {kUvIssueOverlap, 0, 3}, {kUvIssueOverlap, 0, 1}}, 0, 0},
        {"clockwise partner",
         {tri({0.2f, 0.2f}, {0.8f, 0.2f}, {0.2f, 0.8f}), tri({0.1f, 0.1f}, {0.1f, 0.5f}, {0.5f, 0.1f})}, {0},
         {{kUvIssueOverlap, 1, 0}}, 0, 0},
        {"both clockwise",
         {tri({0.2f, 0.2f}, {0.2f, 0.8f}, {0.8f, 0.2f}), tri({0.1f, 0.1f}, {0.1f, 0.5f}, {0.5f, 0.1f})}, {0},
         {{kUvIssueOverlap, 1, 0}}, 0, 0},
        {"-0.0 sorts before +0.0",
         {tri({0, 0}, {0.5f, 0}, {0, 0.5f}), tri({-0.0f, 0}, {0.5f, 0}, {-0.0f, 0.5f})}, {0},
         {{kUvIssueOverlap, 1, 0}}, 0, 0},
        {"overlap area below the threshold",
         {tri({0, 0}, {0.5f, 0}, {0, 0.5f}), tri({0.499999f, 0}, {1, 0}, {0.499999f, 0.5f})}, {0}, {}, 0, 0},
        {"overlap area above the threshold",
         {tri({0, 0}, {0.5f, 0}, {0, 0.5f}), tri({0.4999f, 0}, {1, 0}, {0.4999f, 0.5f})}, {0},
         {{kUvIssueOverlap, 0, 1}}, 0, 0},
        {"boxes overlap, triangles do not",
         {tri({0, 0}, {0.6f, 0}, {0, 0.6f}), tri({0.6f, 0.6f}, {0.6f, 0.1f}, {0.1f, 0.6f})}, {0}, {}, 0, 0},
        {"other materials and objects are never examined",
         {{std::nullopt, 1, 0}, {std::nullopt, 0, 2}, tri({0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}),
          {UvTriple{{{0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}}}, 1, 0},
          {UvTriple{{{0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}}}, 0, 2}, {std::nullopt, 0, 1}},
         {1, 0, 1},
         {{kUvIssueMissing, 5, {}}}, 1, 0},
        {"empty object list checks nothing", {missing(), tri({kNaN, 0}, {1, 0}, {0, 1})}, {}, {}, 0, 0},
        {"per-triangle issues come before overlaps",
         {tri({0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}), tri({0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}), missing(),
          tri({0, 0}, {0.5f, 0.5f}, {1, 1}), tri({2, 2}, {3, 2}, {2, 3})},
         {0},
         {{kUvIssueMissing, 2, {}}, {kUvIssueDegenerate, 3, {}}, {kUvIssueOverlap, 0, 1}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Model model = layout_model(c.layout);
        // Triangles of another material, or of an object that is not listed, are skipped before
        // any test. An empty list therefore reports nothing.
        const UvReport report = check_material_uvs(model, 0, 0, c.objects);
        expect_report(model, report, 0, 0, c.issues, c.issues.size(), c.defects, c.tiled);
    }
}

// layout_model(layout, 3) writes UVs into set 3 and gives triangle 0 only set 4. Checking set 3
// finds one defect and one overlap between triangles 1 and 2, whose objects differ but are both
// listed. Checking set 0 finds all three triangles missing.
TEST(UvCheck, ChecksTheGivenSetAndMaterial) {
    // Set 3 of material 1: triangle 0 lacks it (it has set 4), triangles 1 and 2 overlap.
    std::vector<LayoutTriangle> layout = {
        {std::nullopt, 1, 0},
        {UvTriple{{{0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}}}, 1, 0},
        {UvTriple{{{0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}}}, 1, 1},
    };
    const Model model = layout_model(layout, 3);
    expect_report(model, check_material_uvs(model, 1, 3, {0, 1}), 1, 3,
                  {{kUvIssueMissing, 0, {}}, {kUvIssueOverlap, 1, 2}}, 2, 1, 0);
    expect_report(model, check_material_uvs(model, 1, 0, {0, 1}), 1, 0,
                  {{kUvIssueMissing, 0, {}}, {kUvIssueMissing, 1, {}}, {kUvIssueMissing, 2, {}}}, 3, 3, 0);
}

// Issues past the first 256 are still counted in issueCount, and in defectCount where they are
// defects, but they are not stored.
TEST(UvCheck, StoresTheFirst256IssuesAndCountsAll) {
    // 300 missing: the first 256 in model order are stored.
    {
        const Model model = layout_model(std::vector<LayoutTriangle>(300));
        std::vector<ExpectedIssue> first;
        for (uint64_t t = 0; t < 256; ++t) first.push_back({kUvIssueMissing, t, {}});
        expect_report(model, check_material_uvs(model, 0, 0, {0}), 0, 0, first, 300, 300, 0);
    }
    // 250 missing after 20 stacked copies of one triangle (190 overlapping pairs): the store ends with the
    // first 6 overlaps in sweep order, every pair is counted.
    {
        std::vector<LayoutTriangle> layout(20, tri({0.1f, 0.1f}, {0.6f, 0.1f}, {0.1f, 0.6f}));
        // resize appends 250 default entries, so triangles 20 to 269 are missing.
        layout.resize(270);
        const Model model = layout_model(layout);
        std::vector<ExpectedIssue> first;
        for (uint64_t t = 20; t < 270; ++t) first.push_back({kUvIssueMissing, t, {}});
        // Missing issues take 250 slots first, even though their triangles come later in model
        // order, because per-triangle issues are recorded before overlaps. The 6 slots left go to
        // triangle 0's overlaps with 1 to 6. The C(20, 2) = 190 overlaps add nothing to defects.
        for (uint64_t other = 1; other <= 6; ++other) first.push_back({kUvIssueOverlap, 0, other});
        expect_report(model, check_material_uvs(model, 0, 0, {0}), 0, 0, first, 250 + 190, 250, 0);
    }
}

TEST(UvCheck, CountsStackedTrianglesInPairs) {
    // A texture tiled over 1000 quads: every quad maps the unit square with two triangles that meet on the
    // diagonal. Each triangle overlaps every other copy of its own half: 2 × C(1000, 2) pairs, and triangle 0
    // (first in sweep order, all minU being 0) takes the first 256 with triangles 2, 4, 6, ...
    std::vector<LayoutTriangle> layout;
    // The two triangles of one quad meet only along the diagonal, so each overlaps only the copies
    // of its own half.
    for (int q = 0; q < 1000; ++q) {
        layout.push_back(tri({0, 0}, {1, 0}, {1, 1}));
        layout.push_back(tri({0, 0}, {1, 1}, {0, 1}));
    }
    const Model model = layout_model(layout);
    std::vector<ExpectedIssue> first;
    // Equal minU keeps model order, so triangle 0 leads and meets its copies at the even indices;
    // the first 256 of them are 2 through 512.
    for (uint64_t other = 2; other <= 512; other += 2) first.push_back({kUvIssueOverlap, 0, other});
    // 999000 = 2 × (1000 × 999 / 2).
    expect_report(model, check_material_uvs(model, 0, 0, {0}), 0, 0, first, 999000, 0, 0);
}

// record_uv_issue stores an issue only while fewer than 256 are stored, but it always raises
// issueCount. It raises defectCount only when its last argument is true.
TEST(UvCheck, RecordUvIssueCountsBeyondTheStore) {
    const Model model = layout_model({missing(), missing()});
    UvReport report;
    for (int k = 0; k < 256; ++k) record_uv_issue(report, model, kUvIssueDegenerate, 1, std::nullopt, false);
    record_uv_issue(report, model, kUvIssueMissing, 0, std::nullopt, true);
    EXPECT_EQ(report.issues.size(), 256u);
    EXPECT_EQ(report.issueCount, 257u);
    EXPECT_EQ(report.defectCount, 1u);
    // 1001 is triangle 1's sourceFace (1000 + 1), filled in from the model. It shows the last
    // stored issue is still a degenerate one, not the missing one.
    EXPECT_EQ(report.issues.back().face, 1001u);
}

// Both value forms sort keys by byte order, write kind as the constant's own text and print an
// absent otherTriangle as null.
TEST(UvCheckJson, ValueFormsPrintKeysInByteOrder) {
    UvReport report;
    report.material = 3;
    report.channel = 2;
    report.valid = false;
    report.issues = {UvIssue{std::string(kUvIssueMissing), 1, 17, 5, std::nullopt},
                     UvIssue{std::string(kUvIssueOverlap), 0, 9, 4, 12}};
    report.issueCount = 400;
    report.defectCount = 300;
    report.tiledCount = 7;
    const std::string issues =
        R"([{"face":17,"kind":"缺失 UV","object":1,"otherTriangle":null,"triangle":5},)"
        R"({"face":9,"kind":"UV 重叠","object":0,"otherTriangle":12,"triangle":4}])";
    const std::string text = R"({"channel":2,"defectCount":300,"issueCount":400,"issues":)" + issues +
                             R"(,"material":3,"tiledCount":7,"valid":false})";
    EXPECT_EQ(json::to_compact(serialize_uv_report_value(report)), text);
    EXPECT_EQ(json::to_compact(uv_report_to_json(report)), text);

    // A default report prints zero counts, an empty issue list and valid true. uv_reports_to_json
    // puts the reports into one array in the order given.
    UvReport second;
    second.material = 1;
    EXPECT_EQ(json::to_compact(uv_reports_to_json({report, second})),
              "[" + text +
                  R"(,{"channel":0,"defectCount":0,"issueCount":0,"issues":[],"material":1,"tiledCount":0,)"
                  R"("valid":true}])");
}

}  // namespace
}  // namespace veko
