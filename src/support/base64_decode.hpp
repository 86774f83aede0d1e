#pragma once
// Standard base64 (RFC 4648 alphabet, optional "=" padding) decoded to bytes.

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veko {

// Failures: "Invalid byte {}, offset {}." (a byte outside the alphabet or misplaced padding),
// "Invalid last symbol {}, offset {}." (a final symbol with bits left over),
// "Encoded text cannot have a 6-bit remainder." (one symbol too many).
Result<std::string> decode_base64(std::string_view text);

}  // namespace veko
