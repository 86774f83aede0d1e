/*
 * Tests reading a model from JSON in its keyed object form and in its positional array form. The
 * checks cover round trips through the writer, defaults for optional keys, skipping of unknown
 * keys, float conversion, and exact error messages with line and column. A second group reads the
 * triangle list in pieces, through read_model_json with a piece size and through
 * read_model_json_in_pieces, and requires the serial reader's model on good input and its exact
 * message on bad input. Documents are written to a temporary file and opened first; the last test
 * checks the descriptor is closed on success and on failure.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <bit>
#include <cmath>
#include <limits>

#include "helpers/run_worker.hpp"
#include "model/model_json_pieces.hpp"
#include "model/model_json_read.hpp"
#include "model/model_json_write.hpp"
#include "sample_model.hpp"
#include "support/byte_source.hpp"

namespace veko {
namespace {

// Reads `text` as a host would: from a file, through read_model_json.
Result<Model> read_text(const std::string& text) {
    testing::TempDir dir;
    const std::string path = dir.file("model.json");
    testing::write_file(path, text);
    // An open failure is passed on unchanged as the read error.
    auto file = open_for_reading(path);
    if (!file) return file.failure();
    return read_model_json(std::move(file).value());
}

// Success maps to "(read)", so success and every message can sit in one table of expected strings.
std::string read_error(const std::string& text) {
    auto model = read_text(text);
    return model ? std::string("(read)") : model.error();
}

// Reads one record straight from memory with the given deserializer; after a successful read it
// still calls finish, so text left over after the record becomes the error.
template <class Record, class Read>
std::string record_error(std::string_view text, Read read) {
    json::Reader reader(ByteSource::from_memory(text));
    Record record;
    Status status = read(reader, record);
    if (status) status = reader.finish();
    return status ? std::string("(read)") : status.error();
}

// Every case in the tables is one line, so only the column varies; it counts the bytes read when
// the fault was found, e.g. at(4) right after "true".
std::string at(size_t column) { return " at line 1 column " + std::to_string(column); }

// Comparing bit patterns tells -0.0 from 0.0 and checks the exact rounding, which == on floats
// cannot.
uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

// Triangles whose coordinates take every length of digits, enough of them to cross many read buffers and
// to have the triangle list sized from its first part.
Model varied_model(size_t count) {
    Model model = testing::sample_model();
    for (size_t i = 0; i < count; ++i) {
        Triangle t = model.triangles[i % model.triangles.size()];
        // s starts at -91.3 and rises by 0.37 per triangle, so divided, scaled and passed through
        // sin and cos it yields many digit lengths.
        const float s = static_cast<float>(i) * 0.37f - 91.3f;
        t.positions[0] = {s, s / 7.0f, s * 1e-3f};
        t.normals[2] = {std::sin(s), std::cos(s), -0.0f};
        // Every third triangle gets an extra UV set keyed 10, so the records differ in shape as
        // well as in numbers.
        if (i % 3 == 0) t.uvs.set(10, {Vec2{s / 100.0f, 1.0f}, Vec2{0.5f, 0.25f}, Vec2{1e-7f, 0.0f}});
        // sourceFace grows by 3 per triangle, keeping every value distinct.
        t.sourceFace = i * 3;
        model.triangles.push_back(t);
    }
    return model;
}

TEST(ModelJsonRead, RoundTripOfRealLookingModels) {
    for (const Model& model : {testing::sample_model(), varied_model(20000)}) {
        const std::string text = testing::model_text(model);
        auto read = read_text(text);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_TRUE(*read == model);
        EXPECT_EQ(testing::model_text(*read), text);  // also tells -0.0 from 0.0, which == does not
    }
    auto read = read_text(testing::model_text(testing::sample_model()));
    ASSERT_TRUE(read.ok());
    // The read keeps the sign bit of these negative zeros.
    EXPECT_EQ(bits(read->triangles[1].normals[1][0]), bits(-0.0f));
    EXPECT_EQ(bits(read->triangles[1].positions[2][0]), bits(-0.0f));
    ASSERT_EQ(read->triangles[0].uvs.size(), 3u);
    EXPECT_TRUE(read->triangles[1].uvs.empty());
}

// Holds only the six keys that must be present; every other field is left to its default.
constexpr const char* kMinimalModel =
    "{\"name\":\"m\",\"objects\":[],\"materials\":[],\"triangles\":[],\"bounds\":[[0,0,0],[1,1,1]],\"units\":\"u\"}";

Model minimal_model() {
    Model model;
    model.name = "m";
    model.bounds = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    model.units = "u";
    return model;
}

TEST(ModelJsonRead, MissingOptionalKeysTakeTheirDefaults) {
    auto read = read_text(kMinimalModel);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(*read == minimal_model());
    // The six required values alone in the array form read the same.
    read = read_text("[\"m\",[],[],[],[[0,0,0],[1,1,1]],\"u\"]  \n");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(*read == minimal_model());
}

TEST(ModelJsonRead, ArrayFormsOfEveryRecord) {
    const std::string triangle_object =
        "{\"sourceFace\":9,\"object\":0,\"material\":1,\"uvs\":{\"10\":[[1,2],[3,4],[5,6]],\"2\":[[0,0],[0,1],[1,0]]},"
        "\"normals\":[[0,0,1],[0,0,1],[0,0,1]],\"positions\":[[0,0,0],[1,0,0],[0,1,0]]}";
    const std::string triangle_array =
        "[[[0,0,0],[1,0,0],[0,1,0]],[[0,0,1],[0,0,1],[0,0,1]],{\"2\":[[0,0],[0,1],[1,0]],"
        "\"10\":[[1,2],[3,4],[5,6]]},0,1,9]";
    // Records mix forms freely: named items as objects or as [id,name] pairs, and a triangle
    // either keyed in any order or as an array of positions, normals, uvs, object, material and
    // sourceFace. The model array adds the five optional values after units.
    const std::string text = "[\"m\",[{\"id\":0,\"name\":\"o\"}],[[0,\"a\"],{\"name\":\"b\",\"id\":1}],[" +
                             triangle_object + "," + triangle_array +
                             "],[[0,0,0],[1,1,1]],\"u\",3,[\"e\"],[\"w\"],\"obj\",{\"10\":2,\"2\":5,\"10\":4}]";
    auto read = read_text(text);
    ASSERT_TRUE(read.ok()) << read.error();

    Model expected = minimal_model();
    expected.objects = {{0, "o"}};
    expected.materials = {{0, "a"}, {1, "b"}};
    // Both triangle texts must read to this same triangle, with object left at 0.
    Triangle t;
    t.positions = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}};
    t.normals = {Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0, 0, 1}};
    t.uvs.set(10, {Vec2{1, 2}, Vec2{3, 4}, Vec2{5, 6}});
    t.uvs.set(2, {Vec2{0, 0}, Vec2{0, 1}, Vec2{1, 0}});
    t.material = 1;
    t.sourceFace = 9;
    expected.triangles = {t, t};
    expected.degenerateFaces = 3;
    expected.degenerateExamples = {"e"};
    expected.warnings = {"w"};
    expected.sourceFormat = "obj";
    expected.generatedChannels = {{2, 5}, {10, 4}};  // a key written twice keeps its last value
    EXPECT_TRUE(*read == expected);
}

TEST(ModelJsonRead, ExtraKeysAtEveryLevelAreSkipped) {
    Model model = testing::sample_model();
    std::string text = testing::model_text(model);
    // Inserts extra text right after the first occurrence of a marker and fails the test if the
    // marker is absent.
    auto insert_after = [&](const std::string& marker, const std::string& extra) {
        const size_t at_marker = text.find(marker);
        ASSERT_NE(at_marker, std::string::npos) << marker;
        text.insert(at_marker + marker.size(), extra);
    };
    // The first marker is the opening brace, so an unknown key with nested arrays, objects, null
    // and an escaped quote comes before name and must be skipped whole.
    insert_after("{", "\"Name\":{\"deep\":[1,[2,[3,{\"x\":null}]],\"s\\\"\"]},");
    // An extra key inside a named record, after its id.
    insert_after("{\"id\":1,", "\"tag\":[true,false],");
    insert_after("\"triangles\":[{", "\"position\":[[0,0,0],[0,0,0],[0,0,0]],");  // near-miss key, skipped
    // An extra number key after sourceFace, exponent form included.
    insert_after("\"sourceFace\":0", ",\"color\":-1.5e3");
    auto read = read_text(text);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(*read == model);
}

TEST(ModelJsonRead, FloatsAcceptAnyNumber) {
    struct Case {
        const char* text;
        float value;
    };
    // Out-of-range values become infinity and tiny ones become zero; neither is an error.
    const Case cases[] = {
        {"0.1", 0.1f},
        {"16777217", 16777216.0f},  // integer to the nearest float
        {"-0.0", -0.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"1e39", std::numeric_limits<float>::infinity()},
        {"-1e39", -std::numeric_limits<float>::infinity()},
        {"1e-50", 0.0f},
    };
    for (const auto& c : cases) {
        // Each number becomes the first coordinate of bounds.min, a float field.
        const std::string text = std::string("{\"name\":\"m\",\"objects\":[],\"materials\":[],\"triangles\":[],"
                                             "\"bounds\":[[") + c.text + ",0,0],[1,1,1]],\"units\":\"u\"}";
        auto read = read_text(text);
        ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
        EXPECT_EQ(bits(read->bounds.min[0]), bits(c.value)) << c.text;
    }
}

TEST(ModelJsonRead, ModelFaultsWithTheirPositions) {
    const std::string minimal = kMinimalModel;
    // Removing units leaves a valid object, and the missing-field error is reported at its end.
    const std::string without_units = minimal.substr(0, minimal.find(",\"units\"")) + "}";
    const std::string without_name_and_units = "{" + without_units.substr(without_units.find("\"objects\""));
    // A default Model is written with a null where a float is expected; the error points just past
    // the four letters of null.
    const std::string empty_written = testing::model_text(Model{});
    const std::string duplicate = "{\"name\":\"m\",\"name\" :\"n\"}";
    // The array form needs eleven elements: five is too few, twelve leaves trailing characters,
    // and eleven followed by ",]" is a trailing comma.
    const std::string five = "[\"m\",[],[],[],[[0,0,0],[1,1,1]]]";
    const std::string twelve = "[\"m\",[],[],[],[[0,0,0],[1,1,1]],\"u\",0,[],[],\"\",{},7]";
    const std::string eleven = twelve.substr(0, twelve.size() - 3);  // without ",7]"
    struct Case {
        std::string text;
        std::string message;
    };
    // Columns point just past the last byte read: the object's end for a missing field, the colon
    // of a repeated key, the bracket after a trailing comma, the first byte of a second document.
    const Case cases[] = {
        {without_units, "missing field `units`" + at(without_units.size())},
        {without_name_and_units, "missing field `name`" + at(without_name_and_units.size())},
        {empty_written, "invalid type: null, expected f32" + at(empty_written.find("null") + 4)},
        {minimal + " \r\n\t", "(read)"},
        {minimal + " x", "trailing characters" + at(minimal.size() + 2)},
        {minimal + minimal, "trailing characters" + at(minimal.size() + 1)},
        {five, "invalid length 5, expected struct Model with 11 elements" + at(five.size())},
        {twelve, "trailing characters" + at(twelve.size() - 1)},
        {eleven + ",]", "trailing comma" + at(eleven.size() + 2)},
        {duplicate, "duplicate field `name`" + at(duplicate.find(" :") + 2)},
        {"true", "invalid type: boolean `true`, expected struct Model" + at(4)},
        {"", "EOF while parsing a value" + at(0)},
        {"{\"name\":5}", "invalid type: integer `5`, expected a string" + at(10)},
        {"{\"objects\":{}}", "invalid type: map, expected a sequence" + at(12)},
        {"{\"objects\":[[0]]}", "invalid length 1, expected struct Named with 2 elements" + at(15)},
        {"{\"objects\":[{\"id\":-1}]}", "invalid value: integer `-1`, expected usize" + at(21)},
        {"{\"bounds\":[[0,0,0]]}", "invalid length 1, expected an array of length 2" + at(19)},
        {"{\"degenerateFaces\":null}", "invalid type: null, expected usize" + at(23)},
        {"{\"generatedChannels\":{\"1\":1.5}}", "invalid type: floating point `1.5`, expected u32" + at(30)},
        {"{\"generatedChannels\":{\"x\":1}}",
         "invalid value: expected key to be a number in quotes" + at(24)},
        {"{\n  \"name\": \"m\",\n  \"objects\": 5\n}",
         "invalid type: integer `5`, expected a sequence at line 4 column 0"},  // the line feed after 5 was read
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(ModelJsonRead, TriangleFaultsWithTheirPositions) {
    const std::string p = "[[0,0,0],[0,0,0],[0,0,0]]";  // 25 bytes
    struct Case {
        std::string text;
        std::string message;
    };
    // Up to its closing bracket, the five-element array is 1 + 25 + 1 + 25 + 3 + 2 + 2 + 1 = 60
    // bytes, so the missing sixth element is reported at column 60.
    const Case cases[] = {
        {"[" + p + "," + p + ",{},0,0,0]", "(read)"},
        {"[" + p + "," + p + ",{},0,0]", "invalid length 5, expected struct Triangle with 6 elements" + at(60)},
        {"[[[0,0],[0,0,0],[0,0,0]]," + p + ",{},0,0,0]", "invalid length 2, expected an array of length 3" + at(7)},
        {"[[[0,0,0,0],[0,0,0],[0,0,0]]]", "trailing characters" + at(10)},
        {"[[[0,0,0],[0,0,0]]]", "invalid length 2, expected an array of length 3" + at(18)},
        {"[[[0,0,0],[0,0,0],[0,0,null]]]", "invalid type: null, expected f32" + at(27)},
        {"[[[0,0,0],[0,0,0],[0,0,true]]]", "invalid type: boolean `true`, expected f32" + at(27)},
        {"[" + p + "," + p + ",{\"0\":[[0],[0,0],[0,0]]},0,0,0]",
         "invalid length 1, expected an array of length 2" + at(62)},
        {"[" + p + "," + p + ",{\"4294967296\":[]},0,0,0]",
         "invalid value: integer `4294967296`, expected u32" + at(66)},
        {"[" + p + "," + p + ",[],0,0,0]", "invalid type: sequence, expected a map" + at(54)},
        {"[" + p + "," + p + ",{},-1,0,0]", "invalid value: integer `-1`, expected usize" + at(59)},
        {"\"x\"", "invalid type: string \"x\", expected struct Triangle" + at(3)},
        {"{\"object\":0,\"object\":1}", "duplicate field `object`" + at(21)},
        {"{\"uvs\":{}}", "missing field `positions`" + at(10)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record_error<Triangle>(c.text, deserialize_triangle), c.message) << c.text;
    }
    // A named record in array form takes exactly two elements; a third element is reported as
    // trailing characters.
    EXPECT_EQ(record_error<Named>("[1,\"a\",2]", deserialize_named), "trailing characters" + at(8));
    // The missing id is reported at the end of the object, column 12.
    EXPECT_EQ(record_error<Named>("{\"name\":\"a\"}", deserialize_named), "missing field `id`" + at(12));
}

// The serial reader over memory: the reference that reading in pieces must match.
Result<Model> read_serially(std::string_view text) {
    Model model;
    // The whole document is read in one pass from memory, with no pieces.
    Status status = json::read_whole_document(ByteSource::from_memory(text),
                                              [&](json::Reader& r) { return deserialize_model(r, model); });
    if (!status) return std::move(status).failure();
    return model;
}

// Reads `text` from a file with the triangle list cut about every `piece_bytes`.
Result<Model> read_text_in_pieces(const std::string& text, size_t piece_bytes) {
    testing::TempDir dir;
    const std::string path = dir.file("model.json");
    testing::write_file(path, text);
    auto file = open_for_reading(path);
    if (!file) return file.failure();
    return read_model_json(std::move(file).value(), piece_bytes);
}

// Each record of a small model in its own piece (piece size 1) and several records to a piece.
constexpr size_t kPieceSizes[] = {1, 700};

TEST(ModelJsonRead, PiecesGiveTheSerialModel) {
    const std::string written = testing::model_text(varied_model(12));
    std::string nested = written;  // a record boundary's text inside a skipped value
    nested.insert(nested.find("\"sourceFace\":3"), "\"extra\":[{\"positions\":1},{\"positions\":2}],");
    std::string line_feeds = written;  // valid, but positions after a line feed need the serial reader
    // Puts a line feed after each "}," between records, so every later record starts on a new
    // line.
    for (size_t at = line_feeds.find("},{"); at != std::string::npos; at = line_feeds.find("},{", at + 4))
        line_feeds.insert(at + 2, "\n");
    std::string spaced = written;  // no cut points at all
    for (size_t at = spaced.find("},{"); at != std::string::npos; at = spaced.find("},{", at + 4))
        spaced.insert(at + 2, " ");
    // Cuts the triangle list out of the written text and puts it last, so the list is followed by
    // the object's closing brace instead of by bounds.
    const std::string triangles_last =
        "{\"name\":\"m\",\"objects\":[],\"materials\":[],\"bounds\":[[0,0,0],[1,1,1]],\"units\":\"u\",\"triangles\":" +
        written.substr(written.find("[{\"positions\""), written.find("],\"bounds\"") - written.find("[{\"positions\"") + 1) +
        "}";
    for (const std::string& text : {written, testing::model_text(testing::sample_model()), nested, line_feeds, spaced,
                                    triangles_last}) {
        auto serial = read_serially(text);
        ASSERT_TRUE(serial.ok()) << serial.error();
        for (size_t piece : kPieceSizes) {
            auto read = read_text_in_pieces(text, piece);
            ASSERT_TRUE(read.ok()) << read.error();
            // Compared both with == and as written text, so negative zeros must match too.
            EXPECT_TRUE(*read == *serial) << piece << " " << text;
            EXPECT_EQ(testing::model_text(*read), testing::model_text(*serial));
        }
    }
    // The writer's own layout is read in pieces, not handed back to the serial reader.
    for (const std::string& text : {written, triangles_last}) {
        for (size_t piece : kPieceSizes) {
            // The in-pieces reader must return a model itself for these texts, not give up.
            const std::optional<Model> pieces = read_model_json_in_pieces(text, piece);
            ASSERT_TRUE(pieces.has_value()) << piece;
            EXPECT_TRUE(*pieces == *read_serially(text));
        }
    }
}

// Faults in every piece and at every cut between pieces: the serial reader's message, and reading in pieces
// never accepts what the serial reader refuses.
TEST(ModelJsonRead, FaultsInPiecesGiveTheSerialMessage) {
    const std::string written = testing::model_text(varied_model(12));
    std::vector<std::string> documents;
    // Each call copies the written text, replaces length bytes at `at` with `by`, and keeps the
    // result as one faulty document.
    auto mutate = [&](size_t at, size_t length, const std::string& by) {
        std::string text = written;
        text.replace(at, length, by);
        documents.push_back(std::move(text));
    };
    // Faults placed at each boundary between triangle records, where cuts between pieces fall.
    for (size_t at = written.find("},{\"positions\""); at != std::string::npos;
         at = written.find("},{\"positions\"", at + 1)) {
        mutate(at + 1, 1, "");                      // no comma between records
        mutate(at + 1, 1, ",,");                    // two commas
        mutate(at + 1, 1, ",]");                    // the list ends early
        mutate(at + 4, 9, "positionz");             // a record without its positions
        mutate(at + 1, 0, "{\"positions\":1}");     // a broken record glued on
        // The document ends right after "},{", in the middle of the list.
        documents.push_back(written.substr(0, at + 2));  // cut off at the boundary
    }
    // Faults inside each record, found through its sourceFace key.
    for (size_t at = written.find("\"sourceFace\":"); at != std::string::npos;
         at = written.find("\"sourceFace\":", at + 1)) {
        mutate(at + 13, 0, "-");             // invalid value inside every record
        mutate(at - 2, 1, "1.5");            // the material becomes a float
        mutate(at, 0, "\"uvs\":{},");        // a duplicate field
        mutate(at + 13, 0, "\n");            // a line feed, then a fault on the next line
        // The first comma after the inserted line feed becomes a semicolon, so the fault sits on a
        // later line and the line number must match as well.
        documents.back().replace(documents.back().find(",", at + 14), 1, ";");
    }
    const size_t list_end = written.find("],\"bounds\"");
    mutate(list_end, 1, "");                                                 // the list never closes
    mutate(list_end, 1, ",]");                                               // trailing comma
    mutate(list_end + 1, 0, ",\"triangles\":[]");                            // the list twice
    // An extra brace closes the list's last record a second time.
    mutate(list_end - 1, 1, "}}");                                           // one brace too many
    mutate(written.find("\"bounds\":[[") + 10, 1, "x");                      // a fault after the list
    documents.push_back(written.substr(0, list_end / 2));                    // a truncated file
    std::string packed;                                                      // boundaries and nothing else
    // 2000 boundary patterns inserted before the list end give many false cut points in one place.
    for (int i = 0; i < 2000; ++i) packed += "},{\"positions\":";
    mutate(list_end - 1, 0, packed);
    for (const std::string& text : documents) {
        auto serial = read_serially(text);
        ASSERT_FALSE(serial.ok()) << text;
        // The in-pieces reader must never return a model for a faulty text.
        EXPECT_FALSE(read_model_json_in_pieces(text, 1).has_value()) << text;
        for (size_t piece : kPieceSizes) {
            auto read = read_text_in_pieces(text, piece);
            ASSERT_FALSE(read.ok()) << text;
            // The message must equal the serial reader's, position included.
            EXPECT_EQ(read.error(), serial.error()) << piece << " " << text;
        }
    }
}

TEST(ModelJsonRead, UvSetKeysInAnyOrderReadToOneSortedMap) {
    const std::string p = "[[0,0,0],[0,0,0],[0,0,0]]";
    // Key 10 appears twice; the later value, all 3s, must win, and key 2 must sort first.
    const std::string text =
        "[" + p + "," + p + ",{\"10\":[[1,1],[1,1],[1,1]],\"2\":[[2,2],[2,2],[2,2]],\"10\":[[3,3],[3,3],[3,3]]},0,0,0]";
    json::Reader reader(ByteSource::from_memory(text));
    Triangle t;
    ASSERT_TRUE(deserialize_triangle(reader, t).ok());
    ASSERT_EQ(t.uvs.size(), 2u);
    EXPECT_EQ(t.uvs.begin()->first, 2u);
    EXPECT_EQ((*t.uvs.find(10))[0][0], 3.0f);
}

TEST(ModelJsonRead, FileIsClosedOnEveryPath) {
    testing::TempDir dir;
    const std::string good = dir.file("good.json");
    const std::string bad = dir.file("bad.json");
    testing::write_file(good, kMinimalModel);
    testing::write_file(bad, "{\"name\":");
    // A directory opens without error, but reading it fails, so each path is read once and its
    // descriptor checked afterwards.
    for (const std::string& path : {good, bad, dir.path()}) {
        auto file = open_for_reading(path);
        ASSERT_TRUE(file.ok()) << file.error();
        // The raw descriptor is taken before the file is moved into the reader, so it can still be
        // probed afterwards.
        const int fd = file->get();
        auto model = read_model_json(std::move(file).value());
        EXPECT_EQ(model.ok(), path == good) << path;
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << path;  // closed
    }
    auto directory = open_for_reading(dir.path());
    ASSERT_TRUE(directory.ok());
    auto model = read_model_json(std::move(directory).value());
    ASSERT_FALSE(model.ok());
    // Reading a directory fails with the system's message and error number.
    EXPECT_EQ(model.error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace veko
