/*
 * UvSets keeps its entries in ascending set order. `set` inserts at the lower bound, so the order
 * holds and no set number appears twice, while `find` relies on that order to stop early.
 */
#include "model/model.hpp"

#include <algorithm>

namespace veko {

const UvTriple* UvSets::find(uint32_t set) const {
    for (const auto& entry : entries_) {
        if (entry.first == set) return &entry.second;
        // Every later entry is larger still, so the key cannot appear further on.
        if (entry.first > set) break;
    }
    return nullptr;
}

void UvSets::set(uint32_t set, const UvTriple& corners) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), set,
                               [](const Entry& entry, uint32_t key) { return entry.first < key; });
    if (it != entries_.end() && it->first == set) {
        it->second = corners;
    } else {
        entries_.insert(it, Entry{set, corners});
    }
}

bool UvSets::erase(uint32_t set) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.first == set; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

}  // namespace veko
