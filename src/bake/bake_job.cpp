/*
 * Runs one bake job from its options to a JobResult. It validates the options and selection, reads
 * the model, checks indices, then checks memory and disk while claiming the output folder; after
 * that it bakes each material in turn and writes the closing files. JobState carries what every
 * material shares, including file stems indexed by material number and the optional curvature
 * connectivity. result.json is rewritten after each material and once more at the end. A cancelled
 * job skips the closing progress events but still writes the manifest and result.json.
 */
#include "bake/bake_job.hpp"

#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "bake/bake_checks.hpp"
#include "bake/bake_manifest.hpp"
#include "support/path_text.hpp"
#include "job/cancel_check.hpp"
#include "bake/edge_connectivity.hpp"
#include "bake/file_stems.hpp"
#include "bake/material_bake.hpp"
#include "bake/material_colors.hpp"
#include "bake/material_label.hpp"
#include "bake/result_file.hpp"
#include "denoise/denoiser.hpp"
#include "io/atomic_file.hpp"
#include "job/internal_failure.hpp"
#include "io/output_folder.hpp"
#include "job/progress_threads.hpp"
#include "model/model_json_read.hpp"
#include "model/uv_check.hpp"
#include "platform/memory.hpp"
#include "support/file_descriptor.hpp"

namespace veko {
namespace {

using Clock = std::chrono::steady_clock;

// Whole seconds and the remainder are converted separately; e.g. 2,500,000,000 ns gives 2 × 1000 +
// 500,000,000 / 1,000,000 = 2500 ms, with sub-millisecond remainders truncated.
uint128 elapsed_ms(Clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    const auto whole_seconds = static_cast<uint128>(ns / 1'000'000'000);
    const auto rest = static_cast<uint128>(ns % 1'000'000'000);
    return whole_seconds * 1000 + rest / 1'000'000;
}

// The heartbeat thread, running only while the denoiser is loaded; stopped and joined when the job returns
// on any path.
class Heartbeat {
public:
    // running_ starts as `start`; when it is false, no thread is made and stop() only clears the
    // flag.
    Heartbeat(bool start, const LineWriter& out) : running_(start) {
        if (!start) return;
        try {
            // run_bake_heartbeat receives running_ and the writer; stop() sets that flag to false
            // before joining.
            thread_ = std::thread([flag = running_, out] { run_bake_heartbeat(flag, kHeartbeatTick, out); });
        } catch (const std::system_error& e) {
            // A failure to start the thread goes to internal_failure rather than into a job
            // Status.
            internal_failure(std::string("the heartbeat thread cannot be started: ") + e.what());
        }
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;
    ~Heartbeat() { stop(); }

    // A second call is harmless, because a joined thread is no longer joinable.
    void stop() {
        running_.set(false);
        if (thread_.joinable()) thread_.join();
    }

private:
    StopFlag running_;
    std::thread thread_;
};

// The payload of the two closing progress events, built here rather than by emit_progress.
json::Value closing_event(const char* phase, uint64_t material_total, uint64_t map_total, double progress) {
    // Every position equals its total and map is empty, so the event reports the job at its end
    // rather than at one map.
    return json::Object{{"map", ""},
                        {"mapPosition", map_total},
                        {"mapTotal", map_total},
                        {"materialPosition", material_total},
                        {"materialTotal", material_total},
                        {"phase", phase},
                        {"progress", progress},
                        {"stage", "finalize"}};
}

Result<Model> read_model_file(const std::string& path) {
    auto file = open_for_reading(path);
    if (!file) return file.failure();
    // The open file is moved into the JSON reader; an open failure is returned as it is.
    return read_model_json(std::move(*file));
}

// The memory and disk pre-checks around making the output folder, which the job claims for itself: the
// returned handle holds the folder's lock until the job ends (it is empty where the folder cannot be locked).
Result<FileDescriptor> check_resources(const Options& options, const Model& model, const BakeSystem& system) {
    // The product of two uint32 values always fits in 64 bits.
    const uint64_t pixels = uint64_t{options.resolution} * options.resolution;
    const auto memory = system.availableMemory();
    // A failed memory query counts as 0 bytes available, so the memory check then fails.
    const uint64_t available = memory ? *memory : 0;
    if (Status s = check_memory(estimate_memory_bytes(pixels, model.triangles.size()), available); !s) {
        return s.failure();
    }

    // The claim comes after the memory check, so a job too large for memory never takes the
    // folder.
    Result<FileDescriptor> claimed = claim_output_folder(options.output, system.lockFolder);
    if (!claimed) return claimed.failure();

    // The path is resolved after the claim, when the folder exists, so a symlinked output matches
    // the disk it lives on; the given path is used where resolution fails.
    const auto canonical = platform::canonical_path(options.output);
    const std::string path = canonical ? *canonical : options.output;
    if (Status s = check_disk_space(estimate_output_bytes(options, pixels), system.listDisks(), path); !s) {
        // Returning here drops `claimed` together with the folder's lock.
        return s.failure();
    }
    return claimed;
}

// What every material of the job shares.
struct JobState {
    const Options& options;
    const BakeSink& sink;
    const Model& model;
    // Indexed by material number in the model, not by position in options.materials.
    std::vector<std::string> stems;
    // The number of selected materials; materialPosition counts toward it.
    uint64_t materialTotal = 0;
    // From count_selected_maps, so at least 1.
    uint64_t mapTotal = 0;
    // The ao distance, falling back to options.distance when unset.
    float aoDistance = 0.0f;
    // Null unless the denoiser was loaded.
    const DenoiserLibrary* denoiser = nullptr;
    Clock::time_point start;
    const TriangleComponents* connectivity = nullptr;  // when curvature is selected
};

// The material loop: cancel tests, failure bookkeeping and result.json after every material. Fails only
// when result.json cannot be written.
Status bake_materials(const JobState& job, JobResult& result) {
    const Options& options = job.options;
    std::optional<GpuContext> gpu;  // made by the first material with a traced map, kept for the job
    // i is the position in options.materials and m is the material's number in the model; both go
    // into the context.
    for (uint64_t i = 0; i < job.materialTotal; ++i) {
        const uint64_t m = options.materials[i];
        // Checked before each material, so a cancel never starts another one; close_job later
        // marks the materials not reached.
        if (cancel_requested(options.cancelPath)) {
            result.cancelled = true;
            return {};
        }
        const auto channel_entry = options.channels.find(m);
        // A material without a chosen UV channel uses channel 0.
        const uint32_t channel = channel_entry == options.channels.end() ? 0 : channel_entry->second;
        const UvReport report = check_material_uvs(job.model, m, channel, options.objects);
        const std::string label = material_label(m, job.model.materials[m].name);

        const MaterialBakeContext context{job.sink, label, m, i, job.materialTotal, job.mapTotal, job.model,
                                          channel, options, job.connectivity, result, job.stems[m], report.valid,
                                          report.defectCount, gpu, job.aoDistance, job.denoiser};
        // When a cancel request arrived during the bake, the failure counts as a cancellation
        // instead of an error message; in either case the material is recorded as failed.
        if (Status baked = bake_material(context); !baked) {
            if (cancel_requested(options.cancelPath)) {
                result.cancelled = true;
            } else {
                result.failures.push_back(label + "：" + baked.error());
            }
            result.failedMaterials.push_back(m);
        }
        // Rewritten after every material, failed or not, with the elapsed time so far; a write
        // failure ends the job.
        result.elapsedMs = elapsed_ms(job.start);
        if (Status s = write_result_file(options, result); !s) return s;
        // The loop stops only after result.json already shows the cancellation.
        if (result.cancelled) return {};
    }
    return {};
}

// After the loop: the closing events, material-colors.json, the completed failure list, the manifest and
// the last result.json.
Status close_job(const JobState& job, JobResult& result) {
    const Options& options = job.options;
    // A cancelled job emits neither closing event.
    if (!result.cancelled) {
        print_event(job.sink.jobId, closing_event("整理贴图、模型与清单", job.materialTotal, job.mapTotal, 0.97),
                    job.sink.out);
    }
    // Written only when options.id is set; if this write fails, the job ends before the manifest.
    if (options.id) {
        const Status s = write_json_file(join_path(options.output, kMaterialColorsFileName),
                                         material_color_rows(options.materials, job.model.materials));
        if (!s) return s;
    }
    // Only needed when cancelled: every selected material without its final map is marked failed.
    if (result.cancelled) complete_failed_materials(result, options);
    result.elapsedMs = elapsed_ms(job.start);
    result.selectedChannels = options.channels;

    const std::string manifest_path = join_path(options.output, kManifestFileName);
    // The manifest lists result.artifacts as they stand now, so it does not list itself; the
    // result.json written next does.
    const json::Value manifest = build_bake_manifest(job.model, options, result, job.aoDistance,
                                                     manifest_texture_rows(result.files),
                                                     manifest_artifact_rows(result.artifacts));
    if (Status s = write_json_file(manifest_path, manifest); !s) return s;
    result.artifacts.push_back(Artifact{"manifest", manifest_path});
    if (Status s = write_result_file(options, result); !s) return s;

    if (!result.cancelled) {
        print_event(job.sink.jobId, closing_event("结果已就绪", job.materialTotal, job.mapTotal, 1.0), job.sink.out);
    }
    return {};
}

}  // namespace

BakeSystem machine_bake_system() { return BakeSystem{platform::available_physical_memory, platform::list_disks}; }

Result<JobResult> run_bake(const Options& options, const BakeSink& sink, const BakeSystem& system) {
    const auto start = Clock::now();

    // Options and selection are checked before the model file is read, so a bad request never
    // costs a model parse.
    if (Status s = validate_bake_options(options); !s) return s.failure();
    if (Status s = check_bake_selection(options); !s) return s.failure();

    auto read = read_model_file(options.modelPath);
    if (!read) return read.failure();
    const Model& model = *read;
    if (Status s = check_bake_indices(options, model); !s) return s.failure();
    // Holds the output folder's lock until run_bake returns.
    const Result<FileDescriptor> output_lock = check_resources(options, model, system);
    if (!output_lock) return output_lock.failure();

    JobResult result;
    result.jobId = options.jobId;
    result.directory = options.output;
    // The material total is options.materials.size(), while stems are made for every material in
    // the model.
    JobState job{options, sink, model, unique_file_stems(model.materials), options.materials.size(),
                 count_selected_maps(options), options.aoDistance.value_or(options.distance), nullptr, start};

    TriangleComponents connectivity;
    // Built once for the whole job, before any material; it lives in this frame, which outlasts
    // bake_materials and close_job.
    if (options.curvature) {
        emit_progress(sink.jobId, "分析曲率网格连接关系", "prepare", "curvature", options.materials.front(), 0,
                      job.materialTotal, 0, job.mapTotal, 0.0, std::nullopt, sink.out);
        connectivity = build_edge_connectivity(model.triangles);
        job.connectivity = &connectivity;
    }

    // Released when the job returns, on every path.
    std::optional<DenoiserLibrary> denoiser;
    // Loaded only when both denoise and ao are selected; a missing directory or a failed load ends
    // the job before any material.
    if (options.denoise && options.ao) {
        if (!options.oidnDir) return fail("已启用 AI 降噪但缺少降噪组件目录");
        auto loaded = load_denoiser(*options.oidnDir);
        if (!loaded) return loaded.failure();
        denoiser.emplace(std::move(*loaded));
        job.denoiser = &*denoiser;
    }
    // Declared after `denoiser`, so it is destroyed first and its thread is joined before the
    // denoiser is released.
    Heartbeat heartbeat(denoiser.has_value(), sink.out);

    if (Status s = bake_materials(job, result); !s) return s.failure();
    // Stopped before close_job, so the heartbeat runs only during the material loop.
    heartbeat.stop();
    if (Status s = close_job(job, result); !s) return s.failure();
    return result;
}

}  // namespace veko
