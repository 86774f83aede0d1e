/*
 * Turns each buffer entry of a document into its bytes: a buffer without a uri takes the GLB BIN
 * chunk, a "data:" URI ending in ";base64" is decoded, and any other URI must be a relative path,
 * percent-decoded and read from beside the model. load_gltf_buffers calls buffer_bytes once per
 * buffer in order and stops at the first failure, so the returned vector lines up with the
 * document's buffer indices. gltf_declared_buffer_bytes reads only the declared lengths, so it can
 * run before any byte is loaded.
 */
#include "model/gltf_buffers.hpp"

#include "support/base64_decode.hpp"
#include "support/path_text.hpp"
#include "support/regular_file.hpp"

namespace veko {
namespace {

// A single hex digit in either case as 0–15; −1 for any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(const std::string& uri) {
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        // A '%' needs two more characters after it: "%41" becomes one byte of 4 × 16 + 1 = 65,
        // while a '%' near the end or before non-hex text, as in "%4" or "%zz", is kept as
        // written.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            const int high = hex_digit(uri[i + 1]);
            const int low = hex_digit(uri[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(uri[i]);
    }
    return out;
}

// A relative file reference: no scheme, not absolute, no NUL byte. It is resolved against the model's
// folder (a reference into a sibling folder, "../shared.bin", is a relative file too). Anything else is
// refused as an unsupported scheme.
std::optional<std::string> relative_file(const std::string& uri) {
    // The colon test runs on the raw URI, before percent decoding, so any colon, as in "http:" or
    // "file:", refuses it.
    if (uri.find(':') != std::string::npos) return std::nullopt;
    const std::string path = percent_decoded(uri);
    if (path.empty() || path.front() == '/' || path.front() == '\\' || has_nul_byte(path)) return std::nullopt;
    return path;
}

Result<std::string> buffer_bytes(const GltfDocument& document, size_t index, const json::Value& buffer,
                                 uint64_t declared, const std::string& base_dir) {
    const std::string* uri = gltf_string(buffer.find("uri"));
    if (uri == nullptr) {
        // The container's BIN chunk belongs to the first buffer only.
        if (index != 0 || !document.bin) return fail("missing binary portion of binary glTF");
        return *document.bin;
    }
    if (uri->rfind("data:", 0) == 0) {
        const size_t comma = uri->find(',');
        if (comma == std::string::npos) return fail("unsupported URI scheme");
        const std::string_view header = std::string_view(*uri).substr(0, comma);
        // The part before the comma must end in ";base64":
        // "data:application/octet-stream;base64,…" passes, and a plain-text data URI is refused.
        // Decoded bytes are not cut to the declared length.
        if (header.size() < 7 || header.substr(header.size() - 7) != ";base64") return fail("unsupported URI scheme");
        return decode_base64(std::string_view(*uri).substr(comma + 1));
    }
    const std::optional<std::string> relative = relative_file(*uri);
    if (!relative) return fail("unsupported URI scheme");
    // A longer file is not read past what the buffer declares.
    return read_regular_file(join_path(base_dir, *relative), declared);
}

}  // namespace

std::optional<uint64_t> gltf_declared_buffer_bytes(const GltfDocument& document) {
    uint64_t sum = 0;
    if (const json::Array* buffers = gltf_array(document.root, "buffers")) {
        for (const json::Value& buffer : *buffers) {
            const uint64_t length = gltf_unsigned(buffer.find("byteLength")).value_or(0);
            // Overflow is tested before adding. With sum = UINT64_MAX − 1 and length 2, UINT64_MAX
            // − 2 is below sum, so nothing is returned. An unreadable byteLength counts as 0.
            if (sum > UINT64_MAX - length) return std::nullopt;
            sum += length;
        }
    }
    return sum;
}

Result<std::vector<std::string>> load_gltf_buffers(const GltfDocument& document, const std::string& base_dir) {
    std::vector<std::string> loaded;
    const json::Array* buffers = gltf_array(document.root, "buffers");
    // A document without a buffers list gives an empty vector, not a failure.
    if (buffers == nullptr) return loaded;
    for (size_t i = 0; i < buffers->size(); ++i) {
        const uint64_t declared = gltf_unsigned((*buffers)[i].find("byteLength")).value_or(0);
        Result<std::string> bytes = buffer_bytes(document, i, (*buffers)[i], declared, base_dir);
        if (!bytes) return bytes.failure();
        // Bytes shorter than declared are refused; longer bytes, as from a data URI, are kept
        // whole.
        if (bytes->size() < declared) {
            return fail("buffer " + std::to_string(i) + ": expected " + std::to_string(declared) +
                        " bytes but received " + std::to_string(bytes->size()) + " bytes");
        }
        loaded.push_back(std::move(*bytes));
    }
    return loaded;
}

}  // namespace veko
