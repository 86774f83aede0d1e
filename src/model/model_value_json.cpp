#include "model/model_value_json.hpp"

namespace veko {

json::Value serialize_named_value(const Named& named) {
    json::Object object;
    object.emplace("id", named.id);
    object.emplace("name", named.name);
    return json::Value(std::move(object));
}

}  // namespace veko
