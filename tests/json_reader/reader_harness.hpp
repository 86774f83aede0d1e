#pragma once
// Runs a reading function over a text in several chunkings (all at once, and in chunks of a few bytes, so
// that every token is split across refills somewhere) and checks that all of them agree.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/byte_source.hpp"
#include "support/json_reader.hpp"
#include "support/result.hpp"

namespace veko::testing {

inline constexpr size_t kChunkSizes[] = {0, 1, 2, 3, 7, 64};

// read(reader) -> Status; returns "" on success, else the message, the same for every chunking.
template <class Read>
std::string reading_message(std::string_view text, Read read) {
    std::string first;
    for (size_t i = 0; i < std::size(kChunkSizes); ++i) {
        json::Reader reader(ByteSource::from_memory(text, kChunkSizes[i]));
        Status s = read(reader);
        const std::string message = s ? std::string() : s.error();
        if (i == 0) {
            first = message;
        } else {
            EXPECT_EQ(message, first) << "chunks of " << kChunkSizes[i] << " bytes, text: " << text;
        }
    }
    return first;
}

}  // namespace veko::testing
