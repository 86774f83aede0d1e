#pragma once
// The label that names a material in progress phases, warnings and failures.

#include <cstdint>
#include <string>
#include <string_view>

namespace veko {

// The text with Unicode White_Space removed at both ends.
std::string trim_white_space(std::string_view text);

// "材质 {m} · {name}", the name trimmed of white space.
std::string material_label(uint64_t material, std::string_view name);

}  // namespace veko
