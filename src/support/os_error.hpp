#pragma once
// The text of an operating-system failure: "{message} (os error {code})".

#include <string>

namespace veko {

// The system's message for errno value `code`, trailing blanks removed, then " (os error {code})".
std::string os_error_text(int code);

// os_error_text of the current errno.
std::string last_os_error_text();

}  // namespace veko
