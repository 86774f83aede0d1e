/*
 * Tests the shared-UV warning's thresholds and wording, which depend on the selected maps, and
 * position_extent's floor for flat or NaN bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bake/material_bake.hpp"

namespace veko {
namespace {

TEST(MaterialBake, SharedUvWarningNeedsAThousandPixelsAndFivePercent) {
    const std::string tail = "% 的 UV 像素被多个面共用；原生 UV 保持不变，AO/厚度/位置等数据图在这些区域只能表示其中一个面。";
    Options o;
    o.ao = o.curvature = o.thickness = o.worldNormal = true;
    // Arguments are shared then covered pixels: 999 shared is under the thousand minimum, and 1024
    // of 20481 is just under 5 %, while 1024 of 20480 is exactly 5 %.
    EXPECT_EQ(shared_uv_warning("L", o, 999, 999), std::nullopt);
    EXPECT_EQ(shared_uv_warning("L", o, 1024, 20481), std::nullopt);
    EXPECT_EQ(shared_uv_warning("L", o, 1024, 20480),
              "L：5" + tail + "请使用 UV 唯一映射蒙版，或直接使用附带的可靠区域AO/曲率/厚度图");
    Options geometric;
    geometric.worldNormal = geometric.position = true;
    // 3000 of 3001 is 99.97 %, written as 99, so the percentage is truncated.
    EXPECT_EQ(shared_uv_warning("材质 0 · A", geometric, 3000, 3001),
              "材质 0 · A：99" + tail + "请使用附带的 UV 唯一映射蒙版限制几何图的作用范围");
    Options thickness_only;
    thickness_only.thickness = true;
    EXPECT_EQ(shared_uv_warning("L", thickness_only, 2048, 4096),
              "L：50" + tail + "请使用 UV 唯一映射蒙版，或直接使用附带的可靠区域厚度图");
}

TEST(MaterialBake, PositionExtentNeverCollapsesToZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Bounds flat{{0.0f, 2.0f, nan}, {4.0f, 2.0f, 1.0f}};
    // The y axis has zero width and z a NaN minimum; both get the floor 1e-12, while x keeps its
    // width 4.
    const Vec3 extent = position_extent(flat);
    EXPECT_EQ(extent[0], 4.0f);
    EXPECT_EQ(extent[1], 1e-12f);
    EXPECT_EQ(extent[2], 1e-12f);
    EXPECT_EQ(position_extent(Bounds{})[0], 1e-12f);  // an empty model's inverted bounds
}

}  // namespace
}  // namespace veko
