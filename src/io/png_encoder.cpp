/*
 * Encodes an Image as a PNG byte stream. geometry_of checks the size and bit depth and derives the
 * row and pixel widths, and write_header emits the signature and IHDR. encode_png then splits the
 * rows into pieces whose count depends only on the image and the settings. A three-stage TBB
 * pipeline numbers the pieces in order, filters and deflates each one on any thread using a
 * per-thread Workspace, and hands them back in order to IdatWriter. IdatWriter adds the zlib
 * header, chains the Adler-32 and CRC values and writes the IDAT chunks. Buffers return through
 * BufferPool, the first failure stops the pipeline, and IEND is written only on success.
 */
#include "io/png_encoder.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>
#include <zlib.h>

#include "io/deflate_pieces.hpp"
#include "io/png_filter.hpp"

namespace veko {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
// PNG limits width and height to 2^31 − 1.
constexpr uint32_t kMaxDimension = 0x7FFFFFFF;

struct Geometry {
    size_t row_bytes = 0;  // unfiltered bytes per row
    size_t bpp = 0;        // bytes per complete pixel
    bool wide = false;     // 16-bit samples
};

// Gives the IHDR colour type: 0 is gray, 2 is truecolour, 4 is gray with alpha and 6 is truecolour
// with alpha.
uint8_t colour_type(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray: return 0;
        case PixelLayout::GrayAlpha: return 4;
        case PixelLayout::Rgb: return 2;
        case PixelLayout::Rgba: return 6;
    }
    return 0;
}

// Rejects a bad image before any byte reaches the sink. Example: a 3-pixel-wide 16-bit Rgb image
// has bpp = 3 × 2 = 6 and row_bytes = 18, so its byte count must be exactly 18 × height.
Result<Geometry> geometry_of(const Image& image) {
    if (image.width == 0 || image.height == 0 || image.width > kMaxDimension || image.height > kMaxDimension ||
        (image.bits != 8 && image.bits != 16)) {
        return fail("image cannot be encoded as PNG: size " + std::to_string(image.width) + "x" +
                    std::to_string(image.height) + ", " + std::to_string(image.bits) + " bits per sample");
    }
    Geometry g;
    g.wide = image.bits == 16;
    g.bpp = samples_per_pixel(image.layout) * (g.wide ? 2 : 1);
    g.row_bytes = size_t{image.width} * g.bpp;
    // The byte count is checked by division and remainder rather than by multiplying row_bytes by
    // height, which avoids overflow. row_bytes is nonzero because width is above zero.
    if (image.bytes.size() / g.row_bytes != image.height || image.bytes.size() % g.row_bytes != 0) {
        return fail("image byte count " + std::to_string(image.bytes.size()) + " does not match its size " +
                    std::to_string(image.width) + "x" + std::to_string(image.height));
    }
    return g;
}

void put_u32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

uint32_t crc_of(uint32_t crc, std::string_view bytes) {
    if (bytes.empty()) return crc;  // zlib reads a null pointer as a request for the initial value
    return static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// One chunk whose data is the concatenation of `parts`; `crc` covers the type and the data.
Status write_chunk_with_crc(ByteSink& sink, std::string_view type, std::initializer_list<std::string_view> parts,
                            uint32_t crc) {
    // The chunk is sent to the sink in separate writes without joining the parts. The length field
    // counts only the data, not the type or the CRC.
    size_t length = 0;
    for (std::string_view part : parts) length += part.size();
    std::string head;
    put_u32(head, static_cast<uint32_t>(length));
    head += type;
    std::string tail;
    put_u32(tail, crc);
    if (Status s = sink.write(head); !s) return s;
    for (std::string_view part : parts) {
        if (Status s = sink.write(part); !s) return s;
    }
    return sink.write(tail);
}

Status write_chunk(ByteSink& sink, std::string_view type, std::initializer_list<std::string_view> parts) {
    // The CRC is chained over the type and then over each part in order, which equals the CRC of
    // the joined bytes.
    uint32_t crc = crc_of(0, type);
    for (std::string_view part : parts) crc = crc_of(crc, part);
    return write_chunk_with_crc(sink, type, parts, crc);
}

Status write_header(const Image& image, ByteSink& sink) {
    std::string ihdr;
    put_u32(ihdr, image.width);
    put_u32(ihdr, image.height);
    ihdr += static_cast<char>(image.bits);
    ihdr += static_cast<char>(colour_type(image.layout));
    ihdr += std::string(3, '\0');  // compression, filter and interlace methods
    if (Status s = sink.write(kSignature); !s) return s;
    return write_chunk(sink, "IHDR", {ihdr});
}

// What one thread keeps from piece to piece: row buffers and a compressor.
struct Workspace {
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> swapped;  // two big-endian rows of 16-bit samples
    std::vector<uint8_t> zeros;    // the row above the first row
    PieceDeflater deflater;
};

// Filters rows [first, end) into `ws.filtered` ((end - first) × (row_bytes + 1) bytes).
void filter_rows(const Image& image, const Geometry& g, size_t first, size_t end, Workspace& ws) {
    const size_t n = g.row_bytes;
    ws.filtered.resize((end - first) * (n + 1));
    if (g.wide) ws.swapped.resize(2 * n);
    // Only the piece that starts at row 0 filters against zeros. Later pieces filter against the
    // real row above them, so each piece can be filtered on its own.
    if (first == 0) ws.zeros.assign(n, 0);
    // For 16-bit images each row is byte-swapped into one of two slots of `swapped`, so the prior
    // row and the current row stay valid together. 8-bit rows are read in place.
    auto row_at = [&](size_t row, size_t slot) -> const uint8_t* {
        const uint8_t* source = image.bytes.data() + row * n;
        if (!g.wide) return source;
        uint8_t* target = ws.swapped.data() + slot * n;
        swap_samples_to_big_endian(source, n / 2, target);
        return target;
    };
    size_t slot = 0;
    // A later piece recomputes its prior row straight from the image, so it never waits for the
    // previous piece.
    const uint8_t* prior = first == 0 ? ws.zeros.data() : row_at(first - 1, slot);
    for (size_t row = first; row < end; ++row) {
        // Toggling the slot makes the new row overwrite the row before prior and never prior
        // itself. The slots go 0 for the prior row, then 1, 0, 1 and so on.
        slot ^= 1;
        const uint8_t* raw = row_at(row, slot);
        filter_row_adaptive(prior, raw, n, g.bpp, ws.filtered.data() + (row - first) * (n + 1));
        prior = raw;
    }
}

// The index tells the writer whether this piece is the first or the last. A deflate failure
// travels in status instead of stopping the compress stage.
struct Piece {
    size_t index = 0;
    Status status;
    DeflatedPiece deflated;
};

// Compressed-piece buffers handed back by the writer for the next pieces, so that their memory is reused.
class BufferPool {
public:
    // An empty pool yields an empty string for deflate to grow. The mutex is needed because take
    // runs on compress threads while give runs on the writer.
    std::string take() {
        std::lock_guard guard(lock_);
        if (free_.empty()) return {};
        std::string buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    void give(std::string buffer) {
        std::lock_guard guard(lock_);
        free_.push_back(std::move(buffer));
    }

private:
    std::mutex lock_;
    std::vector<std::string> free_;
};

// Writes the compressed pieces as IDAT chunks in order, the zlib header in front of the first piece and the
// checksum after the last.
class IdatWriter {
public:
    IdatWriter(ByteSink& sink, size_t max_chunk) : sink_(sink), max_chunk_(max_chunk) {}

    // Must be called once per piece, in order. The running Adler-32 restarts at the first piece
    // and is extended for each later piece by combine_adler, so the trailer on the last piece
    // covers every filtered byte.
    Status add(const DeflatedPiece& piece, bool first, bool last) {
        adler_ = first ? piece.adler : combine_adler(adler_, piece.adler, piece.input_size);
        const std::string_view head = first ? std::string_view(kZlibHeader, 2) : std::string_view();
        const std::string tail = last ? zlib_trailer(adler_) : std::string();
        const size_t length = head.size() + piece.bytes.size() + tail.size();
        if (length <= max_chunk_) {
            // The pieces' CRCs were taken in parallel: only the chunk's ends are added here.
            uint32_t crc = crc_of(crc_of(0, "IDAT"), head);
            // crc32_combine64 extends the CRC of the type and header with the piece's own CRC,
            // using the piece's length. The result equals a CRC computed over the bytes in
            // sequence.
            crc = static_cast<uint32_t>(crc32_combine64(crc, piece.crc, static_cast<z_off64_t>(piece.bytes.size())));
            return write_chunk_with_crc(sink_, "IDAT", {head, piece.bytes, tail}, crc_of(crc, tail));
        }
        // When the data is too long for one chunk, it is joined and cut into slices of max_chunk_
        // bytes, each with a freshly computed CRC. For example, 10 bytes with max_chunk_ of 4 give
        // chunks of 4, 4 and 2 bytes.
        std::string data;
        data.reserve(length);
        data.append(head).append(piece.bytes).append(tail);
        for (size_t at = 0; at < data.size(); at += max_chunk_) {
            const std::string_view slice = std::string_view(data).substr(at, max_chunk_);
            if (Status s = write_chunk(sink_, "IDAT", {slice}); !s) return s;
        }
        return {};
    }

private:
    ByteSink& sink_;
    size_t max_chunk_;
    uint32_t adler_ = 1;
};

}  // namespace

Status encode_png(const Image& image, ByteSink& sink, const PngEncoding& encoding) {
    Result<Geometry> geometry = geometry_of(image);
    if (!geometry) return geometry.failure();
    const Geometry g = *geometry;
    if (Status s = write_header(image, sink); !s) return s;

    const size_t height = image.height;
    // A piece holds whole filtered rows of row_bytes + 1 bytes. Example: 1000-pixel Rgba 8-bit
    // rows take 4001 bytes, so the default piece_bytes of 262144 gives 65 rows per piece, and a
    // 1000-row image makes 16 pieces.
    const size_t rows_per_piece = std::max<size_t>(1, encoding.piece_bytes / (g.row_bytes + 1));
    const size_t pieces = (height + rows_per_piece - 1) / rows_per_piece;

    tbb::enumerable_thread_specific<Workspace> workspaces;
    BufferPool buffers;
    // A max_idat_bytes of zero is raised to 1 so the slicing loop in IdatWriter always advances.
    IdatWriter idat(sink, std::max<size_t>(1, encoding.max_idat_bytes));
    Status status;
    std::atomic<bool> failed = false;
    size_t next = 0;
    // Pieces are numbered in order, filtered and compressed on any thread, and written in order.
    auto next_piece = [&](tbb::flow_control& control) -> size_t {
        // This stage runs serially, so `next` needs no lock. It stops early once the writer has
        // recorded a failure.
        if (next == pieces || failed.load()) {
            control.stop();
            return 0;
        }
        return next++;
    };
    auto compress_piece = [&](size_t index) -> Piece {
        Workspace& ws = workspaces.local();
        const size_t first = index * rows_per_piece;
        filter_rows(image, g, first, std::min(height, first + rows_per_piece), ws);
        Piece piece;
        piece.index = index;
        piece.deflated.bytes = buffers.take();
        // Only the last piece finishes the deflate stream. The others end on a byte boundary so
        // their bytes can simply be joined.
        piece.status = ws.deflater.deflate(ws.filtered.data(), ws.filtered.size(), index + 1 == pieces, piece.deflated);
        return piece;
    };
    auto write_piece = [&](Piece piece) {
        // After a failure, later pieces are dropped, so status keeps the first failure.
        if (failed.load()) return;
        Status added =
            piece.status ? idat.add(piece.deflated, piece.index == 0, piece.index + 1 == pieces) : piece.status;
        buffers.give(std::move(piece.deflated.bytes));
        if (!added) {
            status = std::move(added);
            failed = true;
        }
    };
    // Caps the number of pieces alive at once at twice the arena's concurrency, which bounds how
    // many piece buffers exist together.
    const size_t in_flight = 2 * static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    tbb::parallel_pipeline(in_flight,
                           tbb::make_filter<void, size_t>(tbb::filter_mode::serial_in_order, next_piece) &
                               tbb::make_filter<size_t, Piece>(tbb::filter_mode::parallel, compress_piece) &
                               tbb::make_filter<Piece, void>(tbb::filter_mode::serial_in_order, write_piece));
    // status is written only by the serial writer stage, so once the pipeline returns it holds the
    // first failure, if there was one.
    if (!status) return status;
    return write_chunk(sink, "IEND", {});
}

}  // namespace veko
