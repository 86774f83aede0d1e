#pragma once
// The structural check of a glTF document before anything is read from it.

#include "support/json_value.hpp"
#include "support/result.hpp"

namespace veko {

// Every reference and required field of the document: "invalid glTF:" with " {path}: {problem};" per fault.
Status validate_gltf(const json::Value& root);

}  // namespace veko
