/*
 * Tests the two JSON encodings of a job result: the stream writer into a string sink, which emits
 * keys in a fixed order from peakDeviceBytes to deviceUsed, and the value serializer, whose
 * compact text shows the keys sorted. Two helpers render one result each way so every test can
 * compare both texts. Further tests cover a 128-bit elapsed time that only the streamed form can
 * hold, and invalid UTF-8 paths that fail both forms with one message and leave the sink empty.
 * The list converters for bounds, strings, named items and coverage are also checked.
 */
#include <gtest/gtest.h>

#include <limits>

#include "job/job_result_json.hpp"
#include "model/model_value_json.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

// Only jobId and directory are set; every other field keeps its default, shown in the expected
// texts as zeros, empty lists and maps, false and null.
JobResult fresh_result() {
    JobResult result;
    result.jobId = "a";
    // The single backslash here must come out escaped as two backslashes in both forms.
    result.directory = "C:\\out";
    return result;
}

// Writes the result and then finishes the writer, in that order; the first failing status becomes
// the error, so a caller never receives partial text.
Result<std::string> file_form(const JobResult& result) {
    StringSink sink;
    json::StreamWriter writer(sink);
    if (auto status = write_job_result(writer, result); !status.ok()) return status.failure();
    if (auto status = writer.finish(); !status.ok()) return status.failure();
    return sink.text;
}

// A failed serialization is recorded as a test failure without aborting, and the empty string
// returned then also fails the caller's comparison.
std::string value_form(const JobResult& result) {
    auto value = serialize_job_result(result);
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? json::to_compact(*value) : std::string();
}

TEST(JobResultJson, FreshResultInBothForms) {
    const JobResult result = fresh_result();
    auto text = file_form(result);
    ASSERT_TRUE(text.ok()) << text.error();
    // Streamed form: fixed key order, empty lists as [], an empty object for selectedChannels and
    // null for the unset device.
    EXPECT_EQ(*text,
              "{\"peakDeviceBytes\":0,\"jobId\":\"a\",\"directory\":\"C:\\\\out\",\"files\":[],\"failures\":[],"
              "\"warnings\":[],\"failedMaterials\":[],\"cancelled\":false,\"elapsedMs\":0,\"artifacts\":[],"
              "\"selectedChannels\":{},\"uvCoverage\":[],\"deviceUsed\":null}");
    // The value form holds the same keys and values, but its compact text orders the keys
    // alphabetically.
    EXPECT_EQ(value_form(result),
              "{\"artifacts\":[],\"cancelled\":false,\"deviceUsed\":null,\"directory\":\"C:\\\\out\","
              "\"elapsedMs\":0,\"failedMaterials\":[],\"failures\":[],\"files\":[],\"jobId\":\"a\","
              "\"peakDeviceBytes\":0,\"selectedChannels\":{},\"uvCoverage\":[],\"warnings\":[]}");
}

TEST(JobResultJson, FilledResultKeepsEachFormsKeyOrder) {
    JobResult result = fresh_result();
    // 1u << 20 appears as 1048576 in both texts.
    result.peakDeviceBytes = 1u << 20;
    result.files = {{1, "world_normal_unique", "/out/crate_world_normal_unique.png"}};
    // Non-ASCII text passes through both forms unescaped.
    result.failures = {"材质 2 失败"};
    result.warnings = {"w"};
    result.failedMaterials = {2, 5};
    result.cancelled = true;
    result.elapsedMs = 1234;
    result.artifacts = {{"manifest", "/out/bake-manifest.json"}};
    // Inserted as 10 then 2: the streamed form prints key "2" before "10" in numeric order, while
    // the value form sorts the keys as strings, so "10" comes first.
    result.selectedChannels = {{10, 0}, {2, 1}};
    result.uvCoverage = {{1, 100, 7, 9, true}};
    result.deviceUsed = "CPU";
    auto text = file_form(result);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text,
              "{\"peakDeviceBytes\":1048576,\"jobId\":\"a\",\"directory\":\"C:\\\\out\","
              "\"files\":[{\"material\":1,\"kind\":\"world_normal_unique\","
              "\"path\":\"/out/crate_world_normal_unique.png\"}],"
              "\"failures\":[\"材质 2 失败\"],\"warnings\":[\"w\"],\"failedMaterials\":[2,5],\"cancelled\":true,"
              "\"elapsedMs\":1234,\"artifacts\":[{\"kind\":\"manifest\",\"path\":\"/out/bake-manifest.json\"}],"
              "\"selectedChannels\":{\"2\":1,\"10\":0},"
              "\"uvCoverage\":[{\"material\":1,\"coveredPixels\":100,\"sharedPixels\":7,\"sharedSamples\":9,"
              "\"sharedSamplesTruncated\":true}],\"deviceUsed\":\"CPU\"}");
    EXPECT_EQ(value_form(result),
              "{\"artifacts\":[{\"kind\":\"manifest\",\"path\":\"/out/bake-manifest.json\"}],\"cancelled\":true,"
              "\"deviceUsed\":\"CPU\",\"directory\":\"C:\\\\out\",\"elapsedMs\":1234,\"failedMaterials\":[2,5],"
              "\"failures\":[\"材质 2 失败\"],"
              "\"files\":[{\"kind\":\"world_normal_unique\",\"material\":1,"
              "\"path\":\"/out/crate_world_normal_unique.png\"}],"
              "\"jobId\":\"a\",\"peakDeviceBytes\":1048576,\"selectedChannels\":{\"10\":0,\"2\":1},"
              "\"uvCoverage\":[{\"coveredPixels\":100,\"material\":1,\"sharedPixels\":7,\"sharedSamples\":9,"
              "\"sharedSamplesTruncated\":true}],\"warnings\":[\"w\"]}");
}

TEST(JobResultJson, ElapsedBeyond64BitsOnlyFitsTheFileForm) {
    JobResult result = fresh_result();
    // One past the largest 64-bit value is 18446744073709551616, which needs the 128-bit field:
    // the stream writer prints it, while the value serializer refuses it.
    result.elapsedMs = static_cast<uint128>(std::numeric_limits<uint64_t>::max()) + 1;
    auto text = file_form(result);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("\"elapsedMs\":18446744073709551616,"), std::string::npos);
    auto value = serialize_job_result(result);
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), "number out of range");

    // The largest 64-bit value, 18446744073709551615, still fits the value form.
    result.elapsedMs = std::numeric_limits<uint64_t>::max();
    EXPECT_NE(value_form(result).find("\"elapsedMs\":18446744073709551615,"), std::string::npos);
}

TEST(JobResultJson, InvalidUtf8PathFailsBothFormsWithoutWriting) {
    const std::string lone_surrogate = "/out/\xED\xA0\x80.png";  // U+D800 encoded as UTF-8
    const char* message = "path contains invalid UTF-8 characters";
    JobResult in_directory = fresh_result();
    in_directory.directory = lone_surrogate;
    JobResult in_files = fresh_result();
    in_files.files = {{0, "uv", lone_surrogate}};
    JobResult in_artifacts = fresh_result();
    in_artifacts.artifacts = {{"manifest", lone_surrogate}};
    // The same bad path placed in the directory, in a file entry and in an artifact must give the
    // same message from each form.
    for (const JobResult* result : {&in_directory, &in_files, &in_artifacts}) {
        StringSink sink;
        json::StreamWriter writer(sink);
        const Status status = write_job_result(writer, *result);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), message);
        // The failure comes before any byte is handed over, so finishing still succeeds and the
        // sink stays empty.
        EXPECT_TRUE(writer.finish().ok());
        EXPECT_EQ(sink.text, "");
        auto value = serialize_job_result(*result);
        ASSERT_FALSE(value.ok());
        EXPECT_EQ(value.error(), message);
    }
    // The single-record serializers refuse the same path on their own.
    auto artifact = serialize_material_artifact(MaterialArtifact{0, "uv", lone_surrogate});
    ASSERT_FALSE(artifact.ok());
    EXPECT_EQ(artifact.error(), message);
    EXPECT_FALSE(serialize_artifact(Artifact{"manifest", lone_surrogate}).ok());
}

TEST(JobResultJson, ListConverters) {
    Bounds infinite;
    // A default Bounds writes all six coordinates as null.
    EXPECT_EQ(json::to_compact(bounds_to_json(infinite)), "[[null,null,null],[null,null,null]]");
    Bounds box;
    box.min = {0.1f, -1.0f, -0.0f};
    box.max = {2.0f, 3.5f, 1e20f};
    // Floats are printed as the exact double of the float, so 0.1f shows as 0.10000000149011612,
    // negative zero keeps its sign, and whole values keep a ".0".
    EXPECT_EQ(json::to_compact(bounds_to_json(box)),
              "[[0.10000000149011612,-1.0,-0.0],[2.0,3.5,1.0000000200408773e+20]]");

    EXPECT_EQ(json::to_compact(strings_to_json({})), "[]");
    // Strings keep the given order; they are not sorted.
    EXPECT_EQ(json::to_compact(strings_to_json({"b", "a"})), "[\"b\",\"a\"]");
    EXPECT_EQ(json::to_compact(named_list_to_json({{0, "z"}, {1, "a"}})),
              "[{\"id\":0,\"name\":\"z\"},{\"id\":1,\"name\":\"a\"}]");
    EXPECT_EQ(json::to_compact(coverage_list_to_json({})), "[]");
    // Coverage objects list their keys alphabetically, like the value form of the job result.
    EXPECT_EQ(json::to_compact(coverage_list_to_json({{3, 1, 0, 0, false}})),
              "[{\"coveredPixels\":1,\"material\":3,\"sharedPixels\":0,\"sharedSamples\":0,"
              "\"sharedSamplesTruncated\":false}]");
}

}  // namespace
}  // namespace veko
