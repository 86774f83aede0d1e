#include "model/uv_prepare.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

#include <tbb/task_arena.h>

#include "model/ordered_work.hpp"
#include "model/unwrap_memory.hpp"
#include "model/uv_check.hpp"
#include "model/uv_generate.hpp"
#include "platform/usable_cpus.hpp"

namespace veko {
namespace {

void print_material_progress(const std::string& job_id, size_t i, size_t n, const LineWriter& out) {
    json::Object payload;
    payload.emplace("phase", "检查并准备 UV · " + std::to_string(i + 1) + "/" + std::to_string(n));
    payload.emplace("progress", 0.55 + 0.25 * static_cast<double>(i) / static_cast<double>(std::max<size_t>(n, 1)));
    print_event(job_id, json::Value(std::move(payload)), out);
}

// The smallest set whose check over all objects is valid, if any (sets ascending, so 0 comes first).
std::optional<uint32_t> find_next_valid_uv_set(const Model& model, uint64_t material, const std::vector<uint32_t>& sets,
                                               const std::vector<uint64_t>& objects) {
    for (uint32_t set : sets) {
        if (check_material_uvs(model, material, set, objects).valid) return set;
    }
    return std::nullopt;
}

// What one material gets: a set kept from the source, or a generated one (or the failure to generate it).
struct MaterialPlan {
    uint32_t kept = 0;
    std::optional<Result<GeneratedUvs>> generated;
};

// The triangles of each listed material, in model order, from one pass over the model.
std::vector<std::vector<size_t>> triangles_by_material(const Model& model, const std::vector<uint64_t>& materials) {
    std::unordered_map<uint64_t, size_t> position;
    for (size_t i = 0; i < materials.size(); ++i) position.emplace(materials[i], i);
    std::vector<std::vector<size_t>> lists(materials.size());
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        auto found = position.find(model.triangles[t].material);
        if (found != position.end()) lists[found->second].push_back(t);
    }
    return lists;
}

// Reads the model only: the materials' triangles are disjoint, and the model changes only on the calling
// thread of prepare_uvs, for materials already planned.
MaterialPlan plan_material(const Model& model, uint64_t material, std::string_view mode,
                           const std::vector<uint64_t>& objects, std::vector<size_t> triangles, uint32_t atlas_threads) {
    const std::vector<uint32_t> sets = collect_material_uv_sets(model, material);
    MaterialPlan plan;
    if (mode == kUvModeStrictSource) {
        plan.kept = sets.empty() ? 0 : sets.front();
        return plan;
    }
    if (mode != kUvModeRegenerateAll) {
        if (auto valid = find_next_valid_uv_set(model, material, sets, objects)) {
            plan.kept = *valid;
            return plan;
        }
    }
    // Memory that runs out from here on, on this thread or the unwrapper's, is this material's to report.
    const MaterialUnwrap unwrapping(material);
    plan.generated.emplace(compute_material_uvs(model, material, std::move(triangles), atlas_threads));
    return plan;
}

// Triangles of materials planned side by side at most (a single larger material is planned alone), so that
// several large unwraps do not hold their memory at once.
constexpr size_t kTrianglesPlannedTogether = size_t{1} << 18;

// The CPUs the import may keep busy: its affinity, or oneTBB's limit where that is tighter.
unsigned cpu_budget() {
    const int pool = tbb::this_task_arena::max_concurrency();
    return std::max(1u, std::min(platform::usable_cpu_count(), static_cast<unsigned>(std::max(pool, 1))));
}

// One thread budget for the materials planned side by side: each unwrap gets its share of the CPUs, so that each
// material runs on one thread when as many materials as CPUs are planned at once, and a material too heavy to be
// planned beside others keeps them all.
uint32_t atlas_threads(unsigned cpus, size_t side_by_side, size_t weight) {
    const size_t fit_beside = std::max<size_t>(1, kTrianglesPlannedTogether / std::max<size_t>(weight, 1));
    const size_t together = std::max<size_t>(1, std::min(side_by_side, fit_beside));
    return static_cast<uint32_t>(std::max<size_t>(1, cpus / together));
}

}  // namespace

std::vector<uint64_t> list_used_materials(const Model& model) {
    std::vector<bool> used(model.materials.size(), false);
    std::set<uint64_t> used_ids;  // ids beyond the list (not produced by the importers) are still compared
    for (const Triangle& triangle : model.triangles) {
        if (triangle.material < used.size()) {
            used[triangle.material] = true;
        } else {
            used_ids.insert(triangle.material);
        }
    }
    std::vector<uint64_t> list;
    for (const Named& material : model.materials) {
        const bool in_use = material.id < used.size() ? used[material.id] : used_ids.contains(material.id);
        if (in_use) list.push_back(material.id);
    }
    return list;
}

std::vector<uint32_t> collect_material_uv_sets(const Model& model, uint64_t material) {
    std::set<uint32_t> sets;
    for (const Triangle& triangle : model.triangles) {
        if (triangle.material != material) continue;
        for (const auto& entry : triangle.uvs) sets.insert(entry.first);
    }
    return {sets.begin(), sets.end()};
}

std::vector<size_t> collect_material_triangles(const Model& model, uint64_t material) {
    std::vector<size_t> list;
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        if (model.triangles[t].material == material) list.push_back(t);
    }
    return list;
}

Result<ChosenUvSets> prepare_uvs(Model& model, std::string_view mode, const std::string& job_id, const LineWriter& out) {
    std::vector<uint64_t> objects;
    objects.reserve(model.objects.size());
    for (const Named& object : model.objects) objects.push_back(object.id);
    const std::vector<uint64_t> used = list_used_materials(model);

    std::vector<std::vector<size_t>> triangles = triangles_by_material(model, used);
    std::vector<size_t> weights(used.size());
    for (size_t i = 0; i < used.size(); ++i) weights[i] = triangles[i].size() + 1;
    // A material listed twice (possible in a hand-made model.json) sees its own first set the second time,
    // so such a list is prepared one material after the other, each from the model as it is by then.
    const bool independent = std::set<uint64_t>(used.begin(), used.end()).size() == used.size();

    // Materials are planned ahead on several threads and taken over strictly in list order, so the progress
    // events, the model's changes and the first failure are those of one material after the other. The
    // unwrapper's own threads come out of the same budget: the planned materials share the CPUs.
    ChosenUvSets chosen;
    std::optional<Failure> failure;
    const Model& source = model;
    const unsigned cpus = cpu_budget();
    const size_t side_by_side = independent ? std::min<size_t>(cpus, used.size()) : 1;
    run_ordered<MaterialPlan>(
        used.size(), static_cast<unsigned>(side_by_side), kTrianglesPlannedTogether,
        [&](size_t i) { return weights[i]; },
        [&](size_t i) {
            std::vector<size_t> list =
                independent ? std::move(triangles[i]) : collect_material_triangles(source, used[i]);
            return plan_material(source, used[i], mode, objects, std::move(list),
                                 atlas_threads(cpus, side_by_side, weights[i]));
        },
        [&](size_t i) { print_material_progress(job_id, i, used.size(), out); },
        [&](size_t i, MaterialPlan plan) {
            const uint64_t material = used[i];
            if (!plan.generated) {
                chosen[material] = plan.kept;
                return true;
            }
            if (!*plan.generated) {
                failure = plan.generated->failure();
                return false;
            }
            store_material_uvs(model, material, **plan.generated);
            chosen[material] = (*plan.generated)->set;
            return true;
        });
    if (failure) return *failure;
    return chosen;
}

}  // namespace veko
