/*
 * Builds the worker's JSON event lines and prints them. Progress and result events share the
 * {data, jobId, type} shape built by data_event_line, while error lines carry the message under
 * "error". Each line is serialised in compact form with a trailing line feed and passed whole to a
 * LineWriter. A failed write to standard output ends the process, and so does printing an error
 * event.
 */
#include "job/events.hpp"

#include <algorithm>

#include "job/internal_failure.hpp"
#include "platform/stdout_lines.hpp"
#include "support/json_write.hpp"

namespace veko {

const LineWriter& stdout_writer() {
    // Built once, on first use. A failed write to standard output cannot be recovered from, so it
    // becomes an internal failure with exit code 101.
    static const LineWriter writer = [](std::string_view line) {
        if (auto written = platform::write_stdout_line(line); !written) {
            internal_failure("standard output can no longer be written: " + written.error());
        }
    };
    return writer;
}

std::string event_line(const json::Value& event) {
    std::string line = json::to_compact(event);
    line += '\n';
    return line;
}

namespace {

// {"data":payload,"jobId":job_id,"type":type}
std::string data_event_line(const std::string& job_id, std::string_view type, json::Value payload) {
    json::Object event;
    event.emplace("data", std::move(payload));
    event.emplace("jobId", job_id);
    event.emplace("type", type);
    return event_line(json::Value(std::move(event)));
}

}  // namespace

void print_event(const std::string& job_id, json::Value payload, const LineWriter& out) {
    out(data_event_line(job_id, "progress", std::move(payload)));
}

json::Value progress_data(std::string phase, std::string_view stage, std::string_view map, uint64_t material,
                          uint64_t material_index, uint64_t material_total, uint64_t map_index,
                          uint64_t map_total, double fraction, std::optional<uint64_t> block_size) {
    // Progress counts whole maps done across all materials, and an empty job counts as one so
    // there is no division by zero. Example: material index 1 of 2 with 3 maps, map index 2 and
    // fraction 0.5 give done = 1 × 3 + 2 = 5, so progress = (5 + 0.5) / 6 × 0.96 = 0.88.
    uint64_t total = material_total * map_total;
    if (total == 0) total = 1;
    const auto done = static_cast<double>(material_index * map_total + map_index);
    // Clamped to [0, 1]; a NaN fraction stays NaN, so progress prints null.
    double f = fraction < 0.0 ? 0.0 : fraction;
    f = f > 1.0 ? 1.0 : f;
    // Because of the 0.96 factor, a position where done + f equals total reports 0.96.
    const double progress = (done + f) / static_cast<double>(total) * 0.96;

    json::Object data;
    data.emplace("phase", std::move(phase));
    data.emplace("stage", stage);
    data.emplace("map", map);
    data.emplace("material", material);
    // Positions are one-based. mapPosition is capped at map_total, so a map index equal to the
    // total still shows the last map.
    data.emplace("materialPosition", material_index + 1);
    data.emplace("materialTotal", material_total);
    data.emplace("mapPosition", std::min(map_total, map_index + 1));
    data.emplace("mapTotal", map_total);
    data.emplace("progress", progress);
    data.emplace("blockSize", block_size ? json::Value(*block_size) : json::Value(nullptr));
    return json::Value(std::move(data));
}

void emit_progress(const std::string& job_id, std::string phase, std::string_view stage, std::string_view map,
                   uint64_t material, uint64_t material_index, uint64_t material_total, uint64_t map_index,
                   uint64_t map_total, double fraction, std::optional<uint64_t> block_size,
                   const LineWriter& out) {
    print_event(job_id,
                progress_data(std::move(phase), stage, map, material, material_index, material_total, map_index,
                              map_total, fraction, block_size),
                out);
}

void print_result_event(const std::string& job_id, json::Value payload, const LineWriter& out) {
    out(data_event_line(job_id, "result", std::move(payload)));
}

std::string error_event_line(const std::string& job_id, std::string_view message) {
    json::Object event;
    event.emplace("error", message);
    event.emplace("jobId", job_id);
    event.emplace("type", "error");
    return event_line(json::Value(std::move(event)));
}

void print_error_event(const std::string& job_id, std::string_view message) {
    // If end_with_stdout_line returns, the error line could not be written. The process then ends
    // as an internal failure instead, so this function never returns.
    const Failure failed = platform::end_with_stdout_line(error_event_line(job_id, message), 1);
    internal_failure("standard output can no longer be written: " + failed.message);
}

}  // namespace veko
