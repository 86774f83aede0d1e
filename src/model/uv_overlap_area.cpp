// Overlap area of two UV triangles: Sutherland–Hodgman clipping of one by the other, in 64-bit floats.
#include <array>
#include <cmath>

#include "model/uv_overlap_area.hpp"

namespace veko {
namespace {

struct Point {
    double u;
    double v;
};

// Each clip against a half-plane at most doubles the point count: 3, 6, 12, 24.
constexpr size_t kMaxPoints = 24;

struct Polygon {
    std::array<Point, kMaxPoints> points;
    size_t size = 0;
};

Point widen(const Vec2& p) { return {static_cast<double>(p[0]), static_cast<double>(p[1])}; }

// Keeps the part of `in` on the non-negative side of the edge a → b (scaled by the orientation sign s).
void clip_by_edge(const Polygon& in, Point a, Point b, double s, Polygon& out) {
    const double eu = b.u - a.u;
    const double ev = b.v - a.v;
    auto side = [&](const Point& p) { return s * (eu * (p.v - a.v) - ev * (p.u - a.u)); };
    out.size = 0;
    Point prev = in.points[in.size - 1];
    double dPrev = side(prev);
    for (size_t k = 0; k < in.size; ++k) {
        const Point cur = in.points[k];
        const double dCur = side(cur);
        const bool prevInside = dPrev >= 0.0;
        const bool curInside = dCur >= 0.0;
        if (prevInside != curInside) {
            const double t = dPrev / (dPrev - dCur);
            out.points[out.size++] = {prev.u + t * (cur.u - prev.u), prev.v + t * (cur.v - prev.v)};
        }
        if (curInside) out.points[out.size++] = cur;
        prev = cur;
        dPrev = dCur;
    }
}

double polygon_area(const Polygon& p) {
    const Point o = p.points[0];
    double sum = 0.0;
    for (size_t k = 0; k < p.size; ++k) {
        const Point& a = p.points[k];
        const Point& b = p.points[k + 1 == p.size ? 0 : k + 1];
        const double au = a.u - o.u, av = a.v - o.v;
        const double bu = b.u - o.u, bv = b.v - o.v;
        sum += au * bv - av * bu;
    }
    return 0.5 * std::fabs(sum);
}

}  // namespace

double uv_overlap_area(const UvTriple& a, const UvTriple& b) {
    const std::array<Point, 3> B{widen(b[0]), widen(b[1]), widen(b[2])};
    const double crossB = (B[1].u - B[0].u) * (B[2].v - B[0].v) - (B[1].v - B[0].v) * (B[2].u - B[0].u);
    const double s = crossB >= 0.0 ? 1.0 : -1.0;

    Polygon polygons[2];
    polygons[0].points[0] = widen(a[0]);
    polygons[0].points[1] = widen(a[1]);
    polygons[0].points[2] = widen(a[2]);
    polygons[0].size = 3;
    size_t current = 0;
    for (size_t edge = 0; edge < 3; ++edge) {
        clip_by_edge(polygons[current], B[edge], B[edge == 2 ? 0 : edge + 1], s, polygons[1 - current]);
        current = 1 - current;
        if (polygons[current].size == 0) return 0.0;
    }
    return polygon_area(polygons[current]);
}

}  // namespace veko
