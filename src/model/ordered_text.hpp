#pragma once
// Output made in pieces side by side and written in order: the bytes are those of one pass through the pieces.

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>

namespace veko {

// Makes the text of pieces 0 … count − 1 with make(i) on all cores, a few pieces ahead of the writer, and
// hands each to write(text) in ascending order. Once write returns false no further piece is handed over
// (pieces already under way are dropped) and this returns false.
template <class Make, class Write>
bool write_pieces_in_order(size_t count, const Make& make, const Write& write) {
    size_t next = 0;
    std::atomic<bool> failed{false};
    const size_t in_flight = 2 * static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    tbb::parallel_pipeline(
        in_flight,
        tbb::make_filter<void, size_t>(tbb::filter_mode::serial_in_order,
                                       [&](tbb::flow_control& control) -> size_t {
                                           if (next == count || failed.load(std::memory_order_relaxed)) {
                                               control.stop();
                                               return 0;
                                           }
                                           return next++;
                                       }) &
            tbb::make_filter<size_t, std::string>(tbb::filter_mode::parallel,
                                                  [&](size_t piece) -> std::string { return make(piece); }) &
            tbb::make_filter<std::string, void>(tbb::filter_mode::serial_in_order, [&](const std::string& text) {
                if (failed.load(std::memory_order_relaxed)) return;
                if (!write(text)) failed = true;
            }));
    return !failed;
}

}  // namespace veko
