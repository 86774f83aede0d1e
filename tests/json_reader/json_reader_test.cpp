/*
 * Tests the JSON reader at two levels. read_document and read_value build whole Value trees. The
 * streaming Reader offers typed calls such as read_f32, read_f32_array, read_sequence, read_record
 * and read_integer_key_map, which record readers use directly. reading_message runs a callback
 * over a text and returns the error message, or an empty string when reading succeeds. Every
 * message ends with "at line L column C", counted in bytes. found_value and found_string produce
 * the descriptions quoted in "invalid type" and "invalid value" messages.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "json_reader/reader_harness.hpp"
#include "support/json_found.hpp"
#include "support/json_value_reader.hpp"

namespace veko::json {
namespace {

using veko::testing::reading_message;

Result<Value> document(std::string_view text) { return read_document(ByteSource::from_memory(text)); }

std::string document_message(std::string_view text) {
    // read_value is followed by reader.finish(), which rejects anything but blanks after the
    // value. That is why "[1]\n\n  x" fails on its third line.
    return reading_message(text, [](Reader& reader) -> Status {
        Result<Value> v = read_value(reader);
        if (!v) return v.failure();
        return reader.finish();
    });
}

TEST(JsonValueReader, ReadsEveryKind) {
    // Number kinds: non-negative integers that fit become u64, negative ones that fit become i64,
    // and anything else becomes f64. 18446744073709551616 (2^64) is one past the u64 range, so it
    // turns into a double. -0 is a double that keeps its sign bit.
    Result<Value> v = document(
        R"( {"b":[true,false,null],"n":[0,-7,1.5,1e3,-0,18446744073709551615,18446744073709551616,)"
        R"(-9223372036854775808,-9223372036854775809],"s":"x\u00e9","o":{},"a":[],"k":1,"k":2} )");
    ASSERT_TRUE(v.ok()) << v.error();
    Object expected;
    expected["b"] = Array{true, false, nullptr};
    expected["n"] = Array{uint64_t{0},
                          int64_t{-7},
                          1.5,
                          1000.0,
                          -0.0,
                          std::numeric_limits<uint64_t>::max(),
                          18446744073709551616.0,
                          std::numeric_limits<int64_t>::min(),
                          -9223372036854775809.0};
    expected["s"] = "x\u00e9";
    expected["o"] = Object{};
    expected["a"] = Array{};
    expected["k"] = uint64_t{2};  // a key written twice keeps its last value
    EXPECT_EQ(*v, Value(expected));
    EXPECT_TRUE(std::signbit(v->as_object().at("n").as_array()[4].as_f64()));
}

TEST(JsonValueReader, NestingLimit) {
    // 128 nested arrays are accepted. The 129th opening bracket fails at column 129, the column of
    // that bracket.
    const std::string ok = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(document_message(ok), "");
    const std::string too_deep = std::string(129, '[') + std::string(129, ']');
    EXPECT_EQ(document_message(too_deep), "recursion limit exceeded at line 1 column 129");
    std::string objects;
    // Each "{\"k\":" is 5 bytes, so the 129th brace sits at column 128 × 5 + 1 = 641. There the
    // object depth limit fires before the missing input is noticed.
    for (int i = 0; i < 129; ++i) objects += "{\"k\":";
    EXPECT_EQ(document_message(objects), "recursion limit exceeded at line 1 column 641");
}

TEST(JsonValueReader, Messages) {
    // A column is the byte just read; column 0 means nothing has been read on that line yet.
    // Overflow such as 1e400 is an error, while underflow such as 1e-400 silently reads as zero. A
    // valid surrogate pair escape is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1]\n\n  x", "trailing characters at line 3 column 3"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400 ", "number out of range at line 1 column 7"},
        {"[1e-400, 0e99999999999, 1e-99999999999]", ""},
        {"\"\\uD834\\uDD1E\"", ""},
        {"[01]", "invalid number at line 1 column 3"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"\"a\n\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"1\n", ""},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(document_message(text), message) << text;
}

TEST(JsonReader, FloatsAreNearest) {
    // Each text must give the same double as strtod. Integers that fit u64, such as
    // 9007199254740993, come back as u64 and are then converted, so the comparison is always made
    // in double.
    const char* texts[] = {"0.1", "2.2250738585072014e-308", "1.7976931348623157e308", "4.9e-324", "2.5e-324",
                           "123456789012345678901234567890", "0.30000000000000004", "9007199254740993",
                           "1.00000000000000011102230246251565404236316680908203125", "7.038531e-26",
                           "3.4028235677973366e38", "1e22", "1e23", "-1.5e-5", "123.456e-2",
                           "0.000000000000000000000000000000000000000000001e45"};
    for (const char* text : texts) {
        Result<Value> v = document(text);
        ASSERT_TRUE(v.ok()) << text << ": " << v.error();
        const double expected = std::strtod(text, nullptr);
        const double got = v->is_f64() ? v->as_f64() : static_cast<double>(v->as_u64());
        EXPECT_EQ(got, expected) << text;
    }
}

TEST(JsonReader, Float32Values) {
    // read_f32 rounds to the nearest float and never fails on magnitude. 16777217 becomes
    // 16777216, values past the float maximum become ±infinity, and 1e-50 becomes 0.
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"0.1", 0.1f},
        {"16777217", 16777216.0f},
        {"-16777217", -16777216.0f},
        {"18446744073709551615", 18446744073709551616.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"1e39", std::numeric_limits<float>::infinity()},
        {"-1e39", -std::numeric_limits<float>::infinity()},
        {"1e-50", 0.0f},
    };
    for (const Case& c : cases) {
        Reader reader(ByteSource::from_memory(c.text));
        float f = 0;
        ASSERT_TRUE(reader.read_f32(f).ok()) << c.text;
        EXPECT_EQ(f, c.value) << c.text;
    }
}

TEST(JsonReader, FixedArrays) {
    // read_f32_array needs exactly three elements. A short array reports "invalid length n" at its
    // closing bracket. A fourth element is reported as trailing characters at that element's
    // column (column 11 in "[1,2.5,-3,4]").
    auto point_message = [](std::string_view text) {
        return reading_message(text, [](Reader& reader) -> Status {
            std::array<float, 3> p{};
            if (Status s = reader.read_f32_array(p, "an array of length 3"); !s) return s;
            EXPECT_EQ(p, (std::array<float, 3>{1, 2.5f, -3}));
            return reader.finish();
        });
    };
    EXPECT_EQ(point_message("[1, 2.5,-3]"), "");
    EXPECT_EQ(point_message("[1,2.5]"), "invalid length 2, expected an array of length 3 at line 1 column 7");
    EXPECT_EQ(point_message("[]"), "invalid length 0, expected an array of length 3 at line 1 column 2");
    EXPECT_EQ(point_message("[1,2.5,-3,4]"), "trailing characters at line 1 column 11");
    EXPECT_EQ(point_message("[1,2.5,-3,]"), "trailing comma at line 1 column 11");
    EXPECT_EQ(point_message("[1,2.5,-3"), "EOF while parsing a list at line 1 column 9");
    EXPECT_EQ(point_message("[1,null,3]"), "invalid type: null, expected f32 at line 1 column 7");
    EXPECT_EQ(point_message("{}"), "invalid type: map, expected an array of length 3 at line 1 column 1");
    EXPECT_EQ(point_message("[1,2.5,-3]]"), "trailing characters at line 1 column 11");
}

// A record with an optional last field, as record readers build them.
constexpr std::string_view kPairKeys[] = {"id", "name", "note"};
// The order of kPairKeys sets the field numbers 0, 1 and 2 that the callback receives.
// required_fields({0, 1}) makes id and name mandatory, so note may be absent and keep its default
// "none".
constexpr RecordShape kPairShape{"struct Pair", "struct Pair with 3 elements", kPairKeys, required_fields({0, 1})};

struct Pair {
    uint64_t id = 0;
    std::string name;
    std::string note = "none";
};

std::string pair_message(std::string_view text, Pair* out = nullptr) {
    return reading_message(text, [&](Reader& reader) -> Status {
        Pair pair;
        Status s = reader.read_sequence([&](Reader& r) {
            // The callback gets a field number for each key present in object form, or for each
            // position in array form. It must read exactly one value.
            return r.read_record(kPairShape, [&](size_t field) -> Status {
                switch (field) {
                    case 0: return r.read_usize(pair.id);
                    case 1: return r.read_string(pair.name);
                    default: return r.read_string(pair.note);
                }
            });
        });
        // finish runs only after a successful read. out is written only when everything succeeded.
        if (s) s = reader.finish();
        if (s && out != nullptr) *out = pair;
        return s;
    });
}

TEST(JsonReader, RecordsInsideContainers) {
    Pair pair;
    // In array form, "[7,\"a\"]" fills id and name. The optional third position is omitted, so
    // note stays "none".
    EXPECT_EQ(pair_message(R"([[7,"a"]])", &pair), "");
    EXPECT_EQ(pair.id, 7u);
    EXPECT_EQ(pair.name, "a");
    EXPECT_EQ(pair.note, "none");
    // In object form the keys may come in any order. The unknown key "x" is skipped together with
    // its nested value.
    EXPECT_EQ(pair_message(R"([{"note":"n","name":"b","x":[{}],"id":8}])", &pair), "");
    EXPECT_EQ(pair.note, "n");
    // One element is fewer than the two required fields, so the reader reports the actual length
    // against the shape's text.
    EXPECT_EQ(pair_message(R"([[7]])"), "invalid length 1, expected struct Pair with 3 elements at line 1 column 4");
    EXPECT_EQ(pair_message(R"([[7,"a","b","c"]])"), "trailing characters at line 1 column 13");
    EXPECT_EQ(pair_message(R"([{"id":1}])"), "missing field `name` at line 1 column 9");
    EXPECT_EQ(pair_message(R"([{"id":1,"id":2}])"), "duplicate field `id` at line 1 column 14");
    EXPECT_EQ(pair_message(R"([{"id":1,"name":"a"},5])"),
              "invalid type: integer `5`, expected struct Pair at line 1 column 23");
    EXPECT_EQ(pair_message(R"([{"id":1,"name":"a"} {}])"), "expected `,` or `]` at line 1 column 22");
    EXPECT_EQ(pair_message(R"({})"), "invalid type: map, expected a sequence at line 1 column 1");
}

TEST(JsonReader, IntegerKeyMaps) {
    // Each quoted key is parsed as an integer, checked against the given maximum, and passed to
    // the value callback in document order. entries records the pair even when reading the value
    // fails.
    auto map_message = [](std::string_view text, std::vector<std::pair<uint64_t, uint32_t>>* out = nullptr) {
        return reading_message(text, [&](Reader& reader) -> Status {
            std::vector<std::pair<uint64_t, uint32_t>> entries;
            Status s = reader.read_integer_key_map(std::numeric_limits<uint32_t>::max(), "u32", [&](uint64_t key) {
                uint32_t v = 0;
                Status r = reader.read_u32(v);
                entries.emplace_back(key, v);
                return r;
            });
            if (s) s = reader.finish();
            if (out != nullptr) *out = entries;
            return s;
        });
    };
    std::vector<std::pair<uint64_t, uint32_t>> entries;
    EXPECT_EQ(map_message(R"({"10":1, "2":3,"0":4294967295})", &entries), "");
    // Entries keep document order (10, 2, 0); they are not sorted.
    EXPECT_EQ(entries, (std::vector<std::pair<uint64_t, uint32_t>>{{10, 1}, {2, 3}, {0, 4294967295u}}));
    EXPECT_EQ(map_message(R"({"4294967296":1})"), "invalid value: integer `4294967296`, expected u32 at line 1 column 13");
    // The key "1e2" parses as the float 100.0 and fails as a type error. The empty key "" is not a
    // number at all.
    EXPECT_EQ(map_message(R"({"1e2":1})"), "invalid type: floating point `100.0`, expected u32 at line 1 column 6");
    EXPECT_EQ(map_message(R"({"":1})"), "invalid value: expected key to be a number in quotes at line 1 column 3");
    EXPECT_EQ(map_message(R"({"1)"), "expected `\"` at line 1 column 3");
}

TEST(JsonFound, RendersValues) {
    // Integral floats keep a ".0" (`2.0`), while 1e20 is written in exponent form. Arrays and
    // objects are described only as "sequence" and "map".
    EXPECT_EQ(found_value(Value()), "null");
    EXPECT_EQ(found_value(Value(true)), "boolean `true`");
    EXPECT_EQ(found_value(Value(uint64_t{5})), "integer `5`");
    EXPECT_EQ(found_value(Value(int64_t{-5})), "integer `-5`");
    EXPECT_EQ(found_value(Value(2.0)), "floating point `2.0`");
    EXPECT_EQ(found_value(Value(1e20)), "floating point `1e+20`");
    EXPECT_EQ(found_value(Value(Array{})), "sequence");
    EXPECT_EQ(found_value(Value(Object{})), "map");
    EXPECT_EQ(found_string("a\"b\\c\td\re\nf"), R"(string "a\"b\\c\td\re\nf")");
    EXPECT_EQ(found_string(std::string("\0\x1f\x7f", 3)), R"(string "\u{0}\u{1f}\u{7f}")");
    EXPECT_EQ(found_string("\u00e9\u4e2d\U0001F600'"), "string \"\u00e9\u4e2d\U0001F600'\"");
    // Invisible characters such as no-break space, zero-width space, a combining mark and BOM are
    // escaped too, even though they are valid text.
    EXPECT_EQ(found_string("\u00a0\u200b\u0301\ufeff"), R"(string "\u{a0}\u{200b}\u{301}\u{feff}")");
    // Unassigned, private use, separators and non-characters too; letters of every script stay.
    EXPECT_EQ(found_string("\u0378\ue000\u2028\U0010FFFF\u3000x\u0915\U0001F600"),
              "string \"\\u{378}\\u{e000}\\u{2028}\\u{10ffff}\\u{3000}x\u0915\U0001F600\"");
    EXPECT_EQ(invalid_type_text("null", "a sequence"), "invalid type: null, expected a sequence");
    EXPECT_EQ(invalid_value_text("integer `-1`", "usize"), "invalid value: integer `-1`, expected usize");
}

}  // namespace
}  // namespace veko::json
