#pragma once
// The OBJ pre-scan: the facts of an OBJ file that the geometry reader does not keep (which object and which
// usemtl name each face line belongs to, which corners carry texture and normal indices).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace veko {

inline constexpr int32_t kNoObjMaterial = -1;

// One accepted `f` line.
struct ObjFaceRecord {
    uint32_t object = 0;                // index into ObjScan::objects
    int32_t material = kNoObjMaterial;  // index into ObjScan::usemtlNames, or kNoObjMaterial
    bool hasUV = false;                 // all three corners carry a texture index
    std::array<bool, 3> hasNormal{};    // per corner: a normal index
};

struct ObjScan {
    std::vector<std::string> objects{"默认对象"};  // entry 0 owns the faces before the first o/g line
    std::vector<std::string> usemtlNames;          // non-empty usemtl names, first use only
    std::vector<std::string> mtllibNames;          // non-empty mtllib arguments, repeats kept
    std::vector<ObjFaceRecord> faces;              // in file order
};

// Reads the file line by line through an 8 KiB buffer, no further than `limit` bytes. Fails with the text of
// open_regular_file, the system's text of a failed read, "stream did not contain valid UTF-8", or
// "源面 {} 不是三角形，请三角化后导出" for a face line that does not hold exactly three vertices.
Result<ObjScan> scan_obj_file(const std::string& path, uint64_t limit = UINT64_MAX);

}  // namespace veko
