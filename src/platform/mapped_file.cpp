/*
 * Maps a whole file read-only and private, and owns the mapping until destruction; a move leaves
 * the source empty. release_read_pages lets the system drop pages that lie wholly inside a range
 * already read.
 */
#include "platform/mapped_file.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace veko::platform {

std::optional<MappedFile> MappedFile::map_whole(int fd, size_t size) {
    // An empty file cannot be mapped, so it gives no mapping.
    if (size == 0) return std::nullopt;
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) return std::nullopt;
    return MappedFile(base, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
    if (base_ != nullptr) ::munmap(base_, size_);
}

void MappedFile::release_read_pages(size_t offset, size_t length) const {
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down to pages, keeping partial pages. Example: with
    // 4096-byte pages, offset 100 and length 10000 drop only bytes 4096 to 8191.
    const size_t first = (offset + page - 1) / page * page;
    const size_t last = (offset + length) / page * page;
    if (first < last) ::madvise(static_cast<char*>(base_) + first, last - first, MADV_DONTNEED);
}

}  // namespace veko::platform
