#pragma once
// The worker's line protocol on standard output: result, error, progress and heartbeat events.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/json_value.hpp"

namespace veko {

// Where event lines go: each call receives one whole line ending in a line feed. The process's standard
// output in production (a write failure there is an internal failure, exit 101); tests pass their own.
using LineWriter = std::function<void(std::string_view line)>;
const LineWriter& stdout_writer();

// The text of one event line, line feed included.
std::string event_line(const json::Value& event);

// Prints {"data":payload,"jobId":job_id,"type":"progress"}.
void print_event(const std::string& job_id, json::Value payload, const LineWriter& out = stdout_writer());

// The ProgressData payload of a bake progress event.
json::Value progress_data(std::string phase, std::string_view stage, std::string_view map, uint64_t material,
                          uint64_t material_index, uint64_t material_total, uint64_t map_index,
                          uint64_t map_total, double fraction, std::optional<uint64_t> block_size);

// Builds ProgressData and prints it through print_event.
void emit_progress(const std::string& job_id, std::string phase, std::string_view stage, std::string_view map,
                   uint64_t material, uint64_t material_index, uint64_t material_total, uint64_t map_index,
                   uint64_t map_total, double fraction, std::optional<uint64_t> block_size,
                   const LineWriter& out = stdout_writer());

// Prints {"data":payload,"jobId":job_id,"type":"result"}; the caller then returns with exit code 0.
void print_result_event(const std::string& job_id, json::Value payload, const LineWriter& out = stdout_writer());

// The error line {"error":message,"jobId":job_id,"type":"error"}, line feed included.
std::string error_event_line(const std::string& job_id, std::string_view message);

// Prints the error line as the last line, then ends the process with exit code 1 (platform::end_with_stdout_line:
// no other thread prints after it, and one that tries to end the process meanwhile waits).
[[noreturn]] void print_error_event(const std::string& job_id, std::string_view message);

}  // namespace veko
