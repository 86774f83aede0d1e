#pragma once
// Capacity planning for a list read from an input of known size. The list grows as usual over its first
// elements; then it is sized once from the bytes those elements took, so that it is allocated close to its
// final length. Left to doubling, a long list would hold its old and new storage at once near the end:
// up to three times the final list.

#include <cstddef>
#include <cstdint>

namespace veko {

class ListCapacityPlan {
public:
    // Elements read before the list is sized.
    static constexpr size_t kSample = 16384;

    // `input_size`: bytes of the whole input, 0 when unknown (then the list grows as it likes).
    // `list_start`: input offset where the list's elements begin.
    ListCapacityPlan(uint64_t input_size, uint64_t list_start) : input_size_(input_size), list_start_(list_start) {}

    // Whether to ask `capacity_for` before appending element number `count`.
    bool due(size_t count, size_t capacity) const {
        return input_size_ != 0 && (count == kSample || (planned_ && count == capacity));
    }

    // The capacity to reserve now, given that `count` elements took the input up to `offset`.
    size_t capacity_for(size_t count, uint64_t offset);

private:
    uint64_t input_size_;
    uint64_t list_start_;
    bool planned_ = false;
};

}  // namespace veko
