#pragma once
// Small glTF documents built in a test: binary data packed into one buffer, accessors over it, and the
// document text with the buffer as a base64 data URI, as an external file, or as a GLB BIN chunk.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace veko::testing {

inline std::string base64_encode(const std::string& bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t g = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint8_t(bytes[i + 2]);
        out += {kAlphabet[g >> 18], kAlphabet[(g >> 12) & 63], kAlphabet[(g >> 6) & 63], kAlphabet[g & 63]};
    }
    if (bytes.size() - i == 1) {
        const uint32_t g = uint32_t(uint8_t(bytes[i])) << 16;
        out += {kAlphabet[g >> 18], kAlphabet[(g >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        const uint32_t g = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
        out += {kAlphabet[g >> 18], kAlphabet[(g >> 12) & 63], kAlphabet[(g >> 6) & 63], '='};
    }
    return out;
}

class TestDocument {
public:
    // An accessor over new data; returns its index. `extra` is appended inside the accessor object.
    int floats(const std::vector<float>& values, const char* type, const std::string& extra = "") {
        return add(values.data(), values.size() * 4, 5126, count_of(values.size(), type), type, extra);
    }
    int u8(const std::vector<uint8_t>& values, const char* type, const std::string& extra = "") {
        return add(values.data(), values.size(), 5121, count_of(values.size(), type), type, extra);
    }
    int u16(const std::vector<uint16_t>& values, const char* type, const std::string& extra = "") {
        return add(values.data(), values.size() * 2, 5123, count_of(values.size(), type), type, extra);
    }
    int u32(const std::vector<uint32_t>& values, const char* type, const std::string& extra = "") {
        return add(values.data(), values.size() * 4, 5125, count_of(values.size(), type), type, extra);
    }
    // An accessor written by hand (any fields), for hostile cases.
    int raw_accessor(const std::string& json) {
        accessors_.push_back(json);
        return int(accessors_.size() - 1);
    }
    // Bytes appended to the buffer without an accessor; returns the offset.
    size_t bytes(const std::string& data) {
        const size_t at = bin_.size();
        bin_ += data;
        pad();
        return at;
    }
    const std::string& bin() const { return bin_; }

    // The document text; `buffer` is the buffers entry (default: a data URI holding the whole buffer),
    // `rest` the other top-level members ("scenes", "nodes", ...) without the surrounding braces.
    std::string json(const std::string& rest, const std::string& buffer = "") const {
        const std::string buffer_entry =
            buffer.empty() ? "{\"byteLength\":" + std::to_string(bin_.size()) +
                                 ",\"uri\":\"data:application/octet-stream;base64," + base64_encode(bin_) + "\"}"
                           : buffer;
        std::string text = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[" + buffer_entry + "],\"bufferViews\":[";
        for (size_t i = 0; i < views_.size(); ++i) text += (i ? "," : "") + views_[i];
        text += "],\"accessors\":[";
        for (size_t i = 0; i < accessors_.size(); ++i) text += (i ? "," : "") + accessors_[i];
        text += "]";
        if (!rest.empty()) text += "," + rest;
        return text + "}";
    }

private:
    static size_t count_of(size_t values, const std::string& type) {
        const size_t per = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : 4;
        return values / per;
    }
    void pad() {
        while (bin_.size() % 4 != 0) bin_.push_back('\0');
    }
    int add(const void* data, size_t size, int component, size_t count, const char* type, const std::string& extra) {
        const size_t offset = bin_.size();
        bin_.append(static_cast<const char*>(data), size);
        pad();
        views_.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" +
                         std::to_string(size) + "}");
        accessors_.push_back("{\"bufferView\":" + std::to_string(views_.size() - 1) + ",\"componentType\":" +
                             std::to_string(component) + ",\"count\":" + std::to_string(count) + ",\"type\":\"" +
                             type + "\"" + extra + "}");
        return int(accessors_.size() - 1);
    }

    std::string bin_;
    std::vector<std::string> views_;
    std::vector<std::string> accessors_;
};

// A GLB container around a JSON text and an optional BIN chunk.
inline std::string glb_container(const std::string& json, const std::string* bin, uint32_t version = 2) {
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string padded_json = json;
    while (padded_json.size() % 4 != 0) padded_json.push_back(' ');
    std::string body = u32(uint32_t(padded_json.size())) + "JSON" + padded_json;
    if (bin != nullptr) body += u32(uint32_t(bin->size())) + std::string("BIN\0", 4) + *bin;
    return "glTF" + u32(version) + u32(uint32_t(12 + body.size())) + body;
}

}  // namespace veko::testing
