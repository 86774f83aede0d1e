#pragma once
// One zlib stream built from pieces deflated independently (so that they can be compressed in parallel):
// each piece is raw deflate ending on a byte boundary (a sync flush), the last one finishes the stream.
// The stream is the header, the pieces in order, then the big-endian Adler-32 of all the data.

#include <cstddef>
#include <cstdint>
#include <string>

#include <zlib.h>

#include "support/result.hpp"

namespace veko {

struct DeflatedPiece {
    std::string bytes;      // raw deflate data
    uint32_t adler = 1;     // Adler-32 of the uncompressed piece
    uint32_t crc = 0;       // CRC-32 of `bytes`, for the chunk that carries them
    size_t input_size = 0;  // uncompressed bytes
};

// The two header bytes of a zlib stream with a 32 KiB window made by the fastest compression.
inline constexpr char kZlibHeader[2] = {0x78, 0x01};

// A compressor kept for many pieces in turn (its memory is set up once).
class PieceDeflater {
public:
    PieceDeflater();
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // Deflates `size` bytes at `data` into `piece` (its buffer reused); `last` finishes the deflate stream.
    // The result does not depend on what this deflater compressed before.
    Status deflate(const uint8_t* data, size_t size, bool last, DeflatedPiece& piece);

private:
    z_stream stream_{};
    int init_code_;
};

// The Adler-32 of two consecutive pieces, from the checksums of each.
uint32_t combine_adler(uint32_t first, uint32_t second, size_t second_size);

// The four trailer bytes of the stream: the Adler-32 of all uncompressed data, most significant byte first.
std::string zlib_trailer(uint32_t adler);

}  // namespace veko
