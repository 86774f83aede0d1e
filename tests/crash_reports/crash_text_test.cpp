/*
 * Checks FixedText, a text buffer of fixed capacity: hex output is lower case with a 0x prefix and
 * no zero padding, decimal output is signed down to the smallest long long, and text past the
 * capacity is cut and flagged through complete().
 */
#include "commands/crash_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace veko {
namespace {

TEST(FixedText, HexIsLowerCaseWithPrefixAndNoLeadingZeros) {
    const std::pair<std::uint32_t, std::string> cases[] = {
        {0, "0x0"}, {5, "0x5"}, {255, "0xff"}, {0xC0000005u, "0xc0000005"}, {0xFFFFFFFFu, "0xffffffff"}};
    for (const auto& [value, text] : cases) {
        FixedText<32> out;
        out.append_hex(value);
        EXPECT_EQ(out.view(), text);
    }
}

TEST(FixedText, DecimalIsSigned) {
    const std::pair<long long, std::string> cases[] = {{0, "0"},
                                                       {22, "22"},
                                                       {-6, "-6"},
                                                       {std::numeric_limits<long long>::min(), "-9223372036854775808"}};
    for (const auto& [value, text] : cases) {
        FixedText<32> out;
        out.append_decimal(value);
        EXPECT_EQ(out.view(), text);
    }
}

TEST(FixedText, TextThatDoesNotFitIsCutAndFlagged) {
    FixedText<8> out;
    out.append("abc");
    EXPECT_TRUE(out.complete());
    // With capacity 8 only seven characters are kept, so of "defghij" just "defg" fits after
    // "abc", and c_str() still ends right after them.
    out.append("defghij");
    EXPECT_FALSE(out.complete());
    EXPECT_EQ(out.view(), "abcdefg");
    EXPECT_EQ(std::string(out.c_str()), "abcdefg");
}

}  // namespace
}  // namespace veko
