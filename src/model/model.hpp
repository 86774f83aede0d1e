#pragma once
// The imported triangle model: what model.json holds and every later task reads.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace veko {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
// The (u, v) of a triangle's three corners in one UV set.
using UvTriple = std::array<Vec2, 3>;

// A triangle's UV sets: UV-set number to the corners' (u, v), kept in ascending set order.
// Most triangles carry one or two sets, so it is a sorted vector rather than a tree.
class UvSets {
public:
    using Entry = std::pair<uint32_t, UvTriple>;

    const UvTriple* find(uint32_t set) const;
    bool contains(uint32_t set) const { return find(set) != nullptr; }
    // Inserts the set, or replaces its corners when it is present already.
    void set(uint32_t set, const UvTriple& corners);
    bool erase(uint32_t set);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    void reserve(size_t n) { entries_.reserve(n); }
    void clear() { entries_.clear(); }

    friend bool operator==(const UvSets&, const UvSets&) = default;

private:
    std::vector<Entry> entries_;
};

// An entry of a model's objects or materials: its position in the list and its display name.
struct Named {
    uint64_t id = 0;
    std::string name;
    friend bool operator==(const Named&, const Named&) = default;
};

struct Triangle {
    std::array<Vec3, 3> positions{};  // corners in winding order
    std::array<Vec3, 3> normals{};    // one unit normal per corner
    UvSets uvs;                       // v grows upward (OBJ convention)
    uint64_t object = 0;
    uint64_t material = 0;
    uint64_t sourceFace = 0;
    friend bool operator==(const Triangle&, const Triangle&) = default;
};

// Axis-aligned box; starts inverted at ±infinity and widens over kept corners.
struct Bounds {
    Vec3 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity()};
    Vec3 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity()};
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct Model {
    std::string name;
    std::vector<Named> objects;
    std::vector<Named> materials;
    std::vector<Triangle> triangles;
    Bounds bounds;
    std::string units;
    uint64_t degenerateFaces = 0;
    std::vector<std::string> degenerateExamples;
    std::vector<std::string> warnings;
    std::string sourceFormat;
    std::map<uint64_t, uint32_t> generatedChannels;  // material id to generated UV-set number
    friend bool operator==(const Model&, const Model&) = default;
};

}  // namespace veko
