#pragma once
// Exhausted memory while materials are unwrapped. The unwrapper (xatlas) runs threads of its own and cannot
// unwind from a failed allocation, so no error travels back to the import: the thread that finds memory (or a
// thread to start) missing ends the process itself, with the error event of the material it unwraps.

#include <cstdint>
#include <string>
#include <string_view>

namespace veko {

// The unwrap of one material on the calling thread, for as long as this lives. The unwrapper's own threads
// for the material's atlas belong to it too (the bridge hands it to them).
class MaterialUnwrap {
public:
    explicit MaterialUnwrap(uint64_t material);
    ~MaterialUnwrap();
    MaterialUnwrap(const MaterialUnwrap&) = delete;
    MaterialUnwrap& operator=(const MaterialUnwrap&) = delete;

    uint64_t material() const { return material_; }

    // The unwrap the calling thread serves: its own, or that of the atlas whose worker it is; null outside one.
    static MaterialUnwrap* current();

private:
    uint64_t material_;
    MaterialUnwrap* outer_;
};

// The material's out-of-memory message, "材质 {material} 自动 UV 生成失败：…", in two pieces around the number.
inline constexpr std::string_view kUnwrapOutOfMemoryHead = "材质 ";
inline constexpr std::string_view kUnwrapOutOfMemoryTail =
    " 自动 UV 生成失败：展开器内存不足，请关闭其它程序后重试，或将模型拆分为更小的部分";

std::string unwrap_out_of_memory_message(uint64_t material);

// From now on, for the rest of the process, memory that runs out on a thread serving a MaterialUnwrap ends the
// process with that material's out-of-memory error event for `job_id` and exit code 1: one line, from the first
// thread to get there, while the others wait. Elsewhere exhausted memory aborts the process as before. For the
// import command, whose output folder is written only after the UVs are ready, so it stays as it was.
void end_unwraps_out_of_memory_with_event(const std::string& job_id);

}  // namespace veko
