#pragma once
// An error line made ahead of time for a message with one number in it, so that it can end the process where
// memory has run out: printing it allocates nothing.

#include <cstdint>
#include <string>
#include <string_view>

namespace veko {

class NumberedErrorLine {
public:
    // Prepares error_event_line(job_id, message_head + n + message_tail) for any number n (written in decimal).
    NumberedErrorLine(const std::string& job_id, std::string_view message_head, std::string_view message_tail);

    // The line for `number`, as error_event_line gives it.
    std::string line(uint64_t number);

    // Prints the line for `number` and ends the process with exit code 1, as print_error_event does, without
    // allocating: the end of the process is claimed first, so of several threads calling it one prints and the
    // others wait for the end. When standard output cannot be written, the process ends with exit code 101.
    [[noreturn]] void print_and_exit(uint64_t number) noexcept;

private:
    std::string_view fill(uint64_t number) noexcept;

    std::string head_;    // the line up to the number
    std::string tail_;    // the line after it, line feed included
    std::string buffer_;  // room for the whole line with the longest number
};

}  // namespace veko
