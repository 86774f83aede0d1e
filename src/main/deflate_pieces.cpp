/*
 * Compresses one piece of a zlib stream as raw deflate at the fastest level, and records the
 * piece's Adler-32 and input length so that pieces made separately can be joined. Every piece but
 * the last ends in a sync flush on a byte boundary, and the last one finishes the deflate stream.
 * combine_adler folds the checksums together in piece order, and zlib_trailer writes the result
 * big-endian after the header and the pieces.
 */
#include "main/deflate_pieces.hpp"

#include <zlib.h>

namespace veko {
namespace {

constexpr int kLevel = 1;
// Negative window bits ask zlib for raw deflate with a 32 KiB window, with no zlib header or
// checksum, because the caller writes those once around all the pieces.
constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;
constexpr int kStrategy = Z_DEFAULT_STRATEGY;

// Z_MEM_ERROR gets its own text. Other codes use the stream's message when zlib set one, and
// otherwise zlib's generic text for the code.
std::string zlib_failure(const z_stream& stream, int code) {
    if (code == Z_MEM_ERROR) return "out of memory while compressing image data";
    return std::string("compressing image data failed: ") + (stream.msg ? stream.msg : zError(code));
}

}  // namespace

Result<DeflatedPiece> deflate_piece(const uint8_t* data, size_t size, bool last) {
    z_stream stream{};
    int code = deflateInit2(&stream, kLevel, Z_DEFLATED, kRawWindowBits, kMemLevel, kStrategy);
    if (code != Z_OK) return fail(zlib_failure(stream, code));

    DeflatedPiece piece;
    piece.input_size = size;
    // Raw deflate produces no checksum, so the checksum is computed here from the input itself,
    // starting from 1, Adler-32's initial value.
    piece.adler = static_cast<uint32_t>(adler32_z(1, data, size));
    // Room for the worst case plus the sync-flush marker; grown if ever short.
    piece.bytes.resize(deflateBound(&stream, static_cast<uLong>(size)) + 64);
    stream.next_in = const_cast<Bytef*>(data);
    size_t produced = 0;
    size_t left_in = size;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        // avail_in and avail_out are 32 bits wide: feed very large pieces in slices.
        const uInt in_slice = static_cast<uInt>(left_in < (1u << 30) ? left_in : (1u << 30));
        stream.avail_in = in_slice;
        // The buffer is doubled only when it is exactly full, so every turn hands deflate some
        // output room.
        if (produced == piece.bytes.size()) piece.bytes.resize(piece.bytes.size() * 2);
        const size_t room = piece.bytes.size() - produced;
        stream.next_out = reinterpret_cast<Bytef*>(piece.bytes.data() + produced);
        stream.avail_out = static_cast<uInt>(room < (1u << 30) ? room : (1u << 30));
        const uInt out_before = stream.avail_out;
        // Only the slice that carries the last input passes the flush mode; earlier slices use
        // Z_NO_FLUSH.
        const bool final_slice = in_slice == left_in;
        code = deflate(&stream, final_slice ? flush : Z_NO_FLUSH);
        produced += out_before - stream.avail_out;
        // left_in drops by what deflate actually consumed, and next_in was advanced by zlib, so
        // unconsumed input is offered again on the next turn.
        left_in -= in_slice - stream.avail_in;
        if (code == Z_STREAM_END) break;
        // Z_BUF_ERROR means no progress was possible for lack of room; the loop grows the buffer
        // and tries again.
        if (code != Z_OK && code != Z_BUF_ERROR) {
            deflateEnd(&stream);
            return fail(zlib_failure(stream, code));
        }
        // A sync flush is complete once all input is taken and output room was left over.
        if (!last && final_slice && left_in == 0 && stream.avail_out > 0) break;
    }
    deflateEnd(&stream);
    // The buffer shrinks to the bytes actually written.
    piece.bytes.resize(produced);
    return piece;
}

uint32_t combine_adler(uint32_t first, uint32_t second, size_t second_size) {
    // The combine needs the second piece's length because Adler-32's second sum depends on how
    // many bytes follow.
    return static_cast<uint32_t>(adler32_combine64(first, second, static_cast<z_off64_t>(second_size)));
}

// Example: 0x11E60398 becomes the bytes 0x11, 0xE6, 0x03, 0x98.
std::string zlib_trailer(uint32_t adler) {
    return {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16), static_cast<char>(adler >> 8),
            static_cast<char>(adler)};
}

}  // namespace veko
