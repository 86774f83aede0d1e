#pragma once
// A read-only view of a whole open file through the page cache: the bytes are there to read, in any order
// and from any thread, without a copy on the heap.

#include <cstddef>
#include <optional>
#include <string_view>

namespace veko::platform {

class MappedFile {
public:
    // The whole file behind `fd` (which stays the caller's), or nothing when it cannot be mapped (an empty
    // file, a pipe, no address space).
    static std::optional<MappedFile> map_whole(int fd, size_t size);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) = delete;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(base_), size_}; }
    // Lets go of the pages wholly inside [offset, offset + length) that have been read: the process stops
    // holding them (they stay in the page cache and come back if read again).
    void release_read_pages(size_t offset, size_t length) const;

private:
    MappedFile(void* base, size_t size) : base_(base), size_(size) {}

    void* base_ = nullptr;
    size_t size_ = 0;
};

}  // namespace veko::platform
