// libFuzzer target for the JSON reader (built and run by scripts/fuzz-json-reader.sh, not by CI).
//
// For every input it reads the bytes as a job file, as a generic value and as a skipped value, each in
// several chunkings, and aborts when
// - the chunkings disagree (result or message),
// - a message is not "{text} at line {n} column {n}",
// - a value that reads does not read back identically from its own compact text,
// - a value that reads cannot be skipped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "job/options_reader.hpp"
#include "support/json_reader.hpp"
#include "support/json_value_reader.hpp"
#include "support/json_write.hpp"

namespace {

constexpr size_t kChunkSizes[] = {0, 1, 3, 64};

[[noreturn]] void fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void check_message_form(const std::string& message) {
    const size_t at = message.rfind(" at line ");
    if (at == std::string::npos || message.find(" column ", at) == std::string::npos) fault("message form", message);
}

template <class Read>
std::string same_for_every_chunking(std::string_view text, Read read) {
    std::string first;
    for (size_t i = 0; i < std::size(kChunkSizes); ++i) {
        veko::json::Reader reader(veko::ByteSource::from_memory(text, kChunkSizes[i]));
        const std::string outcome = read(reader);
        if (i == 0) {
            first = outcome;
        } else if (outcome != first) {
            fault("chunkings disagree", first + " <> " + outcome);
        }
    }
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    same_for_every_chunking(text, [](veko::json::Reader& reader) -> std::string {
        veko::Options options;
        veko::Status s = veko::deserialize_options(reader, options);
        if (s) s = reader.finish();
        if (!s) {
            check_message_form(s.error());
            return s.error();
        }
        return options.jobId + "|" + std::to_string(options.objects.size()) + "|" +
               std::to_string(options.channels.size()) + "|" + std::to_string(options.distance);
    });

    const std::string value_outcome = same_for_every_chunking(text, [](veko::json::Reader& reader) -> std::string {
        veko::Result<veko::json::Value> v = veko::json::read_value(reader);
        veko::Status s = v ? reader.finish() : veko::Status(v.failure());
        if (!s) {
            check_message_form(s.error());
            return "!" + s.error();
        }
        return veko::json::to_compact(*v);
    });

    const std::string skip_outcome = same_for_every_chunking(text, [](veko::json::Reader& reader) -> std::string {
        veko::Status s = reader.skip_value();
        if (s) s = reader.finish();
        if (!s) {
            check_message_form(s.error());
            return "!" + s.error();
        }
        return "";
    });

    if (value_outcome.empty() || value_outcome[0] != '!') {
        if (!skip_outcome.empty()) fault("readable value cannot be skipped", skip_outcome);
        veko::Result<veko::json::Value> again = veko::json::read_document(veko::ByteSource::from_memory(value_outcome));
        if (!again) fault("compact text does not read back", again.error());
        if (veko::json::to_compact(*again) != value_outcome) fault("value changed on reading back", value_outcome);
    }
    return 0;
}
