#pragma once
// Our OBJ/MTL reader: geometry of an OBJ file with separate position, texture and normal indices per face
// corner, polygons as written (no triangulation), point (p) and line (l) elements ignored, and the material
// names of the MTL files that its mtllib lines name (resolved beside the OBJ file).
//
// Grammar: one statement per line (a line ends at LF, CR LF or a lone CR; a leading byte-order mark is
// skipped), tokens at ASCII blanks, "#" starts a comment. v x y z [w] or v x y z r g b;
// vt u [v [w]]; vn x y z; f with corners p, p/t, p//n or p/t/n (1-based, negative counts back from the
// latest element); o and g start a new mesh; mtllib names one MTL file (tokens joined with one blank); other
// statements are ignored. In an MTL file only "newmtl name" matters.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace veko {

// A reader failure; its text is what the user sees.
enum class ObjError {
    OpenFileFailed,
    ReadError,
    UnrecognizedCharacter,
    PositionParse,
    ZeroScaling,
    ColorParse,
    NormalParse,
    TexcoordParse,
    FaceParse,
    MaterialParse,
    InvalidObjectName,
    InvalidPolygon,
    FaceVertexOutOfBounds,
    FaceTexcoordOutOfBounds,
    FaceNormalOutOfBounds,
    FaceColorOutOfBounds,
    InvalidLoadOptions,
    GenericFailure,
};

std::string_view obj_error_text(ObjError error);

inline constexpr uint32_t kNoObjIndex = UINT32_MAX;

// The faces of one o/g section, in file order: their corners are entries firstCorner onwards of the
// file-wide corner lists.
struct ObjMesh {
    uint64_t firstCorner = 0;
    uint64_t faceCount = 0;
    std::vector<uint32_t> faceVertexCounts;  // empty when every face has three corners
    friend bool operator==(const ObjMesh&, const ObjMesh&) = default;
};

// Corner lists hold one entry per face corner; a corner without a texture or normal index holds
// kNoObjIndex. The indices refer to the file-wide attribute lists.
struct ObjGeometry {
    std::vector<float> positions;  // three per vertex
    std::vector<float> texcoords;  // two per entry (u, v)
    std::vector<float> normals;    // three per entry
    std::vector<uint32_t> positionIndices;
    std::vector<uint32_t> texcoordIndices;
    std::vector<uint32_t> normalIndices;
    std::vector<ObjMesh> meshes;   // their faces, mesh after mesh, are the file's f lines in order
    std::vector<std::string> mtllibNames;
};

struct ObjReadResult {
    Result<ObjGeometry> geometry = fail("");
    // Material names in MTL order (repeats kept), or the failure of the material files.
    std::optional<ObjError> materialError;
    std::vector<std::string> materialNames;
    // A material file that must not be read at all (not a regular file, or more than the caller allows):
    // the whole load fails with this text.
    std::optional<std::string> inputFailure;
};

// What the caller holds the input files to.
struct ObjInputBounds {
    uint64_t modelBytes = UINT64_MAX;  // the model file is read no further
    // Called with the material files' total size before any of them is read; its failure ends the read.
    std::function<Status(uint64_t)> materialFiles;
};

// Bytes read at a time; blocks of whole lines are parsed side by side.
inline constexpr size_t kObjBlockSize = size_t{4} << 20;

// The file's geometry, or its first failure; the materials only when the geometry was read. Once `abandon`
// is set (by a caller that no longer needs the answer) reading stops early with an incomplete result.
ObjReadResult read_obj(const std::string& path, size_t block_size = kObjBlockSize,
                       const std::atomic<bool>* abandon = nullptr, const ObjInputBounds& bounds = {});

}  // namespace veko
