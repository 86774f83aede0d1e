#pragma once
// An owning file descriptor: closed when the owner goes away, on every path.

#include <string>

#include "support/result.hpp"

namespace veko {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    bool is_open() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Gives up ownership without closing.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close();

private:
    int fd_ = -1;
};

// Opens `path` with open(2) `flags`, retrying interruptions. Failure: the system's text ("{message} (os error
// {n})"), that of EINVAL for a path holding a NUL byte (it would name only the part before it).
Result<FileDescriptor> open_file(const std::string& path, int flags);

// Opens a file for reading; failure: as open_file.
Result<FileDescriptor> open_for_reading(const std::string& path);

}  // namespace veko
