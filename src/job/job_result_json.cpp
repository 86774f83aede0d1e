/*
 * Turns a JobResult and its artifact and coverage records into JSON in two ways: streamed straight
 * into a json::StreamWriter, or built as an in-memory json::Value. Both forms check path text for
 * valid UTF-8 before producing output, and both use the same failure text. The stream form checks
 * every path up front in check_paths, then drops the per-artifact statuses because they can no
 * longer fail. The value form checks paths as it goes and returns the first failure, discarding
 * the arrays built so far. Map keys become decimal strings in both forms.
 */
#include "job/job_result_json.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "support/utf8.hpp"

namespace veko {
namespace {

// GCC 12 warns falsely that the string alternative of the moved-from value may be uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
Result<json::Value> object_value(json::Object&& object) { return json::Value(std::move(object)); }
#pragma GCC diagnostic pop

// The one failure text for every refused path, shared by both forms.
Failure invalid_path() { return fail("path contains invalid UTF-8 characters"); }

// Whether every path of the result can be written, checked before anything is written.
Status check_paths(const JobResult& result) {
    // All paths feed one flag. Once it is false, the && skips validating the rest, and one failure
    // is returned whichever path was bad.
    bool ok = is_valid_utf8(result.directory);
    for (const auto& file : result.files) ok = ok && is_valid_utf8(file.path);
    for (const auto& artifact : result.artifacts) ok = ok && is_valid_utf8(artifact.path);
    if (!ok) return invalid_path();
    return {};
}

// JSON object keys must be strings, so a material id becomes its decimal text, e.g. 42 gives "42".
// The 24-byte buffer holds the at most 20 digits of a uint64_t, so to_chars cannot run out of
// room, and ec is ignored.
std::string decimal_key(uint64_t key) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, key);
    (void)ec;
    return std::string(digits, end);
}

void write_strings(json::StreamWriter& writer, const std::vector<std::string>& texts) {
    writer.begin_array();
    for (const auto& text : texts) writer.string(text);
    writer.end_array();
}

// Shared by both artifact kinds so that "kind" always precedes "path" in the stream form.
void write_kind_and_path(json::StreamWriter& writer, const std::string& kind, const std::string& path) {
    writer.key("kind");
    writer.string(kind);
    writer.key("path");
    writer.string(path);
}

}  // namespace

// ---- File forms ----

Status serialize_material_artifact(json::StreamWriter& writer, const MaterialArtifact& artifact) {
    // Checked before begin_object, so a refused artifact leaves the writer exactly as it was.
    if (!is_valid_utf8(artifact.path)) return invalid_path();
    writer.begin_object();
    writer.key("material");
    writer.u64(artifact.material);
    write_kind_and_path(writer, artifact.kind, artifact.path);
    writer.end_object();
    return {};
}

Status serialize_artifact(json::StreamWriter& writer, const Artifact& artifact) {
    if (!is_valid_utf8(artifact.path)) return invalid_path();
    writer.begin_object();
    write_kind_and_path(writer, artifact.kind, artifact.path);
    writer.end_object();
    return {};
}

// Coverage has no path, so this form cannot be refused and returns nothing.
void serialize_uv_coverage(json::StreamWriter& writer, const UvCoverage& coverage) {
    writer.begin_object();
    writer.key("material");
    writer.u64(coverage.material);
    writer.key("coveredPixels");
    writer.u64(coverage.coveredPixels);
    writer.key("sharedPixels");
    writer.u64(coverage.sharedPixels);
    writer.key("sharedSamples");
    writer.u64(coverage.sharedSamples);
    writer.key("sharedSamplesTruncated");
    writer.boolean(coverage.sharedSamplesTruncated);
    writer.end_object();
}

Status write_job_result(json::StreamWriter& writer, const JobResult& result) {
    // The check runs before begin_object, so a refused result writes nothing at all rather than
    // half an object.
    if (auto checked = check_paths(result); !checked.ok()) return checked;
    writer.begin_object();
    writer.key("peakDeviceBytes");
    writer.u64(result.peakDeviceBytes);
    writer.key("jobId");
    writer.string(result.jobId);
    writer.key("directory");
    writer.string(result.directory);
    writer.key("files");
    writer.begin_array();
    for (const auto& file : result.files) (void)serialize_material_artifact(writer, file);  // paths checked
    writer.end_array();
    writer.key("failures");
    write_strings(writer, result.failures);
    writer.key("warnings");
    write_strings(writer, result.warnings);
    writer.key("failedMaterials");
    writer.begin_array();
    for (uint64_t material : result.failedMaterials) writer.u64(material);
    writer.end_array();
    writer.key("cancelled");
    writer.boolean(result.cancelled);
    writer.key("elapsedMs");
    // Written with u128, so elapsedMs keeps every digit here; the value form instead refuses
    // values above 64 bits.
    writer.u128(result.elapsedMs);
    writer.key("artifacts");
    writer.begin_array();
    for (const auto& artifact : result.artifacts) (void)serialize_artifact(writer, artifact);  // paths checked
    writer.end_array();
    writer.key("selectedChannels");
    writer.begin_object();
    for (const auto& [material, set] : result.selectedChannels) {  // std::map: ascending material id
        // Keys come in ascending numeric order, e.g. 2, 10, 100 become "2", "10", "100".
        writer.key(decimal_key(material));
        writer.u64(set);
    }
    writer.end_object();
    writer.key("uvCoverage");
    writer.begin_array();
    for (const auto& coverage : result.uvCoverage) serialize_uv_coverage(writer, coverage);
    writer.end_array();
    writer.key("deviceUsed");
    // An absent device is written as an explicit null, so the key is always present.
    if (result.deviceUsed) {
        writer.string(*result.deviceUsed);
    } else {
        writer.null();
    }
    writer.end_object();
    // The writer calls above report nothing themselves; the sink's first failure so far is read
    // here once.
    return writer.status();
}

// ---- Value forms ----

Result<json::Value> serialize_material_artifact(const MaterialArtifact& artifact) {
    if (!is_valid_utf8(artifact.path)) return invalid_path();
    json::Object object;
    object.emplace("material", artifact.material);
    object.emplace("kind", artifact.kind);
    object.emplace("path", artifact.path);
    return object_value(std::move(object));
}

Result<json::Value> serialize_artifact(const Artifact& artifact) {
    if (!is_valid_utf8(artifact.path)) return invalid_path();
    json::Object object;
    object.emplace("kind", artifact.kind);
    object.emplace("path", artifact.path);
    return object_value(std::move(object));
}

json::Value serialize_uv_coverage(const UvCoverage& coverage) {
    json::Object object;
    object.emplace("material", coverage.material);
    object.emplace("coveredPixels", coverage.coveredPixels);
    object.emplace("sharedPixels", coverage.sharedPixels);
    object.emplace("sharedSamples", coverage.sharedSamples);
    object.emplace("sharedSamplesTruncated", coverage.sharedSamplesTruncated);
    return json::Value(std::move(object));
}

Result<json::Value> serialize_job_result(const JobResult& result) {
    if (result.elapsedMs > std::numeric_limits<uint64_t>::max()) return fail("number out of range");
    // Only the directory is checked here. File and artifact paths are checked inside their
    // serializers in the loops below.
    if (!is_valid_utf8(result.directory)) return invalid_path();

    json::Array files;
    files.reserve(result.files.size());
    for (const auto& file : result.files) {
        auto value = serialize_material_artifact(file);
        // The first refused file ends the whole conversion with that artifact's failure.
        if (!value.ok()) return std::move(value).failure();
        files.push_back(std::move(value).value());
    }
    json::Array artifacts;
    artifacts.reserve(result.artifacts.size());
    for (const auto& artifact : result.artifacts) {
        auto value = serialize_artifact(artifact);
        if (!value.ok()) return std::move(value).failure();
        artifacts.push_back(std::move(value).value());
    }
    json::Array failed;
    failed.reserve(result.failedMaterials.size());
    for (uint64_t material : result.failedMaterials) failed.emplace_back(material);
    json::Object channels;
    // Each material id becomes a decimal string key, with its UV-set number as the value.
    for (const auto& [material, set] : result.selectedChannels) channels.emplace(decimal_key(material), set);

    json::Object object;
    object.emplace("peakDeviceBytes", result.peakDeviceBytes);
    object.emplace("jobId", result.jobId);
    object.emplace("directory", result.directory);
    object.emplace("files", std::move(files));
    object.emplace("failures", strings_to_json(result.failures));
    object.emplace("warnings", strings_to_json(result.warnings));
    object.emplace("failedMaterials", std::move(failed));
    object.emplace("cancelled", result.cancelled);
    object.emplace("elapsedMs", static_cast<uint64_t>(result.elapsedMs));
    object.emplace("artifacts", std::move(artifacts));
    object.emplace("selectedChannels", std::move(channels));
    object.emplace("uvCoverage", coverage_list_to_json(result.uvCoverage));
    // As in the stream form, a missing device gives null rather than an absent key.
    object.emplace("deviceUsed", result.deviceUsed ? json::Value(*result.deviceUsed) : json::Value(nullptr));
    return object_value(std::move(object));
}

// ---- List converters ----

json::Value strings_to_json(const std::vector<std::string>& texts) {
    json::Array array;
    array.reserve(texts.size());
    // One string element per text, in list order.
    for (const auto& text : texts) array.emplace_back(text);
    return json::Value(std::move(array));
}

json::Value coverage_list_to_json(const std::vector<UvCoverage>& list) {
    json::Array array;
    array.reserve(list.size());
    // Each entry goes through the value form of serialize_uv_coverage, so its keys match a single
    // coverage object.
    for (const auto& coverage : list) array.push_back(serialize_uv_coverage(coverage));
    return json::Value(std::move(array));
}

}  // namespace veko
