#pragma once
// File-name stems of a model's materials: every map file of material m is named "{stems[m]}_{kind}.png".

#include <string>
#include <string_view>
#include <vector>

#include "model/model.hpp"

namespace veko {

inline constexpr size_t kMaxStemBytes = 120;

// Copies a name character by character: control characters (U+0000–U+001F, U+007F–U+009F) and
// < > : / \ | ? * " become '_'; copying stops at the first character that would take the copy above
// 120 bytes.
std::string sanitize_file_name_chars(std::string_view name);

// The file-safe form of one material name: sanitize_file_name_chars, then spaces and full stops removed at
// both ends. May be empty.
std::string sanitize_file_stem(std::string_view name);

// Distinct stems from sanitised names: an empty one becomes "material_{i}", one shared with another
// material gets "_{i}", and "_{i}" is appended again while the candidate is taken.
std::vector<std::string> unique_material_names(const std::vector<std::string>& sanitized);

// One stem per position in the model's materials list; pairwise different by bytes.
std::vector<std::string> unique_file_stems(const std::vector<Named>& materials);

}  // namespace veko
