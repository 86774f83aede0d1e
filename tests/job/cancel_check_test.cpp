#include <gtest/gtest.h>

#include <string>

#include "helpers/run_worker.hpp"
#include "job/cancel_check.hpp"

namespace veko::testing {
namespace {

TEST(CancelCheck, OnlyAReadableNameCancels) {
    TempDir dir;
    write_file(dir.file("cancel"), "");
    struct Case {
        std::string path;
        bool cancelled;
    };
    const Case cases[] = {
        {dir.file("cancel"), true},
        {dir.path(), true},  // any readable metadata, a folder's too
        {dir.file("missing"), false},
        {"", false},
        // A name with a NUL byte names no file: its readable prefix must not count.
        {dir.file("cancel") + std::string("\0.stop", 6), false},
    };
    for (const Case& c : cases) EXPECT_EQ(cancel_requested(c.path), c.cancelled) << c.path;
}

TEST(CancelCheck, FileTestAsksAfreshEachTime) {
    TempDir dir;
    const CancelTest cancelled = cancel_file_test(dir.file("cancel"));
    EXPECT_FALSE(cancelled());
    write_file(dir.file("cancel"), "");
    EXPECT_TRUE(cancelled());
}

}  // namespace
}  // namespace veko::testing
