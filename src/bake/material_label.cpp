#include "bake/material_label.hpp"

#include "support/utf8.hpp"

namespace veko {
namespace {

// The UTF-8 encodings of the White_Space characters outside ASCII.
constexpr std::string_view kWideWhiteSpace[] = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// Length of the white-space character at the start (from_end false) or end of `text`, or 0.
size_t white_space_at(std::string_view text, bool from_end) {
    if (text.empty()) return 0;
    const char edge = from_end ? text.back() : text.front();
    if (edge == ' ' || (edge >= '\t' && edge <= '\r')) return 1;
    for (const std::string_view ws : kWideWhiteSpace) {
        if (from_end ? text.ends_with(ws) : text.starts_with(ws)) return ws.size();
    }
    return 0;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    while (const size_t n = white_space_at(text, false)) text.remove_prefix(n);
    while (const size_t n = white_space_at(text, true)) text.remove_suffix(n);
    return std::string(text);
}

std::string material_label(uint64_t material, std::string_view name) {
    return "材质 " + std::to_string(material) + " · " + trim_white_space(utf8_lossy(name));
}

}  // namespace veko
