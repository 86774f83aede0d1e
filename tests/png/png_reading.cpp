/*
 * Test-side PNG decoding in two independent forms. read_png checks the signature, splits the
 * chunks, checks each CRC, joins the IDAT data, inflates it with zlib, undoes each row's filter,
 * and returns 16-bit samples low byte first as Image stores them. expected_filter_types recomputes
 * which filter each row should get, using the smallest sum of absolute signed residuals.
 * read_with_libpng decodes from memory through libpng, recording errors as text by jumping back to
 * its setjmp point.
 */
#include "png/png_reading.hpp"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>
#include <zlib.h>

namespace veko::testing {
namespace {

// The caller must ensure four bytes exist from `at`.
uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t{static_cast<uint8_t>(s[at])} << 24) | (uint32_t{static_cast<uint8_t>(s[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(s[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(s[at + 3])};
}

int bytes_per_pixel(uint8_t colour_type, uint8_t bits) {
    // Colour types 0, 4 and 2 give 1, 2 and 3 samples, and any other value counts as 4. For
    // example, RGBA at 16 bits is 4×16/8 = 8 bytes.
    const int samples = colour_type == 0 ? 1 : colour_type == 4 ? 2 : colour_type == 2 ? 3 : 4;
    return samples * bits / 8;
}

std::string inflate_all(const std::string& stream, std::string& error) {
    z_stream z{};
    inflateInit(&z);
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    int code = Z_OK;
    // The loop continues while inflate reports progress, and each pass appends what it wrote into
    // the buffer.
    while (code == Z_OK) {
        char buffer[65536];
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        code = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        // If input runs out before the stream ends, zlib returns Z_BUF_ERROR, and this case is
        // reported as incomplete below.
        if (code == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    if (code != Z_STREAM_END) error = "zlib stream incomplete or corrupt: " + std::to_string(code);
    else if (z.avail_in != 0) error = "bytes after the end of the zlib stream";
    inflateEnd(&z);
    return out;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties favour a, then b, then c. For a=1 and b=c=0, p=1, so pa=0 and the result is a.
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// What filter `type` predicts for a byte with left a, up b, up-left c.
int predictor(int type, int a, int b, int c) {
    switch (type) {
        case 1: return a;
        case 2: return b;
        // Both operands are non-negative, so the division rounds down.
        case 3: return (a + b) / 2;
        case 4: return paeth(a, b, c);
    }
    // Type 0 and any unknown type predict zero, leaving the byte unchanged.
    return 0;
}

// Big-endian rows of the image (the bytes PNG filters).
std::vector<uint8_t> png_order(const Image& image) {
    std::vector<uint8_t> bytes = image.bytes;
    if (image.bits == 16) {
        // Each pair of bytes swaps to put the high byte first, as PNG filters see it.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    }
    return bytes;
}

}  // namespace

ReadPng read_png(const std::string& file) {
    ReadPng png;
    if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        png.error = "no PNG signature";
        return png;
    }
    std::string idat;
    for (size_t at = 8; at < file.size();) {
        // Each chunk needs at least 12 bytes: a 4-byte length, a 4-byte type and a 4-byte CRC.
        if (file.size() - at < 12) {
            png.error = "truncated chunk";
            return png;
        }
        const uint32_t length = be32(file, at);
        // Subtracting from the remaining size avoids overflow that adding `length` to `at` could
        // cause.
        if (file.size() - at - 12 < length) {
            png.error = "chunk longer than the file";
            return png;
        }
        const std::string type_and_data = file.substr(at + 4, 4 + length);
        // The CRC covers the type and data but not the length field.
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()), static_cast<uInt>(type_and_data.size())));
        if (crc != be32(file, at + 8 + length)) {
            png.error = "bad CRC in chunk " + type_and_data.substr(0, 4);
            return png;
        }
        png.chunks.push_back({type_and_data.substr(0, 4), type_and_data.substr(4)});
        // The zlib stream may be split across several IDATs, so their data is joined before
        // inflating.
        if (png.chunks.back().type == "IDAT") idat += png.chunks.back().data;
        at += 12 + length;
    }
    if (png.chunks.empty() || png.chunks.front().type != "IHDR" || png.chunks.front().data.size() != 13) {
        png.error = "no IHDR first";
        return png;
    }
    const std::string& ihdr = png.chunks.front().data;
    png.width = be32(ihdr, 0);
    png.height = be32(ihdr, 4);
    png.bits = static_cast<uint8_t>(ihdr[8]);
    png.colour_type = static_cast<uint8_t>(ihdr[9]);
    png.inflated = inflate_all(idat, png.error);
    if (!png.error.empty()) return png;

    const size_t bpp = static_cast<size_t>(bytes_per_pixel(png.colour_type, png.bits));
    const size_t row_bytes = bpp * png.width;
    // Each row is one filter byte followed by its pixel bytes. For example, 5×3 RGB at 8 bits
    // needs 3×(15+1) = 48 bytes.
    if (png.inflated.size() != png.height * (row_bytes + 1)) {
        png.error = "image data of " + std::to_string(png.inflated.size()) + " bytes";
        return png;
    }
    // The prior row starts as zeros, so the first row's up and up-left terms are 0.
    std::vector<uint8_t> prior(row_bytes, 0), row(row_bytes);
    for (size_t y = 0; y < png.height; ++y) {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(png.inflated.data()) + y * (row_bytes + 1);
        const int type = in[0];
        png.filter_types.push_back(static_cast<uint8_t>(type));
        for (size_t i = 0; i < row_bytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prior[i];
            const int c = i >= bpp ? prior[i - bpp] : 0;
            // Adding the prediction wraps modulo 256, which undoes the encoder's wrapping
            // subtraction.
            row[i] = static_cast<uint8_t>(in[1 + i] + predictor(type, a, b, c));
        }
        png.pixels.insert(png.pixels.end(), row.begin(), row.end());
        prior = row;
    }
    // The bytes swap back to Image order, low byte first, so they compare directly with
    // Image::bytes.
    if (png.bits == 16) {
        for (size_t i = 0; i + 1 < png.pixels.size(); i += 2) std::swap(png.pixels[i], png.pixels[i + 1]);
    }
    return png;
}

// Filter 0 (None) is never tried, so it is never expected. The comparison uses the original image
// bytes, as the encoder filters them.
std::vector<uint8_t> expected_filter_types(const Image& image) {
    const std::vector<uint8_t> bytes = png_order(image);
    const size_t bpp = samples_per_pixel(image.layout) * image.bits / 8;
    const size_t row_bytes = bpp * image.width;
    std::vector<uint8_t> types;
    for (size_t y = 0; y < image.height; ++y) {
        int best_type = 0;
        long best_sum = -1;
        for (int type : {2, 1, 3, 4}) {  // Up, Sub, Average, Paeth; the later one wins a tie
            long sum = 0;
            for (size_t i = 0; i < row_bytes; ++i) {
                const int x = bytes[y * row_bytes + i];
                const int a = i >= bpp ? bytes[y * row_bytes + i - bpp] : 0;
                const int b = y > 0 ? bytes[(y - 1) * row_bytes + i] : 0;
                const int c = y > 0 && i >= bpp ? bytes[(y - 1) * row_bytes + i - bpp] : 0;
                // Casting to int8_t reads the residual as signed, so a residual of 255 counts as 1
                // and one of 128 counts as 128.
                sum += std::abs(static_cast<int>(static_cast<int8_t>(x - predictor(type, a, b, c))));
            }
            // Using <= lets a later filter take a tie, which makes Paeth beat Sub when both sums
            // are equal.
            if (best_sum < 0 || sum <= best_sum) {
                best_sum = sum;
                best_type = type;
            }
        }
        types.push_back(static_cast<uint8_t>(best_type));
    }
    return types;
}

namespace {

// The cursor into the in-memory file that libpng reads through.
struct MemoryReader {
    const std::string* file;
    size_t at;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Comparing against the remaining size avoids overflow. png_error ends up in record_error,
    // which jumps out instead of returning.
    if (reader->file->size() - reader->at < count) png_error(png, "read past the end");
    std::memcpy(out, reader->file->data() + reader->at, count);
    reader->at += count;
}

// The message is stored in the error string given at creation, and the function then jumps back to
// the setjmp in read_with_libpng.
void record_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    std::longjmp(png_jmpbuf(png), 1);
}

// Reading goes on after a warning. Its text lands in the error string, so a decode that only
// warned still shows a non-empty error.
void record_warning(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = std::string("warning: ") + message;
}

}  // namespace

LibpngRead read_with_libpng(const std::string& file) {
    LibpngRead result;
    MemoryReader reader{&file, 0};
    std::vector<png_bytep> rows;
    // The error pointer is result.error, so messages from both callbacks end up in the returned
    // result.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &result.error, record_error, record_warning);
    png_infop info = png_create_info_struct(png);
    // Control returns here with a nonzero value after record_error jumps, and the structures are
    // then freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (result.error.empty()) result.error = "libpng failed";
        return result;
    }
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    result.width = png_get_image_width(png, info);
    result.height = png_get_image_height(png, info);
    result.bits = png_get_bit_depth(png, info);
    result.colour_type = png_get_color_type(png, info);
    // The swap makes 16-bit samples come out low byte first, matching Image::bytes.
    if (result.bits == 16) png_set_swap(png);
    // The info is updated after setting the swap so the row size reflects the requested
    // transforms.
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    result.pixels.resize(row_bytes * result.height);
    rows.resize(result.height);
    // Each row pointer points into result.pixels, so libpng decodes straight into the result.
    for (size_t y = 0; y < result.height; ++y) rows[y] = result.pixels.data() + y * row_bytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

}  // namespace veko::testing
