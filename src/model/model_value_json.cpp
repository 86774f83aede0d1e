/*
 * Builds in-memory JSON values for Named records, lists of them and bounds. point_to_json passes
 * each coordinate through coordinate(), so a non-finite float becomes null and never reaches the
 * value tree as a number.
 */
#include "model/model_value_json.hpp"

#include <cmath>

namespace veko {
namespace {

json::Value coordinate(float value) {
    // NaN and infinities have no JSON number form, so they become null.
    if (!std::isfinite(value)) return json::Value(nullptr);
    return json::Value(value);
}

json::Value point_to_json(const Vec3& point) {
    json::Array array;
    array.reserve(3);
    for (float value : point) array.push_back(coordinate(value));
    return json::Value(std::move(array));
}

}  // namespace

json::Value serialize_named_value(const Named& named) {
    json::Object object;
    object.emplace("id", named.id);
    object.emplace("name", named.name);
    return json::Value(std::move(object));
}

json::Value named_list_to_json(const std::vector<Named>& list) {
    json::Array array;
    array.reserve(list.size());
    for (const auto& named : list) array.push_back(serialize_named_value(named));
    return json::Value(std::move(array));
}

json::Value bounds_to_json(const Bounds& bounds) {
    json::Array array;
    array.reserve(2);
    // The order is fixed: min always comes first and max second.
    array.push_back(point_to_json(bounds.min));
    array.push_back(point_to_json(bounds.max));
    return json::Value(std::move(array));
}

}  // namespace veko
