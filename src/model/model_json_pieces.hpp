#pragma once
// model.json read on all cores. The text lies wholly in memory; the triangle list is cut where one record
// ends and the next begins, in the compact layout the writer produces, and the pieces are read side by
// side straight into the final list (counted first, so that it is allocated once at its final length).
// Every piece is read with the same record reader as the serial path, so a document read this way gives
// the very Model the serial reader gives. Anything else - a fault anywhere, a line feed inside the list, a
// cut that falls inside a record - gives nothing back: the caller then reads the text serially, which finds
// the message and its position.

#include <cstddef>
#include <optional>
#include <string_view>

#include "model/model.hpp"
#include "platform/mapped_file.hpp"

namespace veko {

// About this many bytes of the triangle list go to one piece.
inline constexpr size_t kModelJsonPieceBytes = size_t{1} << 20;

std::optional<Model> read_model_json_in_pieces(std::string_view text, size_t piece_bytes = kModelJsonPieceBytes);
// The same over a mapped file, whose pages are let go as soon as their piece has been read.
std::optional<Model> read_model_json_in_pieces(const platform::MappedFile& file,
                                               size_t piece_bytes = kModelJsonPieceBytes);

}  // namespace veko
