#include "support/json_write.hpp"

#include <charconv>
#include <cstring>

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

// Writes into the string's spare room through a raw cursor and trims the string to what was written at
// the end; saves the size bookkeeping of one push_back per character.
class Cursor {
public:
    explicit Cursor(std::string& out) : out_(out), used_(out.size()) {}
    ~Cursor() { out_.resize(used_); }

    // Room for at least `n` more bytes; returns where they go.
    char* room(size_t n) {
        // A little slack at a time: the string's own reallocation is geometric already, and a short
        // append into a long string must not zero-fill a copy of its length.
        if (used_ + n > out_.size()) out_.resize(used_ + n + 256);
        return out_.data() + used_;
    }
    void advance(size_t n) { used_ += n; }
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put(const char* text, size_t n) {
        std::memcpy(room(n), text, n);
        used_ += n;
    }

    void quoted(std::string_view text) {
        // Worst case every byte becomes \u00xx.
        char* p = room(text.size() * 6 + 2);
        char* const start = p;
        *p++ = '"';
        for (const char ch : text) {
            const char code = kEscapes.code[static_cast<unsigned char>(ch)];
            if (code == 0) {
                *p++ = ch;
            } else if (code == 'u') {
                static constexpr char kHex[] = "0123456789abcdef";
                const auto c = static_cast<unsigned char>(ch);
                std::memcpy(p, "\\u00", 4);
                p[4] = kHex[c >> 4];
                p[5] = kHex[c & 15];
                p += 6;
            } else {
                p[0] = '\\';
                p[1] = code;
                p += 2;
            }
        }
        *p++ = '"';
        used_ += static_cast<size_t>(p - start);
    }

    void value(const Value& value);

private:
    std::string& out_;
    size_t used_;
};

void Cursor::value(const Value& v) {
    const auto& storage = v.storage();
    switch (storage.index()) {
        case 0:
            put("null", 4);
            break;
        case 1:
            if (std::get<bool>(storage)) {
                put("true", 4);
            } else {
                put("false", 5);
            }
            break;
        case 2: {
            char* p = room(24);
            advance(static_cast<size_t>(std::to_chars(p, p + 24, std::get<uint64_t>(storage)).ptr - p));
            break;
        }
        case 3: {
            char* p = room(24);
            advance(static_cast<size_t>(std::to_chars(p, p + 24, std::get<int64_t>(storage)).ptr - p));
            break;
        }
        case 4: {
            char* p = room(kMaxF64JsonLength);
            advance(write_f64_json(p, std::get<double>(storage)));
            break;
        }
        case 5:
            quoted(std::get<std::string>(storage));
            break;
        case 6: {
            put('[');
            bool first = true;
            for (const auto& element : std::get<Array>(storage)) {
                if (!first) put(',');
                first = false;
                value(element);
            }
            put(']');
            break;
        }
        case 7: {
            put('{');
            bool first = true;
            for (const auto& [key, member] : std::get<Object>(storage)) {
                if (!first) put(',');
                first = false;
                quoted(key);
                put(':');
                value(member);
            }
            put('}');
            break;
        }
    }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) { Cursor(out).quoted(text); }

void append_compact(std::string& out, const Value& value) { Cursor(out).value(value); }

std::string to_compact(const Value& value) {
    std::string out;
    append_compact(out, value);
    return out;
}

}  // namespace veko::json
