#pragma once
// Code points that show nothing by themselves, which messages write as \u{..}: controls, format characters,
// surrogates, private use, unassigned code points, line and paragraph separators, spaces other than U+0020,
// and combining marks that extend the character before them.

namespace veko::json {

bool is_hidden_code_point(char32_t c);

}  // namespace veko::json
