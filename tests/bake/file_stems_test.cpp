/*
 * Tests the naming helpers: unique_file_stems and sanitize_file_stem turn material names into
 * distinct, shortened file stems, material_color hashes a material number into RGBA,
 * material_color_rows lists a selection with those colours, and material_label builds a trimmed
 * display label.
 */
#include <gtest/gtest.h>

#include "bake/file_stems.hpp"
#include "bake/material_colors.hpp"
#include "bake/material_label.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

// Numbers the names by position, so each material's number equals its index.
std::vector<Named> named(const std::vector<std::string>& names) {
    std::vector<Named> out;
    for (size_t i = 0; i < names.size(); ++i) out.push_back(Named{i, names[i]});
    return out;
}

// Repeated names get their material number as suffix, so two "Wood" become Wood_0 and Wood_1; a
// name left empty after sanitizing becomes material_<number>; the later "Wood_1" then collides and
// becomes Wood_1_4. Names differing only in case stay apart.
TEST(FileStems, RepeatedAndEmptyNamesBecomeDistinctStems) {
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> stems;
    } cases[] = {
        {{"Wood", "Wood", "Metal", "", "Wood_1"}, {"Wood_0", "Wood_1", "Metal", "material_3", "Wood_1_4"}},
        {{"a/b", "a:b"}, {"a_b_0", "a_b_1"}},
        {{"...", " x.."}, {"material_0", "x"}},
        {{"wood", "Wood"}, {"wood", "Wood"}},
        // The candidate "x_1" is taken by material 0, so the suffix is appended again.
        {{"x_1", "x", "x"}, {"x_1", "x_1_1", "x_2"}},
        {{}, {}},
        // "a_world_normal.png" would be both the world normal of "a" and the normal of "a_world".
        {{"a", "a_world"}, {"a", "a_world_1"}},
        {{"a_world", "a"}, {"a_world", "a_1"}},
        {{"a_world", "b", "a_worlds"}, {"a_world", "b", "a_worlds"}},
    };
    for (const auto& c : cases) EXPECT_EQ(unique_file_stems(named(c.names)), c.stems);
}

// Path characters and control characters, DEL and U+0085 among them, become '_' while U+00A0
// stays; blanks and dots are trimmed only after replacement, so a leading tab remains as '_'.
TEST(FileStems, SanitizingReplacesForbiddenCharactersAndKeeps120Bytes) {
    std::string three_byte;
    // Each 木 takes three bytes, so 41 make 123 bytes and only the first 40, 120 bytes, fit.
    for (int i = 0; i < 41; ++i) three_byte += "木";
    const struct {
        std::string name;
        std::string stem;
    } cases[] = {
        {"a<b>c:d/e\\f|g?h*i\"j", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there\x7f", "tab_here_"},
        {"nb\u00A0sp\u0085", "nb\u00A0sp_"},
        {"  .lead and trail. .", "lead and trail"},
        {"\tx", "_x"},
        {std::string(130, 'a'), std::string(120, 'a')},
        {three_byte, three_byte.substr(0, 120)},
        // The copy stops at the first character that does not fit, even when later ones would.
        {std::string(119, 'a') + "木b", std::string(119, 'a')},
        // Leading blanks count toward the limit before they are trimmed.
        {std::string(10, ' ') + std::string(115, 'c'), std::string(110, 'c')},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_file_stem(c.name), c.stem) << c.name;
}

TEST(MaterialColors, ColourIsAWrappingHashOfTheMaterialNumber) {
    const struct {
        uint64_t material;
        std::array<uint8_t, 4> rgba;
    } cases[] = {
        {0, {158, 55, 121, 255}},
        {1, {60, 110, 242, 255}},
        {2, {218, 166, 107, 255}},
        {500, {162, 143, 205, 255}},
        {(uint64_t{1} << 32) + 1, {60, 110, 242, 255}},
    };
    // Material 2^32 + 1 is expected to share material 1's colour.
    for (const auto& c : cases) EXPECT_EQ(material_color(c.material), c.rgba) << c.material;
}

TEST(MaterialColors, RowsFollowTheSelectionWithNamesAsStored) {
    const auto materials = named({" Wood ", "Metal", "Glass"});
    // Rows follow the selection order, repeat duplicates and keep names as stored, spaces
    // included.
    EXPECT_EQ(json::to_compact(material_color_rows({2, 0, 2}, materials)),
              R"([{"material":2,"name":"Glass","rgba":[218,166,107,255]},)"
              R"({"material":0,"name":" Wood ","rgba":[158,55,121,255]},)"
              R"({"material":2,"name":"Glass","rgba":[218,166,107,255]}])");
}

TEST(MaterialLabel, NameIsTrimmedOfUnicodeWhiteSpace) {
    // U+3000, U+00A0 and U+2003 are trimmed as white space but U+200B is not; an all-blank name
    // leaves nothing after the separator.
    EXPECT_EQ(material_label(3, "Wood"), "材质 3 · Wood");
    EXPECT_EQ(material_label(12, " \t\u3000Wood Grain\u00A0\n"), "材质 12 · Wood Grain");
    EXPECT_EQ(material_label(0, " \u2003 "), "材质 0 · ");
    EXPECT_EQ(material_label(1, "\u200BZero width"), "材质 1 · \u200BZero width");
}

}  // namespace
}  // namespace veko
