/*
 * Checks that json::StreamWriter, writing through a sink that records the size of every write,
 * produces exactly the text built from the standalone helpers append_quoted, append_u64 and
 * append_f32_json. The writer is also required to hand its text over in buffered blocks rather
 * than once per value, which is tested through the write count and kBlockSize.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "support/json_stream.hpp"
#include "support/json_write.hpp"
#include "support/number_text.hpp"

namespace veko {
namespace {

// Keeps the joined text and the size of each write call, so the test can count the blocks that
// were delivered.
class BlockSink final : public ByteSink {
public:
    Status write(std::string_view bytes) override {
        text.append(bytes);
        sizes.push_back(bytes.size());
        return {};
    }
    std::string text;
    std::vector<size_t> sizes;
};

TEST(JsonStreamWriter, SameTextAcrossBlocksAsTheValueWriter) {
    // Every kind of member, repeated until the text spans many blocks, plus one text longer than the buffer.
    const std::string long_text(40000, 'x');
    BlockSink sink;
    json::StreamWriter writer(sink);
    std::string expected = "[";
    writer.begin_array();
    for (int i = 0; i < 400; ++i) {
        if (i != 0) expected += ',';
        writer.begin_object();
        writer.key("k\"\n");
        // Element 7 carries the 40000-byte string, longer than a block; the others mix a tab with
        // multi-byte UTF-8, and the key holds a quote and a line feed that must be escaped.
        writer.string(i == 7 ? long_text : "tab\there \xE4\xB8\xAD");
        writer.key("n");
        writer.u64(std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(i));
        writer.key("big");
        // 1 << 100 is written in full as 1267650600228229401496703205376.
        writer.u128(uint128{1} << 100);
        writer.key("f");
        writer.f32(0.1f * static_cast<float>(i));
        writer.key("p");
        // Negative zero keeps its sign, 1e13 prints as 1e+13, and infinity, which JSON cannot
        // hold, becomes null.
        const float point[3] = {-0.0f, 1e13f, std::numeric_limits<float>::infinity()};
        writer.f32_array(point);
        writer.key("v");
        // An embedded value is written with its keys sorted, a before b, whatever order it was
        // built in.
        writer.value(json::Value(json::Object{{"b", 1}, {"a", 0.5}}));
        writer.key("e");
        writer.begin_array();
        writer.boolean(i % 2 == 0);
        writer.null();
        writer.end_array();
        writer.end_object();

        expected += "{";
        json::append_quoted(expected, "k\"\n");
        expected += ":";
        json::append_quoted(expected, i == 7 ? long_text : "tab\there \xE4\xB8\xAD");
        expected += ",\"n\":";
        append_u64(expected, std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(i));
        expected += ",\"big\":1267650600228229401496703205376,\"f\":";
        append_f32_json(expected, 0.1f * static_cast<float>(i));
        expected += ",\"p\":[-0.0,1e+13,null],\"v\":{\"a\":0.5,\"b\":1},\"e\":[";
        expected += i % 2 == 0 ? "true" : "false";
        expected += ",null]}";
    }
    writer.end_array();
    expected += "]";
    ASSERT_TRUE(writer.finish().ok());
    EXPECT_EQ(sink.text, expected);
    // Handed over in blocks, not value by value.
    EXPECT_GT(sink.sizes.size(), 3u);
    // The upper bound allows one write per kBlockSize bytes of text, plus two more.
    EXPECT_LE(sink.sizes.size(), expected.size() / json::StreamWriter::kBlockSize + 2);
}

}  // namespace
}  // namespace veko
