#pragma once
// Quality figures of one generated UV set, from plain data: the welded corner numbers, 3D corners and UVs of
// each triangle.
//
// - Charts: triangles joined across an edge whose two corners carry the same UVs on both sides, counted as
//   connected components (a seam gives the two sides different UVs, so it separates charts).
// - Atlas use: texels of a width × height grid whose centre lies in some triangle (edges included), over
//   width × height.
// - Distortion, per triangle, from the singular values s1 >= s2 of the linear map from the triangle's own
//   plane to UV space (the caller picks the UV units; the tool uses texels, so a non-square atlas does not
//   count as stretch):
//     angle distortion = s1 / s2 (1 for a map that keeps angles);
//     area distortion  = max(a, 1 / a) with a = (s1 s2) / (the chart's UV area / the chart's 3D area), so the
//                        chart's own overall scale does not count (1 when every triangle keeps its share).
//   A chart's figure is the mean of its triangles' figures weighted by 3D area; the set's mean weighs the
//   charts by 3D area and its worst is the largest chart figure. Triangles without UV area do not enter the
//   means (they are counted in uvDegenerate); a triangle whose UV winding is against the chart's majority
//   (by 3D area) is counted in flipped.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "model/model.hpp"

namespace veko::bench {

struct UnwrapFace {
    std::array<uint32_t, 3> vertices{};  // welded corner numbers: equal numbers are the same 3D point
    std::array<Vec3, 3> positions{};
    UvTriple uvs{};
};

struct DistortionFigures {
    double area3d = 0;  // 3D area of the triangles that entered the means
    double areaMean = 0, areaWorst = 0;
    double angleMean = 0, angleWorst = 0;
    uint64_t flipped = 0;
    uint64_t uvDegenerate = 0;
};

// A dense chart number (0, 1, ...) per face, numbered in order of the faces' first appearance.
inline std::vector<uint32_t> chart_numbers(const std::vector<UnwrapFace>& faces) {
    std::vector<uint32_t> parent(faces.size());
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](uint32_t f) {
        while (parent[f] != f) f = parent[f] = parent[parent[f]];
        return f;
    };
    struct Side { uint32_t face; Vec2 first; Vec2 second; };  // UVs at the edge's lower and higher vertex
    std::unordered_map<uint64_t, std::vector<Side>> edges;
    edges.reserve(faces.size() * 2);
    for (uint32_t f = 0; f < faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const int l = (k + 1) % 3;
            uint32_t a = faces[f].vertices[k], b = faces[f].vertices[l];
            Vec2 ua = faces[f].uvs[k], ub = faces[f].uvs[l];
            if (a == b) continue;
            if (a > b) { std::swap(a, b); std::swap(ua, ub); }
            std::vector<Side>& sides = edges[(uint64_t{a} << 32) | b];
            for (const Side& other : sides) {
                if (other.first == ua && other.second == ub) parent[root(other.face)] = root(f);
            }
            sides.push_back({f, ua, ub});
        }
    }
    std::vector<uint32_t> numbers(faces.size());
    std::unordered_map<uint32_t, uint32_t> dense;
    for (uint32_t f = 0; f < faces.size(); ++f) {
        numbers[f] = dense.emplace(root(f), static_cast<uint32_t>(dense.size())).first->second;
    }
    return numbers;
}

inline uint32_t chart_count(const std::vector<uint32_t>& numbers) {
    return numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end()) + 1;
}

// Texel centres of a width × height grid that lie inside at least one triangle.
inline uint64_t covered_texels(const std::vector<UnwrapFace>& faces, uint32_t width, uint32_t height) {
    std::vector<uint8_t> covered(size_t{width} * height, 0);
    for (const UnwrapFace& face : faces) {
        std::array<double, 3> x{}, y{};
        for (int k = 0; k < 3; ++k) {
            x[k] = static_cast<double>(face.uvs[k][0]) * width;
            y[k] = static_cast<double>(face.uvs[k][1]) * height;
        }
        const double twice_area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
        if (!(std::abs(twice_area) > 0)) continue;
        const double sign = twice_area > 0 ? 1.0 : -1.0;
        auto clamp_index = [](double v, uint32_t size) {
            return static_cast<int64_t>(std::clamp(v, 0.0, static_cast<double>(size - 1)));
        };
        const int64_t x0 = clamp_index(std::floor(*std::min_element(x.begin(), x.end()) - 0.5), width);
        const int64_t x1 = clamp_index(std::ceil(*std::max_element(x.begin(), x.end()) - 0.5), width);
        const int64_t y0 = clamp_index(std::floor(*std::min_element(y.begin(), y.end()) - 0.5), height);
        const int64_t y1 = clamp_index(std::ceil(*std::max_element(y.begin(), y.end()) - 0.5), height);
        for (int64_t ty = y0; ty <= y1; ++ty) {
            const double py = static_cast<double>(ty) + 0.5;
            for (int64_t tx = x0; tx <= x1; ++tx) {
                const double px = static_cast<double>(tx) + 0.5;
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k) {
                    const int l = (k + 1) % 3;
                    inside = sign * ((x[l] - x[k]) * (py - y[k]) - (y[l] - y[k]) * (px - x[k])) >= 0;
                }
                if (inside) covered[static_cast<size_t>(ty) * width + static_cast<size_t>(tx)] = 1;
            }
        }
    }
    return static_cast<uint64_t>(std::count(covered.begin(), covered.end(), uint8_t{1}));
}

// Corners whose u or v is not finite or lies outside [0, 1].
inline uint64_t corners_outside_unit_square(const std::vector<UnwrapFace>& faces) {
    uint64_t count = 0;
    for (const UnwrapFace& face : faces) {
        for (const Vec2& uv : face.uvs) {
            const bool inside = std::isfinite(uv[0]) && std::isfinite(uv[1]) && uv[0] >= 0 && uv[0] <= 1 &&
                                uv[1] >= 0 && uv[1] <= 1;
            count += inside ? 0 : 1;
        }
    }
    return count;
}

namespace detail {

struct FaceMap {
    double area3d = 0;  // 3D area
    double det = 0;     // signed UV area over 3D area (the map's determinant)
    double s1 = 0, s2 = 0;
};

// The map from the triangle's plane (first edge along x, winding counter-clockwise) to UV space.
inline FaceMap face_map(const UnwrapFace& face) {
    std::array<double, 3> e1{}, e2{};
    for (int k = 0; k < 3; ++k) {
        e1[k] = static_cast<double>(face.positions[1][k]) - face.positions[0][k];
        e2[k] = static_cast<double>(face.positions[2][k]) - face.positions[0][k];
    }
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    FaceMap map;
    if (!(l1 > 0)) return map;
    const double qx = (e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2]) / l1;
    const double e2sq = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
    const double qy = std::sqrt(std::max(0.0, e2sq - qx * qx));
    map.area3d = 0.5 * l1 * qy;
    if (!(qy > 0)) return map;
    const double du1 = static_cast<double>(face.uvs[1][0]) - face.uvs[0][0];
    const double dv1 = static_cast<double>(face.uvs[1][1]) - face.uvs[0][1];
    const double du2 = static_cast<double>(face.uvs[2][0]) - face.uvs[0][0];
    const double dv2 = static_cast<double>(face.uvs[2][1]) - face.uvs[0][1];
    // J (l1, 0) = (du1, dv1) and J (qx, qy) = (du2, dv2).
    const double a = du1 / l1, c = dv1 / l1;
    const double b = (du2 - a * qx) / qy, d = (dv2 - c * qx) / qy;
    map.det = a * d - b * c;
    const double half_norm = 0.5 * (a * a + b * b + c * c + d * d);
    map.s1 = std::sqrt(half_norm + std::sqrt(std::max(0.0, half_norm * half_norm - map.det * map.det)));
    map.s2 = map.s1 > 0 ? std::abs(map.det) / map.s1 : 0;
    return map;
}

}  // namespace detail

inline DistortionFigures distortion_figures(const std::vector<UnwrapFace>& faces, const std::vector<uint32_t>& charts) {
    const uint32_t count = chart_count(charts);
    std::vector<detail::FaceMap> maps(faces.size());
    std::vector<double> area3d(count, 0), area_uv(count, 0), winding(count, 0);
    for (size_t f = 0; f < faces.size(); ++f) {
        maps[f] = detail::face_map(faces[f]);
        area3d[charts[f]] += maps[f].area3d;
        area_uv[charts[f]] += std::abs(maps[f].det) * maps[f].area3d;
        winding[charts[f]] += maps[f].det > 0 ? maps[f].area3d : -maps[f].area3d;
    }
    DistortionFigures figures;
    std::vector<double> weight(count, 0), area_sum(count, 0), angle_sum(count, 0);
    for (size_t f = 0; f < faces.size(); ++f) {
        const detail::FaceMap& m = maps[f];
        const uint32_t c = charts[f];
        if (!(m.s2 > 0) || !(area3d[c] > 0) || !(area_uv[c] > 0)) {
            if (m.area3d > 0) ++figures.uvDegenerate;
            continue;
        }
        if ((m.det > 0) != (winding[c] > 0)) ++figures.flipped;
        const double share = std::abs(m.det) / (area_uv[c] / area3d[c]);
        weight[c] += m.area3d;
        area_sum[c] += m.area3d * std::max(share, 1.0 / share);
        angle_sum[c] += m.area3d * (m.s1 / m.s2);
    }
    double total = 0;
    for (uint32_t c = 0; c < count; ++c) {
        if (!(weight[c] > 0)) continue;
        const double area = area_sum[c] / weight[c], angle = angle_sum[c] / weight[c];
        total += weight[c];
        figures.areaMean += weight[c] * area;
        figures.angleMean += weight[c] * angle;
        figures.areaWorst = std::max(figures.areaWorst, area);
        figures.angleWorst = std::max(figures.angleWorst, angle);
    }
    figures.area3d = total;
    if (total > 0) {
        figures.areaMean /= total;
        figures.angleMean /= total;
    }
    return figures;
}

}  // namespace veko::bench
