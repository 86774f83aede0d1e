#pragma once
// In-memory JSON values of model types, as the import summary and the bake manifest show them.

#include <vector>

#include "model/model.hpp"
#include "support/json_value.hpp"

namespace veko {

// {"id": the number, "name": the text}.
json::Value serialize_named_value(const Named& named);

// One element per entry, in list order; an empty list gives an empty array.
json::Value named_list_to_json(const std::vector<Named>& list);

// [[min x, y, z], [max x, y, z]], each coordinate widened to 64 bits, a non-finite one null.
json::Value bounds_to_json(const Bounds& bounds);

}  // namespace veko
