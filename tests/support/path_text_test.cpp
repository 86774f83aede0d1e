#include <gtest/gtest.h>

#include "support/path_text.hpp"

namespace veko {
namespace {

// Messages name paths in this form: a quote or backslash inside the path must not end or bend the quotes.
TEST(PathText, QuotedPathEscapesQuotesAndBackslashes) {
    struct Case {
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"/tmp/out", "\"/tmp/out\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\maps\\", "\"C:\\\\maps\\\\\""},
        {"模型/ü", "\"模型/ü\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_path(c.path), c.text) << c.path;
}

}  // namespace
}  // namespace veko
