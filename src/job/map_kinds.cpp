/*
 * Holds the table of map kinds and the lookups over it. Row order is baking order: map_file_kinds
 * reads it forward and final_map_kind backward. Each row's flag is a pointer to a bool member of
 * Options, so selected() reads the job's switch for any row without naming members.
 */
#include "job/map_kinds.hpp"

namespace veko {

// A row's jobKey and name can differ, e.g. jobKey "worldNormal" with file name "world_normal".
// Rows whose hasUnique is false carry an empty uniqueConvention.
const std::array<MapKind, 8> kMapKinds = {{
    {MapId::Uv, &Options::uv, "uv", "uv", 4, false, false, "diagnostic wireframe only", ""},
    {MapId::Id, &Options::id, "id", "id", 4, false, false, "RGBA material color; see material-colors.json", ""},
    {MapId::Normal, &Options::normal, "normal", "normal", 4, false, false, "OpenGL tangent space; +Y", ""},
    {MapId::WorldNormal, &Options::worldNormal, "worldNormal", "world_normal", 4, true, true,
     "RGB = world XYZ remapped from -1..1 to 0..1",
     "same RGB as world_normal on uniquely mapped source-UV pixels; shared pixels and background without a "
     "unique margin source use neutral RGB (0.5,0.5,1), alpha = 0; margin inherits validity from nearest "
     "covered source; consumers must honor alpha/uv_unique_mask"},
    {MapId::Position, &Options::position, "position", "position", 4, true, true,
     "RGB = model-bounds normalized world XYZ",
     "same RGB as position on uniquely mapped source-UV pixels; shared pixels and background without a unique "
     "margin source use neutral RGB (0.5,0.5,0.5), alpha = 0; margin inherits validity from nearest covered "
     "source; consumers must honor alpha/uv_unique_mask"},
    {MapId::Curvature, &Options::curvature, "curvature", "curvature", 4, true, true,
     "signed grayscale; 0.5 = flat, dark = concave, light = convex; optional side-specific strengths in "
     "bakeSettings; periodic UV edges; neighbors are limited to edge-connected triangles in the same object and "
     "material",
     "signed grayscale curvature limited to uniquely mapped UV pixels and edge-connected unique neighbors across "
     "periodic UV edges; shared covered pixels = neutral 0.5; margin inherits the nearest covered pixel"},
    {MapId::AmbientOcclusion, &Options::ao, "ao", "ao", 1, true, true,
     "grayscale; 1 = unoccluded; optional contrast and strength in bakeSettings preserve white",
     "linear grayscale AO limited to uniquely mapped UV pixels; shared covered pixels = 1 (unoccluded); margin "
     "inherits the nearest covered pixel"},
    {MapId::Thickness, &Options::thickness, "thickness", "thickness", 1, true, true,
     "grayscale normalized inward hit distance; optional contrast and strength in bakeSettings preserve zero",
     "linear grayscale thickness limited to uniquely mapped UV pixels; shared covered pixels = 0; margin "
     "inherits the nearest covered pixel"},
}};

// E.g. "ao" gives "ao_unique".
std::string unique_kind(std::string_view kind) { return std::string(kind) + "_unique"; }

// E.g. stem "chair" and kind "normal" give "chair_normal.png".
std::string map_file_name(std::string_view stem, std::string_view kind) {
    std::string name(stem);
    name += '_';
    name += kind;
    name += ".png";
    return name;
}

// Each kind is followed by its unique variant, and the mask comes last. With the five rows that
// have one, this gives 8 + 5 + 1 = 14 names.
std::vector<std::string> map_file_kinds() {
    std::vector<std::string> kinds;
    for (const MapKind& kind : kMapKinds) {
        kinds.emplace_back(kind.name);
        if (kind.hasUnique) kinds.push_back(unique_kind(kind.name));
    }
    kinds.emplace_back(kUniqueMaskKind);
    return kinds;
}

const MapKind* map_kind_for_job_key(std::string_view key) {
    for (const MapKind& kind : kMapKinds) {
        // Compares jobKey, not name, so "world_normal" finds no row.
        if (kind.jobKey == key) return &kind;
    }
    return nullptr;
}

// Reads the member the row's flag points to, e.g. &Options::ao.
bool selected(const Options& options, const MapKind& kind) { return options.*kind.flag; }

uint64_t count_selected_kinds(const Options& options) {
    uint64_t n = 0;
    for (const MapKind& kind : kMapKinds) n += selected(options, kind) ? 1 : 0;
    return n;
}

bool any_unique_kind(const Options& options) {
    for (const MapKind& kind : kMapKinds) {
        if (kind.hasUnique && selected(options, kind)) return true;
    }
    return false;
}

std::string_view final_map_kind(const Options& options) {
    // Scans backward, so the latest-baked selected kind wins: with normal and ao selected, the
    // result is "ao". With none selected, "uv" is returned even though uv was not selected.
    for (auto kind = kMapKinds.rbegin(); kind != kMapKinds.rend(); ++kind) {
        if (selected(options, *kind)) return kind->name;
    }
    return "uv";
}

}  // namespace veko
