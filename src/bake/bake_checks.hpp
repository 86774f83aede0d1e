#pragma once
// The checks a bake job passes before any map is baked: option ranges, selection, indices, memory, disk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/options.hpp"
#include "model/model.hpp"
#include "platform/disks.hpp"
#include "support/result.hpp"

namespace veko {

// True when a present value is not finite or lies outside low ≤ v ≤ high (32-bit comparison).
bool check_strength_ranges(std::optional<float> first, std::optional<float> second, float low, float high);

// Every option within its range, else "烘焙参数不合法".
Status validate_bake_options(const Options& options);

// Objects, materials and at least one map selected, else "请选择材质和输出类型".
Status check_bake_selection(const Options& options);

// Every selected object and material exists in the model, else "对象或材质编号无效".
Status check_bake_indices(const Options& options, const Model& model);

// The number of the eight map flags that are set, at least 1.
uint64_t count_selected_maps(const Options& options);

// resolution² × 96 + triangles × 1024 bytes.
uint64_t estimate_memory_bytes(uint64_t pixels, uint64_t triangles);

// Fails with "系统内存不足：预计需要 {} MiB，可用 {} MiB" when need > ⌊available × 7 ÷ 10⌋.
Status check_memory(uint64_t need, uint64_t available);

// Three fifths of the raw sample bytes of every PNG one material writes, times the number of material entries.
uint64_t estimate_output_bytes(const Options& options, uint64_t pixels);

// The disk whose mount point is the longest byte prefix of `path` (the last listed among equals), or none.
std::optional<platform::Disk> pick_output_disk(const std::vector<platform::Disk>& disks, const std::string& path);

// Fails with "磁盘空间不足：预计输出约 {} MiB，{} 可用 {} MiB" when the disk holding `path` has less space
// than `estimate`; passes when no disk holds it.
Status check_disk_space(uint64_t estimate, const std::vector<platform::Disk>& disks, const std::string& path);

}  // namespace veko
