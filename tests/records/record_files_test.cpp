/*
 * Writes model.json and result.json through write_json_file into a temporary directory. It reads
 * the model back and checks it equals the original, checks the result record's text, and checks
 * that a refused write leaves the earlier file untouched.
 */
#include <gtest/gtest.h>

#include "helpers/run_worker.hpp"
#include "io/atomic_file.hpp"
#include "job/job_result_json.hpp"
#include "model/model_json_read.hpp"
#include "sample_model.hpp"

namespace veko {
namespace {

// The records through the worker's own output path: written into a temporary sibling and moved into place.
TEST(RecordFiles, ModelJsonAndResultJsonThroughAtomicFiles) {
    testing::TempDir dir;
    const Model model = testing::sample_model();
    const std::string model_path = dir.file("model.json");
    // The callback returns the serialize status, so a failure inside it reaches write_json_file.
    ASSERT_TRUE(write_json_file(model_path, [&](json::StreamWriter& w) { return serialize_model(model, w); }).ok());
    EXPECT_EQ(testing::read_file(model_path), testing::model_text(model));
    auto file = open_for_reading(model_path);
    ASSERT_TRUE(file.ok()) << file.error();
    auto read = read_model_json(std::move(file).value());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(*read == model);

    JobResult result;
    result.jobId = "a";
    result.directory = dir.path();
    result.selectedChannels = {{10, 0}, {2, 1}};
    const std::string result_path = dir.file("result.json");
    ASSERT_TRUE(write_json_file(result_path, [&](json::StreamWriter& w) { return write_job_result(w, result); }).ok());
    const std::string text = testing::read_file(result_path);
    // rfind with position 0 returning 0 is a starts-with check.
    EXPECT_EQ(text.rfind("{\"peakDeviceBytes\":0,", 0), 0u) << text;
    // selectedChannels, inserted as {10,0},{2,1}, prints "2" before "10".
    EXPECT_NE(text.find(",\"selectedChannels\":{\"2\":1,\"10\":0},\"uvCoverage\":[],\"deviceUsed\":null}"),
              std::string::npos)
        << text;

    // A refused path leaves the earlier result.json as it was.
    result.directory = "\xFF";
    const Status refused =
        write_json_file(result_path, [&](json::StreamWriter& w) { return write_job_result(w, result); });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(testing::read_file(result_path), text);
}

}  // namespace
}  // namespace veko
