#include "model/uv_prepare.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <optional>
#include <set>

#include "model/uv_check.hpp"

namespace veko {
namespace {

void print_material_progress(const std::string& job_id, size_t i, size_t n, const LineWriter& out) {
    json::Object payload;
    payload.emplace("phase", "检查并准备 UV · " + std::to_string(i + 1) + "/" + std::to_string(n));
    payload.emplace("progress", 0.55 + 0.25 * static_cast<double>(i) / static_cast<double>(std::max<size_t>(n, 1)));
    print_event(job_id, json::Value(std::move(payload)), out);
}

// The smallest set whose check over all objects is valid, if any (sets ascending, so 0 comes first).
// `first_valid`: the check of the first set, when it was made already.
std::optional<uint32_t> find_next_valid_uv_set(const Model& model, uint64_t material, const std::vector<uint32_t>& sets,
                                               const std::vector<uint64_t>& objects, std::optional<bool> first_valid) {
    for (size_t k = 0; k < sets.size(); ++k) {
        const bool valid = k == 0 && first_valid ? *first_valid : check_material_uvs(model, material, sets[k], objects).valid;
        if (valid) return sets[k];
    }
    return std::nullopt;
}

// Each used material's sets, and (when sets are kept where valid) the check of its first set, made side by
// side up front: the usual import keeps every material's first set, so those checks are all it makes. They
// stay true while the loop goes on, as unwrapping a material changes only that material's triangles.
struct MaterialOutlook {
    std::vector<uint32_t> sets;
    std::optional<bool> first_valid;
};

std::vector<MaterialOutlook> look_ahead(const Model& model, const std::vector<uint64_t>& used,
                                        const std::vector<uint64_t>& objects, bool check_first) {
    std::vector<MaterialOutlook> outlook(used.size());
    tbb::parallel_for(size_t{0}, used.size(), [&](size_t i) {
        outlook[i].sets = collect_material_uv_sets(model, used[i]);
        if (check_first && !outlook[i].sets.empty())
            outlook[i].first_valid = check_material_uvs(model, used[i], outlook[i].sets.front(), objects).valid;
    });
    return outlook;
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

    const bool keep_valid = mode != kUvModeStrictSource && mode != kUvModeRegenerateAll;
    const std::vector<MaterialOutlook> outlook = look_ahead(model, used, objects, keep_valid);
    ChosenUvSets chosen;
    for (size_t i = 0; i < used.size(); ++i) {
        const uint64_t material = used[i];
        print_material_progress(job_id, i, used.size(), out);
        const std::vector<uint32_t>& sets = outlook[i].sets;
        if (mode == kUvModeStrictSource) {
            chosen[material] = sets.empty() ? 0 : sets.front();
            continue;
        }
        if (keep_valid) {
            if (auto valid = find_next_valid_uv_set(model, material, sets, objects, outlook[i].first_valid)) {
                chosen[material] = *valid;
                continue;
            }
        }
        Result<uint32_t> generated = generate_material_uvs(model, material);
        if (!generated) return generated.failure();
        chosen[material] = *generated;
    }
    return chosen;
}

}  // namespace veko
