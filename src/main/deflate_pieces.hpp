#pragma once
// One zlib stream built from pieces deflated independently (so that they can be compressed in parallel):
// each piece is raw deflate ending on a byte boundary (a sync flush), the last one finishes the stream.
// The stream is the header, the pieces in order, then the big-endian Adler-32 of all the data.

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/result.hpp"

namespace veko {

struct DeflatedPiece {
    std::string bytes;     // raw deflate data
    uint32_t adler = 1;    // Adler-32 of the uncompressed piece
    size_t input_size = 0; // uncompressed bytes
};

// The two header bytes of a zlib stream with a 32 KiB window made by the fastest compression.
inline constexpr char kZlibHeader[2] = {0x78, 0x01};

// Deflates `size` bytes at `data` with zlib's fastest setting; `last` finishes the deflate stream.
Result<DeflatedPiece> deflate_piece(const uint8_t* data, size_t size, bool last);

// The Adler-32 of two consecutive pieces, from the checksums of each.
uint32_t combine_adler(uint32_t first, uint32_t second, size_t second_size);

// The four trailer bytes of the stream: the Adler-32 of all uncompressed data, most significant byte first.
std::string zlib_trailer(uint32_t adler);

}  // namespace veko
