/*
 * Tests the overlap side of the UV check in two ways. First, uv_overlap_area is run on triangle
 * pairs made by hand. Second, check_material_uvs is compared with plain_check, a direct sweep
 * written here, on random layouts. random_layout fills the unit square in several styles and mixes
 * in missing, degenerate, copied and signed-zero triangles. Both checks run on material 0, set 0
 * and object 0, and their whole reports must be equal. That fixes the stored issues, their order
 * and every count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <random>
#include <vector>

#include "model/uv_check.hpp"
#include "model/uv_overlap_area.hpp"
#include "model/uv_overlap_search.hpp"
#include "uv_layouts.hpp"

namespace veko {
namespace {

using testing::LayoutTriangle;
using testing::layout_model;

// The area of the intersection comes out the same whatever either triangle's winding. "a inside b"
// has legs 0.25 and area 0.25² / 2 = 0.03125. "cut by one edge" keeps legs of 0.75 and so has area
// 0.28125.
TEST(UvOverlapArea, ClipsEitherWinding) {
    struct Case {
        const char* name;
        UvTriple a;
        UvTriple b;
        double area;
    };
    const UvTriple half{{{0, 0}, {1, 0}, {0, 1}}};
    const UvTriple halfClockwise{{{0, 0}, {0, 1}, {1, 0}}};
    const Case cases[] = {
        {"identical", half, half, 0.5},
        {"partner clockwise", half, halfClockwise, 0.5},
        {"both clockwise", halfClockwise, halfClockwise, 0.5},
        {"a inside b", UvTriple{{{0.25f, 0.25f}, {0.5f, 0.25f}, {0.25f, 0.5f}}}, halfClockwise, 0.03125},
        {"b inside a", half, UvTriple{{{0.25f, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.25f}}}, 0.03125},
        {"shared edge", half, UvTriple{{{1, 0}, {1, 1}, {0, 1}}}, 0.0},
        {"disjoint", half, UvTriple{{{2, 2}, {3, 2}, {2, 3}}}, 0.0},
        // Only b's lower edge v = 0.25 cuts a: the triangle (0, 0.25), (0.75, 0.25), (0, 1) is left.
        {"cut by one edge", half, UvTriple{{{-0.5f, 0.25f}, {1, 0.25f}, {-0.5f, 1.75f}}}, 0.28125},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(uv_overlap_area(c.a, c.b), c.area) << c.name;
}

// The check written the plain way: per-triangle tests, a stable sort by the total order of minU, and the
// sweep over every following candidate while minU(j) < maxU(i). Layouts below hold only triangles inside
// the unit square, so the tiling and finiteness tests never fire here.
UvReport plain_check(const Model& model, uint64_t material, uint32_t set, const std::vector<uint64_t>& objects) {
    UvReport report;
    report.material = material;
    report.channel = set;
    struct Candidate {
        uint64_t triangle;
        UvTriple uv;
        float minU, minV, maxU, maxV;
    };
    std::vector<Candidate> candidates;
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        const Triangle& tri = model.triangles[t];
        if (tri.material != material || std::find(objects.begin(), objects.end(), tri.object) == objects.end())
            continue;
        // A triangle with no entry for the set is a defect and takes no part in the sweep.
        const UvTriple* uv = tri.uvs.find(set);
        if (!uv) {
            record_uv_issue(report, model, kUvIssueMissing, t, std::nullopt, true);
            continue;
        }
        const auto& p = *uv;
        // cross is twice the signed UV area. Below 1e-12 the triangle is reported as degenerate,
        // is not a defect, and is left out of the sweep, so it never appears in an overlap.
        const float cross = (p[2][1] - p[0][1]) * (p[1][0] - p[0][0]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
        if (std::fabs(cross) < 1e-12f) {
            record_uv_issue(report, model, kUvIssueDegenerate, t, std::nullopt, false);
            continue;
        }
        // strong_order follows the IEEE total order, where -0.0 lies below +0.0, so a corner with
        // u = -0.0 gives minU -0.0. std::min with plain < would return whichever zero came first.
        // maxU, minV and maxV use the plain comparisons.
        auto total_less = [](float x, float y) { return std::strong_order(x, y) < 0; };
        Candidate c;
        c.triangle = t;
        c.uv = p;
        c.minU = std::min({p[0][0], p[1][0], p[2][0]}, total_less);
        c.maxU = std::max({p[0][0], p[1][0], p[2][0]});
        c.minV = std::min({p[0][1], p[1][1], p[2][1]});
        c.maxV = std::max({p[0][1], p[1][1], p[2][1]});
        candidates.push_back(c);
    }
    // stable_sort keeps model order among equal minU, and that decides which triangle of a pair is
    // the earlier one.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return std::strong_order(x.minU, y.minU) < 0;
    });
    for (size_t i = 0; i < candidates.size(); ++i) {
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            const Candidate& a = candidates[i];
            const Candidate& b = candidates[j];
            // Every later candidate starts no further left, so once one starts at or past a's
            // right edge, no later one can overlap a. This plain >= treats -0.0 and +0.0 as equal.
            if (b.minU >= a.maxU) break;
            // The V ranges must overlap strictly; boxes that only touch are skipped before the
            // area is computed.
            if (!(b.minV < a.maxV && a.minV < b.maxV)) continue;
            // The issue goes on the earlier candidate with the later one as partner, and only when
            // the shared area exceeds 1e-10.
            if (uv_overlap_area(a.uv, b.uv) > 1e-10)
                record_uv_issue(report, model, kUvIssueOverlap, a.triangle, b.triangle, false);
        }
    }
    // In these layouts only missing UVs add to defectCount.
    report.valid = report.defectCount == 0;
    return report;
}

enum class Style { Scattered, Grid, VerticalStrip, HorizontalStrip, Slivers, Mixed, Stacked };

float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }

// A random layout inside the unit square: triangles of the given style, with a few missing, degenerate,
// copied and signed-zero ones mixed in. Stacked layouts repeat a pool of a dozen coarse triangles (many
// sharing minU), some copies with +0.0 turned into -0.0.
std::vector<LayoutTriangle> random_layout(Style style, size_t count, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<LayoutTriangle> layout;
    // Triangle spread is 0.3 for Mixed (scaled again below), 0.8 for Stacked, and otherwise 2 /
    // sqrt(count), for example about 0.037 for 3000 triangles.
    const float size = style == Style::Mixed     ? 0.3f
                       : style == Style::Stacked ? 0.8f
                                                 : 2.0f / std::sqrt(static_cast<float>(count));
    // Grid snaps corners to multiples of 1/64 and Stacked to 1/4. This makes equal coordinates,
    // shared minU values and exact zeros common.
    const float steps = style == Style::Grid ? 64.0f : 4.0f;
    auto corner = [&](float cu, float cv, float su, float sv) {
        // clamp01 keeps each corner in [0, 1], so corners often land exactly on 0 or 1.
        Vec2 p{clamp01(cu + (unit(rng) - 0.5f) * su), clamp01(cv + (unit(rng) - 0.5f) * sv)};
        if (style == Style::Grid || style == Style::Stacked) {
            p[0] = std::round(p[0] * steps) / steps;
            p[1] = std::round(p[1] * steps) / steps;
        }
        return p;
    };
    while (layout.size() < count) {
        // A roll of 0 to 99 picks the entry. Below 3 gives a missing triangle. For Stacked, 15 or
        // more gives a pool copy. 3 to 5 copies any earlier entry. Below 8 gives a degenerate
        // triangle, and 8 gives a signed zero.
        const int roll = percent(rng);
        if (roll < 3) {
            layout.push_back({});
            continue;
        }
        constexpr size_t kPool = 12;
        // Once 12 entries exist, Stacked copies only from them. Rolls 15 to 24 turn each u of +0.0
        // into -0.0, which moves the copy ahead in the sort without changing its shape.
        if (style == Style::Stacked && layout.size() >= kPool && roll >= 15) {
            LayoutTriangle copy = layout[std::uniform_int_distribution<size_t>(0, kPool - 1)(rng)];
            if (roll < 25 && copy.uv) {
                for (Vec2& p : *copy.uv)
                    if (p[0] == 0.0f) p[0] = -0.0f;
            }
            layout.push_back(copy);
            continue;
        }
        // With an empty layout, rolls 3 to 5 fall through and become degenerate triangles below.
        if (roll < 6 && !layout.empty()) {
            layout.push_back(layout[std::uniform_int_distribution<size_t>(0, layout.size() - 1)(rng)]);
            continue;
        }
        float cu = unit(rng), cv = unit(rng), su = size, sv = size;
        switch (style) {
            case Style::VerticalStrip: cu = 0.45f + 0.1f * unit(rng); su = 0.1f; sv = size / 8; break;
            case Style::HorizontalStrip: cv = 0.45f + 0.1f * unit(rng); sv = 0.1f; su = size / 8; break;
            case Style::Slivers: (roll % 2 ? su : sv) = 0.8f; break;
            case Style::Mixed: su = sv = (roll % 3 == 0) ? 0.6f : 0.02f; break;
            default: break;
        }
        UvTriple uv{corner(cu, cv, su, sv), corner(cu, cv, su, sv), corner(cu, cv, su, sv)};
        // With the third corner equal to the second, the cross product is exactly 0.
        if (roll < 8) uv[2] = uv[1];                          // degenerate
        if (roll == 8 && uv[0][0] == 0.0f) uv[0][0] = -0.0f;  // signed zero
        layout.push_back({uv});
    }
    return layout;
}

TEST(UvOverlapSearch, MatchesThePlainSweepOnRandomLayouts) {
    const Style styles[] = {Style::Scattered,       Style::Grid,    Style::VerticalStrip, Style::HorizontalStrip,
                            Style::Slivers,         Style::Mixed,   Style::Stacked};
    const size_t counts[] = {2, 40, 300, 3000};
    // The fixed seed gives the same 84 layouts (7 styles × 4 counts × 3 rounds) on every run.
    std::mt19937 rng(2024);
    for (Style style : styles) {
        for (size_t count : counts) {
            for (int round = 0; round < 3; ++round) {
                const Model model = layout_model(random_layout(style, count, rng));
                const UvReport expected = plain_check(model, 0, 0, {0});
                const UvReport got = check_material_uvs(model, 0, 0, {0});
                ASSERT_EQ(got, expected) << "style " << static_cast<int>(style) << " count " << count
                                         << " round " << round << ": " << got.issueCount << " vs "
                                         << expected.issueCount << " issues";
            }
        }
    }
}

}  // namespace
}  // namespace veko
