/*
 * Checks the model.json text that serialize_model and serialize_triangle write: key order, float
 * forms, UV set keys, the empty model, and stopping at the first sink failure. It also checks that
 * a long triangle list, which may be laid out in pieces, gives the same text as one writer going
 * through it triangle by triangle. It covers canonical_corner_positions and serialize_named_value
 * as well.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "model/corner_positions.hpp"
#include "model/model_json_write.hpp"
#include "model/model_value_json.hpp"
#include "sample_model.hpp"
#include "support/json_write.hpp"

namespace veko {
namespace {

// Writes one triangle on its own, and reads the sink text only after finish succeeds, so anything
// the writer still holds has been handed to the sink.
std::string triangle_text(const Triangle& triangle) {
    StringSink sink;
    json::StreamWriter writer(sink);
    serialize_triangle(triangle, writer);
    EXPECT_TRUE(writer.finish().ok());
    return sink.text;
}

// sample_model sets UV sets in the order 0, 10, 2, yet they print as "0","2","10": numeric
// ascending, not string order. Float32 values take their shortest form, so 0.1f prints 0.1,
// 0.000001 stays fixed and 1e-7 takes the exponent.
TEST(ModelJsonWrite, TriangleKeysInDeclarationOrderAndSetsAscending) {
    const Model model = testing::sample_model();
    EXPECT_EQ(triangle_text(model.triangles[0]),
              "{\"positions\":[[0.0,0.0,0.0],[1.0,0.0,0.0],[0.0,1.0,0.1]],"
              "\"normals\":[[0.0,0.0,1.0],[0.0,0.0,1.0],[0.0,0.0,1.0]],"
              "\"uvs\":{\"0\":[[0.0,0.0],[1.0,0.0],[0.0,1.0]],"
              "\"2\":[[0.1,0.2],[0.3,0.4],[0.000001,1e-7]],"
              "\"10\":[[0.5,0.25],[0.75,0.25],[0.5,0.125]]},"
              "\"object\":0,\"material\":0,\"sourceFace\":0}");
    // Negative zero keeps its sign; large values take the exponent form; no UV set is an empty object.
    EXPECT_EQ(triangle_text(model.triangles[1]),
              "{\"positions\":[[-2.5,0.0,0.0],[-1.5,0.0,0.0],[-0.0,1e+13,3.4028235e+38]],"
              "\"normals\":[[0.0,0.0,1.0],[-0.0,0.6,-0.8],[0.0,0.0,1.0]],"
              "\"uvs\":{},\"object\":1,\"material\":1,\"sourceFace\":3}");
}

// Top-level keys follow the model's field order, not byte order. Quotes, tabs and newlines are
// escaped, while non-ASCII text passes through. generatedChannels, given as {10,1},{2,3}, prints
// "2" before "10".
TEST(ModelJsonWrite, WholeModelIsOneCompactObject) {
    Model model = testing::sample_model();
    model.triangles.resize(1);
    model.triangles[0].uvs.clear();
    EXPECT_EQ(testing::model_text(model),
              "{\"name\":\"crate \\\"A\\\"\","
              "\"objects\":[{\"id\":0,\"name\":\"body\"},{\"id\":1,\"name\":\"\"}],"
              "\"materials\":[{\"id\":0,\"name\":\"wood\"},{\"id\":1,\"name\":\"metal\\ttrim\"},"
              "{\"id\":2,\"name\":\"默认材质\"}],"
              "\"triangles\":[{\"positions\":[[0.0,0.0,0.0],[1.0,0.0,0.0],[0.0,1.0,0.1]],"
              "\"normals\":[[0.0,0.0,1.0],[0.0,0.0,1.0],[0.0,0.0,1.0]],\"uvs\":{},"
              "\"object\":0,\"material\":0,\"sourceFace\":0}],"
              "\"bounds\":[[-2.5,0.0,0.0],[9.0,1e+13,3.4028235e+38]],"
              "\"units\":\"模型单位\",\"degenerateFaces\":2,\"degenerateExamples\":[\"face 7\",\"face 9\"],"
              "\"warnings\":[\"line\\nbreak\"],\"sourceFormat\":\"obj\","
              "\"generatedChannels\":{\"2\":3,\"10\":1}}");
}

// A default Model's non-finite bounds print as null in all six places, and every list or map
// prints empty rather than being left out.
TEST(ModelJsonWrite, EmptyModelKeepsInfiniteBoundsAsNull) {
    EXPECT_EQ(testing::model_text(Model{}),
              "{\"name\":\"\",\"objects\":[],\"materials\":[],\"triangles\":[],"
              "\"bounds\":[[null,null,null],[null,null,null]],\"units\":\"\",\"degenerateFaces\":0,"
              "\"degenerateExamples\":[],\"warnings\":[],\"sourceFormat\":\"\",\"generatedChannels\":{}}");
}

// Fails every write with the same status while counting calls and offered bytes, so a test can see
// how often the writer handed data over.
class FailingSink final : public ByteSink {
public:
    Status write(std::string_view bytes) override {
        ++writes;
        written += bytes.size();
        return fail("No space left on device (os error 28)");
    }
    int writes = 0;
    size_t written = 0;
};

// Short lists are written triangle by triangle, long ones laid out in pieces on all cores.
constexpr size_t kListLengths[] = {1000, 30011};

// For both list lengths, the sink's message must come back unchanged, the sink must be called only
// once, and finish must keep reporting the same error.
TEST(ModelJsonWrite, StopsAtTheFirstSinkFailure) {
    for (size_t length : kListLengths) {
        Model model = testing::sample_model();
        // Fills the list up to length with copies of triangle 0.
        model.triangles.resize(length, model.triangles[0]);
        FailingSink sink;
        json::StreamWriter writer(sink);
        const Status status = serialize_model(model, writer);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "No space left on device (os error 28)");
        EXPECT_EQ(sink.writes, 1) << length;  // the first full block failed; nothing more was handed over
        EXPECT_EQ(writer.finish().error(), "No space left on device (os error 28)");
    }
}

// Each triangle differs in its second corner's x and in sourceFace, so a piece placed out of
// order, dropped or repeated would change the text.
TEST(ModelJsonWrite, LongListIsTheTextOfOneWriterGoingThroughIt) {
    for (size_t length : kListLengths) {
        Model model = testing::sample_model();
        const std::vector<Triangle> kinds = model.triangles;
        model.triangles.clear();
        for (size_t i = 0; i < length; ++i) {
            Triangle t = kinds[i % kinds.size()];
            t.positions[1][0] = static_cast<float>(i) * 0.1f;
            t.sourceFace = i;
            model.triangles.push_back(t);
        }
        StringSink one_by_one;
        json::StreamWriter writer(one_by_one);
        for (const Triangle& t : model.triangles) serialize_triangle(t, writer);
        ASSERT_TRUE(writer.finish().ok());
        // Renders the model with an empty triangle list, then inserts the one-by-one text before
        // the closing bracket. The key text is 14 bytes, so find plus 13 is the index of ']'.
        std::string expected = testing::model_text(Model{model.name, model.objects, model.materials, {}, model.bounds,
                                                         model.units, model.degenerateFaces, model.degenerateExamples,
                                                         model.warnings, model.sourceFormat, model.generatedChannels});
        const std::string empty_list = "\"triangles\":[]";
        expected.insert(expected.find(empty_list) + empty_list.size() - 1, one_by_one.text);
        EXPECT_EQ(testing::model_text(model), expected) << length;
    }
}

// Compares bit patterns because -0.0 == 0.0 as floats, so a plain float compare could not see a
// kept sign. All three -0.0 values must come out as +0.0.
TEST(ModelValues, CanonicalCornerPositionsClearNegativeZero) {
    Triangle t;
    t.positions = {Vec3{-0.0f, 1.5f, -2.0f}, Vec3{0.0f, -0.0f, 3.0f}, Vec3{4.0f, 5.0f, -0.0f}};
    const auto corners = canonical_corner_positions(t);
    const float expected[9] = {0.0f, 1.5f, -2.0f, 0.0f, 0.0f, 3.0f, 4.0f, 5.0f, 0.0f};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(corners[i]), std::bit_cast<uint32_t>(expected[i])) << i;
    }
}

TEST(ModelValues, NamedValueHasIdAndName) {
    // Keys are written id then name.
    EXPECT_EQ(json::to_compact(serialize_named_value({7, "bolt"})), "{\"id\":7,\"name\":\"bolt\"}");
}

}  // namespace
}  // namespace veko
