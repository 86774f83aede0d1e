/*
 * Object member lookup by a string_view key, without building a string, through Object's
 * transparent comparator.
 */
#include "support/json_value.hpp"

namespace veko::json {

const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const auto& object = as_object();
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

}  // namespace veko::json
