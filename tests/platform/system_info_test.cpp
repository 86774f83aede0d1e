/*
 * Tests the system-information helpers. The meminfo and mountinfo parsers are fed fixed text, and
 * canonical_path and create_directories run against real paths. Each live query is then run once
 * on the test machine and only checked for a plausible answer.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "helpers/run_worker.hpp"
#include "platform/directories.hpp"
#include "platform/disks.hpp"
#include "platform/memory.hpp"

namespace veko::platform {
namespace {

TEST(SystemInfo, MemAvailableIsReadInBytes) {
    // 3145728 kB times 1024 is 3221225472 bytes, which is 3 << 30.
    EXPECT_EQ(parse_mem_available("MemTotal:       16000 kB\nMemFree:  1 kB\nMemAvailable:    3145728 kB\n"),
              uint64_t{3} << 30);
    // A missing MemAvailable line and a value that is not a number both give nullopt.
    EXPECT_EQ(parse_mem_available("MemTotal: 1 kB\n"), std::nullopt);
    EXPECT_EQ(parse_mem_available("MemAvailable: lots\n"), std::nullopt);
    const auto real = available_physical_memory();
    ASSERT_TRUE(real.ok()) << real.error();
    EXPECT_GT(*real, 0u);
}

TEST(SystemInfo, MountPointsComeFromTheFifthFieldWithEscapesDecoded) {
    const char* mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:2 / /data rw - ext4 /dev/sdb1 rw\n"
        "41 22 8:3 /sub /mnt/my\\040disk\\134x rw - ext4 /dev/sdc1 rw\n"
        "short line\n";
    // The fifth field is the mount point. The test expects the octal escapes to become a space and
    // a backslash, and the line with too few fields to be skipped.
    EXPECT_EQ(parse_mount_points(mountinfo), (std::vector<std::string>{"/", "/data", "/mnt/my disk\\x"}));
    const auto disks = list_disks();
    ASSERT_FALSE(disks.empty());
    EXPECT_EQ(disks.front().mountPoint.front(), '/');
}

TEST(SystemInfo, CanonicalPathResolvesDotsAndFailsForMissingPaths) {
    EXPECT_EQ(*canonical_path("/tmp/../tmp/."), std::string("/tmp"));
    const auto missing = canonical_path("/no/such/folder/here");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(SystemInfo, FoldersAreCreatedWithTheirParents) {
    testing::TempDir dir;
    testing::write_file(dir.file("file"), "x");
    EXPECT_TRUE(create_directories(dir.file("a/b//c/")).ok());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a/b/c")));
    EXPECT_TRUE(create_directories(dir.file("a/b")).ok());
    const struct {
        std::string path;
        std::string error;
    } refused[] = {
        {dir.file("file"), "File exists (os error 17)"},
        {dir.file("file/sub"), "Not a directory (os error 20)"},
        // The system would see only the part before the NUL byte.
        {dir.file("n") + std::string(1, '\0') + "x", "Invalid argument (os error 22)"},
    };
    for (const auto& c : refused) EXPECT_EQ(create_directories(c.path).error(), c.error) << c.path;
    // The NUL case is refused before anything is made, so no folder named "n" appears.
    EXPECT_FALSE(std::filesystem::exists(dir.file("n")));
    EXPECT_FALSE(canonical_path(dir.path() + std::string(1, '\0')).ok());
}

}  // namespace
}  // namespace veko::platform
