#pragma once
// The in-memory JSON value of an object or material entry (import summary).

#include "model/model.hpp"
#include "support/json_value.hpp"

namespace veko {

// {"id": the number, "name": the text}.
json::Value serialize_named_value(const Named& named);

}  // namespace veko
