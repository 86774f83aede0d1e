#pragma once
// The kinds of map a bake job can ask for, in one table that the options reader, the checks, the material
// bake, the manifest and the file names all read. Adding a map kind starts with a row here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/options.hpp"

namespace veko {

enum class MapId { Uv, Id, Normal, WorldNormal, Position, Curvature, AmbientOcclusion, Thickness };

struct MapKind {
    MapId id;
    bool Options::*flag;             // the job's switch for the kind
    std::string_view jobKey;         // the switch's key in the job file
    std::string_view name;           // the artifact kind and file suffix: "{stem}_{name}.png"
    uint32_t channels;               // samples per pixel
    bool followsBits;                // samples of `bits` bits (8 or 16); otherwise always 8 bits
    bool hasUnique;                  // also saved as "{name}_unique" over the uniquely mapped pixels
    std::string_view convention;     // the manifest's text for the kind
    std::string_view uniqueConvention;  // and for its unique variant (empty without one)
};

// In the order a material's maps are baked; the last selected one is the material's final map.
extern const std::array<MapKind, 8> kMapKinds;

// The uniqueness mask saved beside the unique variants.
inline constexpr std::string_view kUniqueMaskKind = "uv_unique_mask";

// The artifact kind of a map's unique variant: "{kind}_unique".
std::string unique_kind(std::string_view kind);

// The file name of a material's map: "{stem}_{kind}.png".
std::string map_file_name(std::string_view stem, std::string_view kind);

// Every kind a map file can carry: the table's kinds, their unique variants and the uniqueness mask.
std::vector<std::string> map_file_kinds();

// The row whose job-file key is `key`, or null.
const MapKind* map_kind_for_job_key(std::string_view key);

bool selected(const Options& options, const MapKind& kind);
// How many kinds the job selects.
uint64_t count_selected_kinds(const Options& options);
// Whether the job selects a kind with a unique variant (and so needs the uniqueness mask).
bool any_unique_kind(const Options& options);
// The last selected kind in baking order; "uv" when none is selected.
std::string_view final_map_kind(const Options& options);

}  // namespace veko
