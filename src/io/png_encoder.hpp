#pragma once
// PNG encoding of an Image: signature, IHDR, IDAT chunks holding one zlib stream of the adaptively filtered
// rows, IEND; no ancillary chunk. The rows are filtered and compressed in independent pieces of fixed size
// on every core; the bytes written do not depend on the number of threads.

#include <cstddef>

#include "io/png_image.hpp"
#include "support/byte_sink.hpp"
#include "support/result.hpp"

namespace veko {

struct PngEncoding {
    // Filtered bytes per independently compressed piece (whole rows, at least one).
    size_t piece_bytes = size_t{1} << 18;
    // Largest data length of one IDAT chunk.
    size_t max_idat_bytes = 2147483647;
};

// Writes the PNG file of `image` to `sink`; fails with the sink's text, or when the image cannot be encoded
// (a size of zero or beyond PNG's limits, a bit depth other than 8 or 16, a byte count that does not match).
Status encode_png(const Image& image, ByteSink& sink, const PngEncoding& encoding = {});

}  // namespace veko
