#pragma once
// Where a bake job's progress events go: the command-line job id and the line writer.

#include <string>

#include "job/events.hpp"

namespace veko {

struct BakeSink {
    std::string jobId;
    LineWriter out = stdout_writer();
};

}  // namespace veko
