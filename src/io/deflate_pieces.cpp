#include "io/deflate_pieces.hpp"

#include <algorithm>

namespace veko {
namespace {

constexpr int kLevel = 1;
constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;
// Runs of the previous byte only: on filtered map rows about as small as level 1's match search, and about
// twice as fast.
constexpr int kStrategy = Z_RLE;
// avail_in and avail_out are 32 bits wide: very large pieces go in slices.
constexpr size_t kSlice = size_t{1} << 30;

std::string zlib_failure(const z_stream& stream, int code) {
    if (code == Z_MEM_ERROR) return "out of memory while compressing image data";
    return std::string("compressing image data failed: ") + (stream.msg ? stream.msg : zError(code));
}

}  // namespace

PieceDeflater::PieceDeflater()
    : init_code_(deflateInit2(&stream_, kLevel, Z_DEFLATED, kRawWindowBits, kMemLevel, kStrategy)) {}

PieceDeflater::~PieceDeflater() {
    if (init_code_ == Z_OK) deflateEnd(&stream_);
}

Status PieceDeflater::deflate(const uint8_t* data, size_t size, bool last, DeflatedPiece& piece) {
    if (init_code_ != Z_OK) return fail(zlib_failure(stream_, init_code_));
    int code = deflateReset(&stream_);
    if (code != Z_OK) return fail(zlib_failure(stream_, code));

    piece.input_size = size;
    piece.adler = static_cast<uint32_t>(adler32_z(1, data, size));
    // Room for the worst case plus the sync-flush marker; grown if ever short.
    piece.bytes.resize(deflateBound(&stream_, static_cast<uLong>(size)) + 64);
    stream_.next_in = const_cast<Bytef*>(data);
    size_t produced = 0;
    size_t left_in = size;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const uInt in_slice = static_cast<uInt>(std::min(left_in, kSlice));
        stream_.avail_in = in_slice;
        if (produced == piece.bytes.size()) piece.bytes.resize(piece.bytes.size() * 2);
        stream_.next_out = reinterpret_cast<Bytef*>(piece.bytes.data() + produced);
        stream_.avail_out = static_cast<uInt>(std::min(piece.bytes.size() - produced, kSlice));
        const uInt out_before = stream_.avail_out;
        const bool final_slice = in_slice == left_in;
        code = ::deflate(&stream_, final_slice ? flush : Z_NO_FLUSH);
        produced += out_before - stream_.avail_out;
        left_in -= in_slice - stream_.avail_in;
        if (code == Z_STREAM_END) break;
        if (code != Z_OK && code != Z_BUF_ERROR) return fail(zlib_failure(stream_, code));
        // A sync flush is complete once all input is taken and output room is left over.
        if (!last && final_slice && left_in == 0 && stream_.avail_out > 0) break;
    }
    piece.bytes.resize(produced);
    piece.crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(piece.bytes.data()), produced));
    return {};
}

uint32_t combine_adler(uint32_t first, uint32_t second, size_t second_size) {
    return static_cast<uint32_t>(adler32_combine64(first, second, static_cast<z_off64_t>(second_size)));
}

std::string zlib_trailer(uint32_t adler) {
    return {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16), static_cast<char>(adler >> 8),
            static_cast<char>(adler)};
}

}  // namespace veko
