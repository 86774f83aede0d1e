/*
 * Tests reading job Options. deserialize_options accepts either an object keyed by field name or
 * an array of exactly 32 values in fixed field order. read_job_options reads from a FileDescriptor
 * it takes over and must close. read_job_options_at opens a path first and returns the system's
 * own error text when that fails. All other errors use the JSON reader's message style with a line
 * and column. match_options_key maps each field name to its array position, and any unknown name
 * to 32.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "helpers/run_worker.hpp"
#include "json_reader/reader_harness.hpp"
#include "job/map_kinds.hpp"
#include "job/options_reader.hpp"

namespace veko {
namespace {

using testing::reading_message;

// A complete job in object form, on one line.
const std::string kJob =
    R"({"jobId":"j","modelPath":"m.json","output":"out","cancelPath":"c","device":1,"objects":[3,1,3],)"
    R"("materials":[2,0],"channels":{"10":1,"2":0},"resolution":1024,"samples":64,"distance":2,"margin":4,)"
    R"("selfOnly":false,"ao":true,"uv":false,"id":true,"bits":16})";

// The same fields as the 32 values of the array form.
const std::vector<std::string> kJobValues = {
    R"("j")", R"("m.json")", R"("out")", R"("c")", "1", "[3,1,3]", "[2,0]", R"({"10":1,"2":0})", "1024", "64",
    "null", "null", "null", "null", "null", "null", "null", "false", "null", "null", "2", "4", "false", "true",
    "false", "true", "false", "false", "false", "false", "false", "16"};

// Fields not set here keep their Options defaults. The comparison covers every field, so a changed
// default shows up in these tests.
Options expected_job() {
    Options o;
    o.jobId = "j";
    o.modelPath = "m.json";
    o.output = "out";
    o.cancelPath = "c";
    o.device = 1;
    o.objects = {3, 1, 3};
    o.materials = {2, 0};
    // channels is written in key order: 2 before 10.
    o.channels = {{2, 0}, {10, 1}};
    o.resolution = 1024;
    o.samples = 64;
    o.distance = 2.0f;
    o.margin = 4;
    o.ao = true;
    o.id = true;
    o.bits = 16;
    return o;
}

// finish after deserializing makes any non-blank text after the options fail the read.
Status read_into(json::Reader& reader, Options& out) {
    Status s = deserialize_options(reader, out);
    if (s) s = reader.finish();
    return s;
}

std::string options_message(std::string_view text) {
    return reading_message(text, [](json::Reader& reader) {
        Options o;
        return read_into(reader, o);
    });
}

// A failure is reported together with the input text. The returned Options may then be only partly
// filled.
Options read_options(std::string_view text) {
    Options o;
    json::Reader reader(ByteSource::from_memory(text));
    Status s = read_into(reader, o);
    EXPECT_TRUE(s.ok()) << s.error() << "\n" << text;
    return o;
}

// Values repeat kJobValues cyclically, so n = 33 appends the first value again. tail lets a test
// leave the array open or add text after the 32 values.
std::string array_of(size_t n, std::string tail = "]") {
    std::string text = "[";
    for (size_t i = 0; i < n; ++i) text += (i ? "," : "") + kJobValues[i % kJobValues.size()];
    return text + tail;
}

TEST(JobOptions, ReadsBothForms) {
    EXPECT_EQ(read_options(kJob), expected_job());
    EXPECT_EQ(read_options(array_of(32)), expected_job());
    // Keys in another order, blanks everywhere, unknown and case-different keys skipped with their values.
    const std::string shuffled =
        " \r\n\t{ \"bits\" : 16 ,\"jobid\":{\"a\":[1,{\"b\":null}],\"c\":\"\\ud800\"},\"AO\":false,"
        "\"id\":true,\"uv\":false,\"ao\":true,\"selfOnly\":false,\"margin\":4,\"distance\":2,"
        "\"samples\":64,\"resolution\":1024,\"channels\":{\"2\":7,\"10\":1,\"2\":0},\"materials\":[2,0],"
        "\"objects\":[3,1,3],\"device\":1,\"cancelPath\":\"c\",\"output\":\"out\",\"modelPath\":\"m.json\","
        "\"jobId\":\"j\",\"extra\":1e999} \n\r\t ";
    // In this document the first "channels" entry for key 2 is overwritten by the later 0. Skipped
    // values, including a lone surrogate escape and 1e999, do not make the read fail.
    EXPECT_EQ(read_options(shuffled), expected_job());
}

TEST(JobOptions, EachMapSwitchSetsItsOwnKind) {
    for (const MapKind& kind : kMapKinds) {
        std::string text = R"({"jobId":"j","modelPath":"m","output":"o","cancelPath":"c","device":0,"objects":[],)"
                           R"("materials":[],"channels":{},"resolution":1,"samples":1,"distance":1,"margin":0,)"
                           R"("selfOnly":false,"bits":8)";
        // ao, uv and id are required, so each is written as false unless it is the kind under
        // test. That leaves exactly one switch true.
        for (const std::string_view required : {"ao", "uv", "id"}) {
            if (required != kind.jobKey) text += ",\"" + std::string(required) + "\":false";
        }
        text += ",\"" + std::string(kind.jobKey) + "\":true}";
        const Options o = read_options(text);
        EXPECT_TRUE(selected(o, kind)) << kind.jobKey;
        EXPECT_EQ(count_selected_kinds(o), 1u) << kind.jobKey;
    }
}

TEST(JobOptions, OptionalAndDefaultedFields) {
    std::string text = kJob;
    // pop_back drops the closing brace so more fields can be appended.
    text.pop_back();
    text += R"(,"thicknessSamples":128,"aoStrength":null,"aoContrast":0.5,"oidnDir":"d","aoDistance":1e-3,)"
            R"("denoise":true,"normal":true,"worldNormal":true,"curvature":true,"position":true,"thickness":true,)"
            R"("curvatureConvexStrength":3,"thicknessStrength":-1.25})";
    const Options o = read_options(text);
    EXPECT_EQ(o.thicknessSamples, 128u);
    // An explicit null leaves an optional field empty, exactly as when the key is absent.
    EXPECT_FALSE(o.aoStrength.has_value());
    EXPECT_EQ(o.aoContrast, 0.5f);
    EXPECT_EQ(o.oidnDir, "d");
    EXPECT_EQ(o.aoDistance, 0.001f);
    EXPECT_EQ(o.curvatureConvexStrength, 3.0f);
    EXPECT_EQ(o.thicknessStrength, -1.25f);
    EXPECT_FALSE(o.thicknessContrast.has_value());
    EXPECT_TRUE(o.denoise && o.normal && o.worldNormal && o.curvature && o.position && o.thickness);

    const Options plain = read_options(kJob);
    EXPECT_FALSE(plain.thicknessSamples || plain.aoStrength || plain.oidnDir || plain.aoDistance);
    EXPECT_FALSE(plain.denoise || plain.normal || plain.thickness);
}

TEST(JobOptions, NumbersAndTexts) {
    auto with = [](const std::string& field) {
        std::string text = kJob;
        text.pop_back();
        return read_options(text + "," + field + "}");
    };
    // "distance2" is an unknown key and is skipped, so distance keeps its 2.
    EXPECT_EQ(with(R"("distance2":0)").distance, 2.0f);
    // Float fields round to the nearest float. 16777217 becomes 16777216, and 1e39 becomes
    // infinity instead of failing, unlike 1e400, which is out of double range.
    EXPECT_EQ(with(R"("aoDistance":16777217)").aoDistance, 16777216.0f);
    EXPECT_EQ(with(R"("aoDistance":0.1)").aoDistance, 0.1f);
    EXPECT_TRUE(std::isinf(*with(R"("aoDistance":1e39)").aoDistance));
    // -0 reads as negative zero: it compares equal to 0, and signbit tells it apart.
    EXPECT_EQ(with(R"("aoDistance":-0)").aoDistance, 0.0f);
    EXPECT_TRUE(std::signbit(*with(R"("aoDistance":-0)").aoDistance));
    EXPECT_EQ(with(R"("aoStrength":-5)").aoStrength, -5.0f);
    EXPECT_EQ(with(R"("thicknessSamples":4294967295)").thicknessSamples, 4294967295u);
    // Every JSON escape is decoded, including a surrogate pair that becomes one four-byte
    // character. A raw é passes through unchanged.
    EXPECT_EQ(with(R"("oidnDir":"a\"\\\/\b\f\n\r\t\u00e9\u4e2d\ud83d\ude00é")").oidnDir,
              "a\"\\/\b\f\n\r\t\u00e9\u4e2d\U0001F600\u00e9");
    auto replaced = [](const std::string& from, const std::string& to) {
        std::string text = kJob;
        // Only the first occurrence of `from` in kJob is replaced.
        text.replace(text.find(from), from.size(), to);
        return read_options(text);
    };
    EXPECT_EQ(replaced("[3,1,3]", "[18446744073709551615, 0]").objects,
              (std::vector<uint64_t>{18446744073709551615u, 0}));
    // bits is read as u8, so 255 and 0 are accepted while 256 is rejected.
    EXPECT_EQ(replaced("\"bits\":16", "\"bits\":255").bits, 255);
    EXPECT_EQ(replaced("\"bits\":16", "\"bits\":0").bits, 0);
}

struct MessageCase {
    std::string text;
    std::string message;
};

void expect_messages(const std::vector<MessageCase>& cases) {
    for (const MessageCase& c : cases) EXPECT_EQ(options_message(c.text), c.message) << c.text;
}

TEST(JobOptions, DocumentLevelMessages) {
    // A leading UTF-8 BOM is not skipped; it fails as an unexpected value at column 1. A missing
    // field is reported where the object closes. The first failing step wins, so trailing text is
    // checked only after a complete, valid object.
    expect_messages({
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\n", "EOF while parsing a value at line 2 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"5", "invalid type: integer `5`, expected struct Options at line 1 column 1"},
        {" \"a\\tb\" ", "invalid type: string \"a\\tb\", expected struct Options at line 1 column 7"},
        {"null", "invalid type: null, expected struct Options at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulL", "expected ident at line 1 column 4"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {R"({"jobId":"a"})", "missing field `modelPath` at line 1 column 13"},
        {"{\n}", "missing field `jobId` at line 2 column 1"},
        {R"({"ao":true,"bits":1})", "missing field `jobId` at line 1 column 20"},
        {kJob + "\n {}", "trailing characters at line 2 column 2"},
        {kJob + " x", "trailing characters at line 1 column " + std::to_string(kJob.size() + 2)},
        {kJob + " \n\t\r ", ""},
    });
}

TEST(JobOptions, FieldMessages) {
    expect_messages({
        {R"({"bits":300})", "invalid value: integer `300`, expected u8 at line 1 column 12"},
        {"{\"bits\":300\n}", "invalid value: integer `300`, expected u8 at line 2 column 0"},
        {R"({"bits":256})", "invalid value: integer `256`, expected u8 at line 1 column 12"},
        {R"({"resolution":1024.0})", "invalid type: floating point `1024.0`, expected u32 at line 1 column 21"},
        {R"({"device":1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 14"},
        {R"({"device":-0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 13"},
        {R"({"device":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u32 at line 1 column 31"},
        {R"({"device":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {R"({"device":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {R"({"device":true})", "invalid type: boolean `true`, expected u32 at line 1 column 14"},
        {R"({"ao":null})", "invalid type: null, expected a boolean at line 1 column 10"},
        {R"({"ao":0})", "invalid type: integer `0`, expected a boolean at line 1 column 8"},
        {R"({"modelPath":5})", "invalid type: integer `5`, expected path string at line 1 column 15"},
        {R"({"jobId":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"({"oidnDir":[]})", "invalid type: sequence, expected a string at line 1 column 12"},
        {R"({"distance":"far"})", "invalid type: string \"far\", expected f32 at line 1 column 17"},
        {R"({"distance":null})", "invalid type: null, expected f32 at line 1 column 16"},
        {R"({"distance":1e400})", "number out of range at line 1 column 18"},
        {R"({"distance":1e99999999999})", "number out of range at line 1 column 24"},
        {R"({"objects":[1,-2]})", "invalid value: integer `-2`, expected usize at line 1 column 17"},
        {R"({"objects":{}})", "invalid type: map, expected a sequence at line 1 column 12"},
        {R"({"objects":[1,]})", "trailing comma at line 1 column 15"},
        {R"({"objects":[1 2]})", "expected `,` or `]` at line 1 column 15"},
        {R"({"channels":[]})", "invalid type: sequence, expected a map at line 1 column 13"},
        {R"({"channels":{"1":4294967296}})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
        {R"({"device":"a\"b\\c\td\u0001é"})",
         "invalid type: string \"a\\\"b\\\\c\\td\\u{1}é\", expected u32 at line 1 column 30"},
    });
}

TEST(JobOptions, ChannelKeys) {
    // Channel keys are integers inside quotes. A leading zero is an invalid number, a trailing
    // space or letter leaves the key unterminated, and a leading space or letter is not a number.
    const Options o = read_options(kJob);
    ASSERT_EQ(o.channels.size(), 2u);
    EXPECT_EQ(o.channels.begin()->first, 2u);  // numeric order: 2 before 10
    expect_messages({
        {R"({"channels":{"01":1}})", "invalid number at line 1 column 16"},
        {R"({"channels":{"1.5":1}})", "invalid type: floating point `1.5`, expected usize at line 1 column 18"},
        {R"({"channels":{"-1":1}})", "invalid value: integer `-1`, expected usize at line 1 column 17"},
        {R"({"channels":{"1 ":1}})", "expected `\"` at line 1 column 16"},
        {R"({"channels":{"1a":1}})", "expected `\"` at line 1 column 16"},
        {R"({"channels":{"a":1}})", "invalid value: expected key to be a number in quotes at line 1 column 15"},
        {R"({"channels":{" 1":1}})", "invalid value: expected key to be a number in quotes at line 1 column 15"},
        {R"({"channels":{1:1}})", "key must be a string at line 1 column 14"},
        {R"({"channels":{"1" 1}})", "expected `:` at line 1 column 18"},
        {R"({"channels":{"1":1,}})", "trailing comma at line 1 column 20"},
    });
}

TEST(JobOptions, DuplicateFields) {
    // A duplicate known key is reported when the reader reaches its colon, or the end of input,
    // before the value is read. In the first case that colon is at column 21.
    expect_messages({
        {R"({"jobId":"a","jobId":"b"})", "duplicate field `jobId` at line 1 column 21"},
        {R"({"aoStrength":null,"aoStrength":1})", "duplicate field `aoStrength` at line 1 column 32"},
        {"{\"jobId\":\"a\",\"jobId\"  \n  :1}", "duplicate field `jobId` at line 2 column 3"},
        {"{\"jobId\":\"a\",\"jobId\"  ", "duplicate field `jobId` at line 1 column 22"},
        // Unknown keys may repeat.
        {R"({"x":1,"x":2,"jobId":"a"})", "missing field `modelPath` at line 1 column 25"},
    });
}

TEST(JobOptions, StringAndSyntaxMessages) {
    expect_messages({
        {R"({"jobId":"\ud83d"})", "unexpected end of hex escape at line 1 column 17"},
        {R"({"jobId":"\ud83d\n"})", "unexpected end of hex escape at line 1 column 18"},
        {R"({"jobId":"\ude00"})", "lone leading surrogate in hex escape at line 1 column 16"},
        {R"({"jobId":"\ud83d\u0041"})", "lone leading surrogate in hex escape at line 1 column 22"},
        {R"({"jobId":"\x"})", "invalid escape at line 1 column 12"},
        {R"({"jobId":"\u12g4"})", "invalid escape at line 1 column 15"},
        {"{\"jobId\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
        {"{\"jobId\":\"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"{\"jobId\":\"\xff\"}", "invalid unicode code point at line 1 column 12"},
        {"{\"jobId\":\"\xed\xa0\x80\"}", "invalid unicode code point at line 1 column 14"},
        {R"({"jobId":"abc)", "EOF while parsing a string at line 1 column 13"},
        {R"({"jobId":"\u12)", "EOF while parsing a string at line 1 column 14"},
        {R"({"jobId" "a"})", "expected `:` at line 1 column 10"},
        {R"({"jobId":"a" "b"})", "expected `,` or `}` at line 1 column 14"},
        {R"({"jobId":"a",})", "trailing comma at line 1 column 14"},
        {R"({"jobId":"a",)", "EOF while parsing a value at line 1 column 13"},
        {R"({"jobId":"a")", "EOF while parsing an object at line 1 column 12"},
        {R"({"jobId")", "EOF while parsing an object at line 1 column 8"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"ao":tru})", "expected ident at line 1 column 10"},
        {R"({"ao":tr)", "EOF while parsing a value at line 1 column 8"},
        {R"({"device":01})", "invalid number at line 1 column 12"},
        {R"({"device":-})", "invalid number at line 1 column 12"},
        {R"({"device":1.})", "invalid number at line 1 column 13"},
        {R"({"device":1.)", "EOF while parsing a value at line 1 column 12"},
        {R"({"device":1e+})", "invalid number at line 1 column 14"},
        {R"({"device":1e)", "EOF while parsing a value at line 1 column 12"},
        {R"({"device":+1})", "expected value at line 1 column 11"},
        // Multi-byte characters and carriage returns count one column per byte.
        {"{\"jobId\":\"\xc3\xa9\xe4\xb8\xad\",\r\"bits\":300}",
         "invalid value: integer `300`, expected u8 at line 1 column 29"},
    });
}

TEST(JobOptions, SkippedValues) {
    // Skipped values are still checked for syntax, with their own wording. For example, "[1,]"
    // inside a skipped value says "expected value" rather than "trailing comma".
    expect_messages({
        {R"({"extra":[1,]})", "expected value at line 1 column 13"},
        {R"({"extra":{"a":1,}})", "key must be a string at line 1 column 17"},
        {R"({"extra":{"a" 1}})", "expected `:` at line 1 column 15"},
        {R"({"extra":[1 2]})", "expected `,` or `]` at line 1 column 13"},
        {R"({"extra":{"a":1 "b":2}})", "expected `,` or `}` at line 1 column 17"},
        {R"({"extra":-})", "invalid number at line 1 column 11"},
        {R"({"extra":-)", "invalid number at line 1 column 10"},
        {R"({"extra":1.})", "invalid number at line 1 column 12"},
        {R"({"extra":1.)", "invalid number at line 1 column 11"},
        {R"({"extra":1e})", "invalid number at line 1 column 12"},
        {R"({"extra":01})", "invalid number at line 1 column 11"},
        {R"({"extra":"\q"})", "invalid escape at line 1 column 12"},
        {R"({"extra":[)", "EOF while parsing a list at line 1 column 10"},
        {R"({"extra":{)", "EOF while parsing an object at line 1 column 10"},
        {R"({"extra":)", "EOF while parsing a value at line 1 column 9"},
        {R"({"extra":})", "expected value at line 1 column 10"},
    });
    // Nesting far beyond the reader's depth limit is fine in a skipped value, and is still checked.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string text = kJob;
    text.pop_back();
    // A skipped value has no depth limit, so 100000 nested arrays pass.
    EXPECT_EQ(options_message(text + ",\"extra\":" + deep + "}"), "");
    EXPECT_EQ(options_message("{\"extra\":" + std::string(100000, '{')),
              "key must be a string at line 1 column 11");
    // {"extra": is 9 bytes, so end of input after 100000 brackets falls at column 100009.
    EXPECT_EQ(options_message("{\"extra\":" + std::string(100000, '[')),
              "EOF while parsing a list at line 1 column 100009");
}

TEST(JobOptions, ArrayFormLengths) {
    struct LengthCase {
        size_t n;
        size_t placeholder;
    };
    // The reported length is not always n. Short arrays of 10 to 20 values report 20, and 26 to 31
    // report 31, while the other lengths report n. Each error sits at the closing bracket, the
    // last column of the text.
    for (const LengthCase c : {LengthCase{0, 0}, {1, 1}, {9, 9}, {10, 20}, {15, 20}, {20, 20}, {21, 21},
                               {25, 25}, {26, 31}, {30, 31}, {31, 31}}) {
        const std::string text = array_of(c.n);
        EXPECT_EQ(options_message(text), "invalid length " + std::to_string(c.placeholder) +
                                             ", expected struct Options with 32 elements at line 1 column " +
                                             std::to_string(text.size()))
            << c.n;
    }
    const std::string full = array_of(32, "");
    // After the 32nd value, anything but "]" fails. A bare comma at the end of input is reported
    // as trailing characters at that comma. Earlier in the array, a trailing comma or "[,]" gets
    // its own message.
    expect_messages({
        {full + "]", ""},
        {full + ",]", "trailing comma at line 1 column " + std::to_string(full.size() + 2)},
        {full + ", ]", "trailing comma at line 1 column " + std::to_string(full.size() + 3)},
        {full + ",\"x\"]", "trailing characters at line 1 column " + std::to_string(full.size() + 2)},
        {array_of(33), "trailing characters at line 1 column " + std::to_string(full.size() + 2)},
        {full + " 1]", "trailing characters at line 1 column " + std::to_string(full.size() + 2)},
        {full + ",", "trailing characters at line 1 column " + std::to_string(full.size() + 1)},
        {full, "EOF while parsing a list at line 1 column " + std::to_string(full.size())},
        {"[\"a\",]", "trailing comma at line 1 column 6"},
        {"[\"a\" \"b\"]", "expected `,` or `]` at line 1 column 6"},
        {"[,]", "expected value at line 1 column 2"},
        {"[5]", "invalid type: integer `5`, expected a string at line 1 column 3"},
    });
}

TEST(JobOptions, ReadsFilesAndClosesThem) {
    testing::TempDir dir;
    struct FileCase {
        std::string text;
        std::string message;
    };
    const FileCase cases[] = {
        {kJob, ""},
        {std::string(20000, ' ') + kJob + std::string(20000, '\n'), ""},
        {std::string(9000, '\n') + "{\"bits\":300}", "invalid value: integer `300`, expected u8 at line 9001 column 12"},
        {R"({"jobId":"a"})", "missing field `modelPath` at line 1 column 13"},
    };
    for (const FileCase& c : cases) {
        const std::string path = dir.file("job.json");
        testing::write_file(path, c.text);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        Result<Options> options = read_job_options(FileDescriptor(fd));
        EXPECT_EQ(options.ok() ? "" : options.error(), c.message);
        if (options.ok()) {
            EXPECT_EQ(*options, expected_job());
        }
        errno = 0;
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the job file was left open";
        EXPECT_EQ(errno, EBADF);
    }
}

TEST(JobOptions, SystemFailures) {
    testing::TempDir dir;
    Result<Options> missing = read_job_options_at(dir.file("absent.json"));
    ASSERT_FALSE(missing.ok());
    // A system failure carries the system's text plus "(os error N)" with the errno value, and no
    // position.
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    // A directory opens but cannot be read: the system's text, without a position.
    Result<Options> directory = read_job_options_at(dir.path());
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error(), "Is a directory (os error 21)");
}

TEST(JobOptions, KeyMatching) {
    // The indices match the array form: jobId is 0, channels 7, distance 20 and bits 31, as in
    // kJobValues. Matching is case-sensitive, and every unmatched name, including the empty one,
    // gives 32.
    EXPECT_EQ(match_options_key("jobId"), 0u);
    EXPECT_EQ(match_options_key("channels"), 7u);
    EXPECT_EQ(match_options_key("distance"), 20u);
    EXPECT_EQ(match_options_key("bits"), 31u);
    EXPECT_EQ(match_options_key("jobid"), 32u);
    EXPECT_EQ(match_options_key("AO"), 32u);
    EXPECT_EQ(match_options_key(""), 32u);
    EXPECT_EQ(expect_options_struct(), "struct Options");
}

}  // namespace
}  // namespace veko
