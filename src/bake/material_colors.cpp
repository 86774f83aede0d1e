/*
 * Gives each material index a fixed RGBA colour by a wrapping multiplicative hash, and lists
 * selected materials with names and colours as JSON rows.
 */
#include "bake/material_colors.hpp"

#include "support/debug_check.hpp"

namespace veko {

std::array<uint8_t, 4> material_color(uint64_t material) {
    // The +1 keeps material 0 away from black. Example: m = 0 gives h = 0x9E3779, so RGBA is (158,
    // 55, 121, 255).
    const uint32_t h = (static_cast<uint32_t>(material) + 1u) * 0x9E3779u;
    return {static_cast<uint8_t>(h >> 16 & 255u), static_cast<uint8_t>(h >> 8 & 255u), static_cast<uint8_t>(h & 255u),
            255};
}

json::Value material_color_rows(const std::vector<uint64_t>& selected, const std::vector<Named>& materials) {
    json::Array rows;
    rows.reserve(selected.size());
    for (const uint64_t m : selected) {
        // Checked only in debug builds.
        VEKO_DCHECK(m < materials.size());
        const auto color = material_color(m);
        json::Array rgba;
        for (const uint8_t c : color) rgba.emplace_back(uint64_t{c});
        json::Object row;
        row.emplace("material", m);
        row.emplace("name", materials[m].name);
        row.emplace("rgba", std::move(rgba));
        rows.emplace_back(std::move(row));
    }
    return json::Value(std::move(rows));
}

}  // namespace veko
