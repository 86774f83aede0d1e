#pragma once
// The in-memory JSON value. Objects are ordered maps: their keys print in byte order, whatever order they
// were added in. Integer map keys are stored as their decimal text, so they sort as strings ("10" < "2").

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace veko::json {

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

class Value {
public:
    using Storage = std::variant<std::nullptr_t, bool, uint64_t, int64_t, double, std::string, Array, Object>;

    Value() : data_(nullptr) {}
    Value(std::nullptr_t) : data_(nullptr) {}
    Value(bool b) : data_(b) {}
    Value(uint64_t u) : data_(u) {}
    Value(unsigned u) : data_(uint64_t{u}) {}
    Value(unsigned long long u) : data_(static_cast<uint64_t>(u)) {}
    Value(int64_t i) : data_(i) {}
    Value(int i) : data_(int64_t{i}) {}
    Value(long long i) : data_(static_cast<int64_t>(i)) {}
    Value(double d) : data_(d) {}
    // A 32-bit float is widened to 64 bits: 0.1f prints as 0.10000000149011612.
    Value(float f) : data_(static_cast<double>(f)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }
    bool is_bool() const { return std::holds_alternative<bool>(data_); }
    bool is_u64() const { return std::holds_alternative<uint64_t>(data_); }
    bool is_i64() const { return std::holds_alternative<int64_t>(data_); }
    bool is_f64() const { return std::holds_alternative<double>(data_); }
    bool is_number() const { return is_u64() || is_i64() || is_f64(); }
    bool is_string() const { return std::holds_alternative<std::string>(data_); }
    bool is_array() const { return std::holds_alternative<Array>(data_); }
    bool is_object() const { return std::holds_alternative<Object>(data_); }

    bool as_bool() const { return std::get<bool>(data_); }
    uint64_t as_u64() const { return std::get<uint64_t>(data_); }
    int64_t as_i64() const { return std::get<int64_t>(data_); }
    double as_f64() const { return std::get<double>(data_); }
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    const Object& as_object() const { return std::get<Object>(data_); }
    Object& as_object() { return std::get<Object>(data_); }

    // Object member, or nullptr when this is not an object or has no such key.
    const Value* find(std::string_view key) const;

    const Storage& storage() const { return data_; }

    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage data_;
};

}  // namespace veko::json
