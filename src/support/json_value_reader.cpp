/*
 * Builds an in-memory Value by recursion, choosing its kind from the first non-blank byte and
 * leaving syntax checks and messages to the Reader. Arrays and objects call read_value again for
 * each element or member. Every failure is returned as soon as it appears, so the first error ends
 * the whole read. read_document reads one value and then asks the reader to confirm nothing but
 * blanks follows.
 */
#include "support/json_value_reader.hpp"

#include <string>
#include <utility>

namespace veko::json {

Result<Value> read_value(Reader& reader) {
    // -1 stands for the end of input, handled in its own case below.
    const int c = reader.peek_after_blanks();
    switch (c) {
        case 'n': {
            Result<bool> null = reader.read_null();
            if (!null) return null.failure();
            return Value();
        }
        case 't':
        case 'f': {
            bool b = false;
            if (Status s = reader.read_bool(b); !s) return s.failure();
            return Value(b);
        }
        case '"': {
            std::string text;
            if (Status s = reader.read_string(text); !s) return s.failure();
            return Value(std::move(text));
        }
        case '[': {
            Array items;
            Status s = reader.read_sequence([&](Reader& r) -> Status {
                Result<Value> item = read_value(r);
                if (!item) return item.failure();
                items.push_back(std::move(*item));
                return {};
            });
            if (!s) return s.failure();
            return Value(std::move(items));
        }
        case '{': {
            Object members;
            if (Status s = reader.begin_map("a map"); !s) return s.failure();
            for (;;) {
                Result<std::optional<std::string_view>> key = reader.next_key();
                if (!key) return key.failure();
                // An empty optional means the closing brace came instead of a key.
                if (!*key) break;
                // The key is copied into an owned string before the reader moves on to the colon
                // and value.
                std::string name(**key);
                if (Status s = reader.read_colon(); !s) return s.failure();
                Result<Value> member = read_value(reader);
                if (!member) return member.failure();
                // insert_or_assign keeps the last of repeated keys: {"a":1,"a":2} gives a = 2.
                members.insert_or_assign(std::move(name), std::move(*member));
            }
            if (Status s = reader.end_map(); !s) return s.failure();
            return Value(std::move(members));
        }
        case -1: return reader.error_at_next_byte("EOF while parsing a value");
        default: break;
    }
    // Only '-' or a digit can start a number, so '+', '.' and other bytes fail here with "expected
    // value".
    if (c != '-' && (c < '0' || c > '9')) return reader.error_at_next_byte("expected value");
    Result<Number> n = reader.read_number("any value");
    if (!n) return n.failure();
    // Integers keep their exact kind, non-negative as uint64_t and negative as int64_t; only
    // floating numbers fall through to double.
    switch (n->kind) {
        case Number::Kind::unsigned_integer: return Value(n->u);
        case Number::Kind::negative_integer: return Value(n->i);
        case Number::Kind::floating: break;
    }
    return Value(n->f);
}

Result<Value> read_document(ByteSource source) {
    Reader reader(std::move(source));
    Result<Value> value = read_value(reader);
    if (!value) return value;
    // A value followed by more than blanks fails here even though it parsed.
    if (Status s = reader.finish(); !s) return s.failure();
    return value;
}

}  // namespace veko::json
