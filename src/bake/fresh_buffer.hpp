#pragma once
// The large per-material buffers (one entry or more per pixel): reserved first and hinted for huge pages,
// then filled, so that filling tens or hundreds of megabytes takes few page faults.

#include <cstddef>
#include <vector>

#include "platform/huge_pages.hpp"

namespace veko {

template <class T, class Allocator>
void reserve_huge(std::vector<T, Allocator>& buffer, size_t count) {
    buffer.reserve(count);
    advise_huge_pages(buffer.data(), count * sizeof(T));
}

template <class T>
std::vector<T> filled_buffer(size_t count, const T& value) {
    std::vector<T> buffer;
    reserve_huge(buffer, count);
    buffer.assign(count, value);
    return buffer;
}

}  // namespace veko
