#include "model/list_capacity.hpp"

#include <algorithm>

namespace veko {

size_t ListCapacityPlan::capacity_for(size_t count, uint64_t offset) {
    planned_ = true;
    const size_t at_least = count + count / 8 + 16;  // when the input's size tells nothing useful
    if (count == 0 || offset <= list_start_ || offset > input_size_) return at_least;
    // The elements still to come, at the average size seen so far, with a margin for a denser rest.
    const double bytes_each = static_cast<double>(offset - list_start_) / static_cast<double>(count);
    const double to_come = static_cast<double>(input_size_ - offset) / bytes_each;
    const auto estimate = static_cast<size_t>(static_cast<double>(count) + to_come * 1.04) + 64;
    return std::max(estimate, at_least);
}

}  // namespace veko
