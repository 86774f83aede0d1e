/*
 * Checks the number text for float64 and float32 values and for 64- and 128-bit integers. It also
 * checks that json::Value compact output sorts object keys by bytes at every level and escapes
 * strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/json_write.hpp"
#include "support/number_text.hpp"

namespace veko {
namespace {

TEST(JsonNumbers, Float64Forms) {
    struct Case {
        double value;
        const char* text;
    };
    // Float64 switches to the exponent form from 1e16 up and below 1e-5 (1e-5 stays fixed, 1e-6
    // does not). Whole numbers keep ".0", and NaN and both infinities become null. 0.1f widened to
    // double shows all 17 digits, since the shortest form is taken for the double.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {1.25e-7, "1.25e-7"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {0.132, "0.132"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(f64_json_text(c.value), c.text) << c.text;
}

TEST(JsonNumbers, Float32RecordForms) {
    struct Case {
        float value;
        const char* text;
    };
    // Float32 uses the shortest digits for a float, so 0.1f prints 0.1. The exponent form starts
    // at 1e13 (1e12 stays fixed) and below 1e-6 (0.000001 stays fixed, 1e-7 does not).
    const Case cases[] = {
        {1.0f, "1.0"},
        {0.1f, "0.1"},
        {0.000001f, "0.000001"},
        {1e-7f, "1e-7"},
        {1e13f, "1e+13"},
        {1e12f, "1000000000000.0"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {-0.0f, "-0.0"},
        {0.0f, "0.0"},
        {12.5f, "12.5"},
        {std::nanf(""), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(f32_json_text(c.value), c.text) << c.text;
}

TEST(JsonNumbers, Integers) {
    std::string out;
    append_u64(out, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(out, "18446744073709551615");
    out.clear();
    // The largest u64 times 10 plus 7 exceeds 64 bits, giving its 20 digits followed by 7.
    append_u128(out, static_cast<veko::uint128>(std::numeric_limits<uint64_t>::max()) * 10 + 7);
    EXPECT_EQ(out, "184467440737095516157");
    EXPECT_EQ(json::to_compact(json::Value(std::numeric_limits<uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(json::to_compact(json::Value(-42)), "-42");
}

// The insertion order differs from the output order. "Z" (0x5A) sorts before lowercase letters,
// "10" before "2", and "map" before "mapPosition" because it is a prefix.
TEST(JsonWriter, KeysPrintInByteOrderAtEveryLevel) {
    json::Object inner;
    inner.emplace("mapTotal", 1);
    inner.emplace("map", "x");
    inner.emplace("material", 2);
    inner.emplace("mapPosition", 3);
    json::Object keyed;  // integer keys as decimal text sort as strings
    keyed.emplace("2", 1);
    keyed.emplace("10", 0);
    json::Object outer;
    outer.emplace("type", "t");
    outer.emplace("data", std::move(inner));
    outer.emplace("Z", std::move(keyed));
    outer.emplace("list", json::Array{json::Value(nullptr), json::Value(true), json::Value(0.5f)});
    EXPECT_EQ(json::to_compact(json::Value(std::move(outer))),
              R"({"Z":{"10":0,"2":1},"data":{"map":"x","mapPosition":3,"mapTotal":1,"material":2},)"
              R"("list":[null,true,0.5],"type":"t"})");
}

TEST(JsonWriter, StringEscapes) {
    // The NUL byte is appended separately, because the const char* constructor would stop at it.
    std::string raw = "q\" b\\ \b\t\n\f\r";
    raw += '\0';
    raw += "\x01\x1f\x7f 中文 é";
    EXPECT_EQ(json::to_compact(json::Value(raw)),
              "\"q\\\" b\\\\ \\b\\t\\n\\f\\r\\u0000\\u0001\\u001f\x7f 中文 é\"");
}

}  // namespace
}  // namespace veko
