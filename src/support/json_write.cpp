#include "support/json_write.hpp"

#include "support/number_text.hpp"

namespace veko::json {
namespace {

struct Escapes {
    // 0: copy as is; otherwise the short escape letter, or 'u' for \u00xx.
    char code[256] = {};
    constexpr Escapes() {
        for (int c = 0; c < 0x20; ++c) code[c] = 'u';
        code['\b'] = 'b';
        code['\t'] = 't';
        code['\n'] = 'n';
        code['\f'] = 'f';
        code['\r'] = 'r';
        code['"'] = '"';
        code['\\'] = '\\';
    }
};
constexpr Escapes kEscapes;

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    size_t run_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char code = kEscapes.code[static_cast<unsigned char>(text[i])];
        if (code == 0) continue;
        out.append(text.data() + run_start, i - run_start);
        run_start = i + 1;
        out += '\\';
        if (code == 'u') {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto c = static_cast<unsigned char>(text[i]);
            out += "u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += code;
        }
    }
    out.append(text.data() + run_start, text.size() - run_start);
    out += '"';
}

void append_compact(std::string& out, const Value& value) {
    struct Visitor {
        std::string& out;
        void operator()(std::nullptr_t) const { out += "null"; }
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(uint64_t u) const { append_u64(out, u); }
        void operator()(int64_t i) const { append_i64(out, i); }
        void operator()(double d) const { append_f64_json(out, d); }
        void operator()(const std::string& s) const { append_quoted(out, s); }
        void operator()(const Array& array) const {
            out += '[';
            bool first = true;
            for (const auto& element : array) {
                if (!first) out += ',';
                first = false;
                append_compact(out, element);
            }
            out += ']';
        }
        void operator()(const Object& object) const {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : object) {
                if (!first) out += ',';
                first = false;
                append_quoted(out, key);
                out += ':';
                append_compact(out, member);
            }
            out += '}';
        }
    };
    std::visit(Visitor{out}, value.storage());
}

std::string to_compact(const Value& value) {
    std::string out;
    append_compact(out, value);
    return out;
}

}  // namespace veko::json
