// The inspect command: the UV reports of the materials and sets that a job file names, for the model.json
// that it names.
#include <limits>
#include <map>

#include "job/events.hpp"
#include "commands/inspect_command.hpp"
#include "model/model_json_read.hpp"
#include "model/uv_check.hpp"
#include "support/byte_source.hpp"
#include "support/file_descriptor.hpp"
#include "support/json_found.hpp"
#include "support/json_reader.hpp"
#include "support/json_value_reader.hpp"

namespace veko {
namespace {

// The expected-type words quoted in the error texts; material keys and object ids share "usize".
constexpr std::string_view kMaterialExpected = "usize";
constexpr std::string_view kObjectExpected = "usize";
constexpr std::string_view kChannelExpected = "u32";

// The job file's `objects`: an array of non-negative integers (an absent key reads as null).
Result<std::vector<uint64_t>> read_object_ids(const json::Value* value) {
    const json::Value null;
    const json::Value& given = value != nullptr ? *value : null;
    // An absent `objects` key thus fails here as a null found where a sequence was expected.
    if (!given.is_array()) return fail(json::invalid_type_text(json::found_value(given), "a sequence"));
    std::vector<uint64_t> ids;
    // Ids are kept in file order and duplicates stay; the first bad element ends the read, e.g.
    // [3, -1] fails at -1 as an invalid value, while a string fails as an invalid type.
    for (const json::Value& element : given.as_array()) {
        if (element.is_u64()) {
            ids.push_back(element.as_u64());
        } else if (element.is_i64()) {
            return fail(json::invalid_value_text(json::found_signed(element.as_i64()), kObjectExpected));
        } else {
            return fail(json::invalid_type_text(json::found_value(element), kObjectExpected));
        }
    }
    return ids;
}

Result<uint32_t> read_channel(const json::Value& value) {
    if (value.is_u64()) {
        // 4294967295 is the largest accepted; 4294967296 is reported as an invalid value against
        // "u32".
        if (value.as_u64() <= UINT32_MAX) return static_cast<uint32_t>(value.as_u64());
        return fail(json::invalid_value_text(json::found_unsigned(value.as_u64()), kChannelExpected));
    }
    if (value.is_i64()) return fail(json::invalid_value_text(json::found_signed(value.as_i64()), kChannelExpected));
    return fail(json::invalid_type_text(json::found_value(value), kChannelExpected));
}

// The job file's `channels`: material number to UV-set number, in ascending material number.
Result<std::map<uint64_t, uint32_t>> read_channels(const json::Value* value) {
    const json::Value null;
    const json::Value& given = value != nullptr ? *value : null;
    if (!given.is_object()) return fail(json::invalid_type_text(json::found_value(given), "a map"));
    std::map<uint64_t, uint32_t> channels;
    // Each key is parsed before its value, so a pair with a bad key reports the key. Two keys that
    // parse to the same number leave the pair visited last.
    for (const auto& [key, set] : given.as_object()) {
        // The bake reads these keys from the same job file: the same rule, the same words.
        Result<uint64_t> material =
            json::Reader::integer_key_from_text(key, std::numeric_limits<uint64_t>::max(), kMaterialExpected);
        if (!material) return material.failure();
        Result<uint32_t> channel = read_channel(set);
        if (!channel) return channel.failure();
        channels.insert_or_assign(*material, *channel);
    }
    return channels;
}

// One report per map entry, checked one after another in ascending material number, each over the
// same object list.
json::Array collect_inspect_reports(const Model& model, const std::map<uint64_t, uint32_t>& channels,
                                    const std::vector<uint64_t>& objects) {
    std::vector<UvReport> reports;
    reports.reserve(channels.size());
    for (const auto& [material, set] : channels) reports.push_back(check_material_uvs(model, material, set, objects));
    return uv_reports_to_json(std::move(reports));
}

// Returns the message of the first failure in the order job file, model, objects, channels.
Result<json::Array> inspect(const std::string& job_path) {
    Result<FileDescriptor> job_file = open_for_reading(job_path);
    if (!job_file) return job_file.failure();
    Result<json::Value> job = json::read_document(ByteSource::from_file(std::move(*job_file)));
    if (!job) return job.failure();

    // The model is opened and read before `objects` and `channels` are checked, so a bad model
    // path is reported ahead of a malformed list.
    const json::Value* model_path = job->find("modelPath");
    if (model_path == nullptr || !model_path->is_string()) return fail("缺失模型路径");
    Result<FileDescriptor> model_file = open_for_reading(model_path->as_string());
    if (!model_file) return model_file.failure();
    Result<Model> model = read_model_json(std::move(*model_file));
    if (!model) return model.failure();

    Result<std::vector<uint64_t>> objects = read_object_ids(job->find("objects"));
    if (!objects) return objects.failure();
    Result<std::map<uint64_t, uint32_t>> channels = read_channels(job->find("channels"));
    if (!channels) return channels.failure();
    return collect_inspect_reports(*model, *channels, *objects);
}

}  // namespace

void run_inspect_command(const CommandLine& args, const std::string& job_id) {
    // args[2] is the job file; dispatch sends only command lines of three or more arguments here.
    Result<json::Array> reports = inspect(args[2]);
    if (!reports) print_error_event(job_id, reports.error());
    print_result_event(job_id, json::Value(std::move(*reports)));
}

}  // namespace veko
