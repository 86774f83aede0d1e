#include "job/numbered_error_line.hpp"

#include <charconv>
#include <cstring>
#include <unistd.h>

#include "job/events.hpp"
#include "job/internal_failure.hpp"
#include "platform/process_end.hpp"
#include "platform/stdout_lines.hpp"
#include "support/debug_check.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

constexpr size_t kLongestNumber = 20;  // digits of the largest 64-bit number

void write_text(std::string_view text) noexcept { [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size()); }

}  // namespace

NumberedErrorLine::NumberedErrorLine(const std::string& job_id, std::string_view message_head,
                                     std::string_view message_tail) {
    // The message is the line's first value ("error" sorts first), and a number needs no escaping: the line
    // splits where the escaped head ends.
    std::string quoted_head;
    json::append_quoted(quoted_head, message_head);
    quoted_head.pop_back();  // the closing quote
    head_ = "{\"error\":" + quoted_head;
    const std::string whole = error_event_line(job_id, std::string(message_head) + std::string(message_tail));
    VEKO_DCHECK(whole.starts_with(head_));
    tail_ = whole.substr(head_.size());
    buffer_.resize(head_.size() + kLongestNumber + tail_.size());
}

std::string NumberedErrorLine::line(uint64_t number) { return std::string(fill(number)); }

std::string_view NumberedErrorLine::fill(uint64_t number) noexcept {
    char* out = buffer_.data();
    std::memcpy(out, head_.data(), head_.size());
    out += head_.size();
    out = std::to_chars(out, out + kLongestNumber, number).ptr;
    std::memcpy(out, tail_.data(), tail_.size());
    out += tail_.size();
    return {buffer_.data(), static_cast<size_t>(out - buffer_.data())};
}

void NumberedErrorLine::print_and_exit(uint64_t number) noexcept {
    platform::claim_process_end();  // before the buffer is filled: one thread gets this far
    const Failure failed = platform::end_with_stdout_line(fill(number), 1);
    write_text("veko-worker: internal failure: standard output can no longer be written: ");
    write_text(failed.message);
    write_text("\n");
    ::_exit(kInternalFailureExitCode);
}

}  // namespace veko
