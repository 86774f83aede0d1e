#pragma once
// Mounted file systems with their free space, and canonical paths.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace veko::platform {

struct Disk {
    std::string mountPoint;   // absolute path as the kernel lists it
    uint64_t availableBytes;  // free blocks × fragment size (quotas and root reserve not considered)
    friend bool operator==(const Disk&, const Disk&) = default;
};

// The mount points of a /proc/self/mountinfo text in listed order (octal escapes such as \040 decoded).
std::vector<std::string> parse_mount_points(std::string_view mountinfo);

// Every mount point of this process with its free bytes (statvfs); a mount point that cannot be queried is
// left out. Listed in /proc/self/mountinfo order, so a later entry mounted over an earlier one comes last.
std::vector<Disk> list_disks();

// The absolute path with every symbolic link, "." and ".." resolved (the path must exist).
Result<std::string> canonical_path(const std::string& path);

}  // namespace veko::platform
