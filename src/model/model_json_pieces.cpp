#include "model/model_json_pieces.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "model/model_json_read.hpp"
#include "platform/huge_pages.hpp"
#include "support/json_reader.hpp"

namespace veko {
namespace {

// Where one triangle record ends and the next begins, as the writer lays them out. In valid JSON this text
// cannot lie inside a string (its quote would end the string before `positions`), so it is always
// structure; a match inside a skipped value of a record is caught when that piece fails to read.
constexpr std::string_view kBetweenRecords = "},{\"positions\":";

constexpr size_t kLeastRecordBytes = 64;

struct Piece {
    size_t begin = 0;  // the list's '[' for the first piece, else the comma in front of its first record
    size_t end = 0;    // the comma after its last record; the end of the text for the last piece
    size_t first = 0;  // index of its first triangle in the list
    size_t count = 0;  // records it holds (for the last piece: at most)
};

// Told which bytes have been read, so that their pages can be let go.
using PagesRead = std::function<void(size_t offset, size_t length)>;

// Record boundaries that start in [begin, end) of the text: where the first starts, and how many there are.
struct Stretch {
    size_t first = 0;
    size_t count = 0;
};

Stretch scan_stretch(std::string_view text, size_t begin, size_t end) {
    const std::string_view window =
        text.substr(begin, std::min(text.size(), end + kBetweenRecords.size() - 1) - begin);
    Stretch stretch;
    for (size_t at = window.find(kBetweenRecords); at != std::string_view::npos && begin + at < end;
         at = window.find(kBetweenRecords, at + kBetweenRecords.size())) {
        if (stretch.count++ == 0) stretch.first = begin + at;
    }
    return stretch;
}

// Pieces of the list that opens at `open`, counted as they are cut, so that the list can be allocated at
// once. The text after the bracket is scanned in stretches of `piece_bytes` on all cores; a piece begins at
// the first record boundary of each stretch (the first piece at the bracket). The last piece's count also
// takes in any boundary text after the list: it is an upper bound.
std::vector<Piece> cut_pieces(std::string_view text, size_t open, size_t piece_bytes, const PagesRead& pages_read) {
    const size_t stretches = (text.size() - open + piece_bytes - 1) / piece_bytes;
    std::vector<Stretch> found(stretches);
    tbb::parallel_for(size_t{0}, stretches, [&](size_t i) {
        const size_t begin = open + i * piece_bytes;
        const size_t end = std::min(text.size(), begin + piece_bytes);
        found[i] = scan_stretch(text, begin, end);
        if (pages_read) pages_read(begin, end - begin);
    });
    std::vector<Piece> pieces{Piece{open, text.size(), 0, 1}};  // no boundary in front of the first record
    for (size_t i = 0; i < stretches; ++i) {
        if (i > 0 && found[i].count > 0) {
            pieces.back().end = found[i].first + 1;
            pieces.push_back(Piece{found[i].first + 1, text.size(), 0, 0});
        }
        pieces.back().count += found[i].count;
    }
    return pieces;
}

// The first touch of fresh storage costs a page fault per page (and the zeroing of it); taken on all cores
// rather than by the one thread that then fills the list in.
void fault_in(void* storage, size_t bytes) {
    constexpr size_t kBlock = size_t{2} << 20;
    auto* const base = static_cast<unsigned char*>(storage);
    tbb::parallel_for(size_t{0}, (bytes + kBlock - 1) / kBlock, [&](size_t block) {
        const size_t begin = block * kBlock;
        std::memset(base + begin, 0, std::min(kBlock, bytes - begin));
    });
}

struct PieceRead {
    size_t stop = 0;   // offset where the piece ended: its end, or the list's closing bracket
    size_t count = 0;  // records read
};

// Reads one piece into its slots. The last piece ends at the list's closing bracket; any other piece must
// hold exactly its count of records and nothing after them.
std::optional<PieceRead> read_piece(std::string_view text, const Piece& piece, bool last, Triangle* slots) {
    json::Reader reader(ByteSource::from_memory(text.substr(piece.begin, piece.end - piece.begin)));
    if (text[piece.begin] == '[') {
        if (!reader.begin_sequence("a sequence")) return std::nullopt;
    } else {
        reader.resume_sequence();
    }
    size_t read = 0;
    for (;;) {
        if (!last && read == piece.count) {
            if (reader.peek_after_blanks() >= 0 || reader.line() != 1) return std::nullopt;
            return PieceRead{piece.end, read};
        }
        Result<bool> more = reader.next_element();
        if (!more) return std::nullopt;
        if (!*more) break;
        if (read == piece.count || !deserialize_triangle(reader, slots[read])) return std::nullopt;
        ++read;
    }
    if (!last || reader.line() != 1) return std::nullopt;
    return PieceRead{piece.begin + static_cast<size_t>(reader.offset()), read};  // the bracket is not consumed
}

// Reads the pieces of a triangle list into `out`: the offset of the list's closing bracket, or nothing.
std::optional<size_t> read_pieces(std::string_view text, std::vector<Piece>& pieces, std::vector<Triangle>& out,
                                  const PagesRead& pages_read) {
    size_t total = 0;
    for (Piece& piece : pieces) {
        piece.first = total;
        total += piece.count;
    }
    // Each record holds its six keys and values, far more than this; a text packed with boundaries and
    // little else is no list of records, and must not size the list.
    if (total > text.size() / kLeastRecordBytes + 1) return std::nullopt;
    out.reserve(total);
    advise_huge_pages(out.data(), total * sizeof(Triangle));
    fault_in(out.data(), total * sizeof(Triangle));
    out.resize(total);

    std::atomic<bool> faulty{false};
    PieceRead last_read;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, pieces.size(), 1), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i != range.end() && !faulty.load(std::memory_order_relaxed); ++i) {
            const bool last = i + 1 == pieces.size();
            const std::optional<PieceRead> read = read_piece(text, pieces[i], last, out.data() + pieces[i].first);
            if (!read) {
                faulty = true;
                return;
            }
            if (pages_read) pages_read(pieces[i].begin, read->stop - pieces[i].begin);
            if (last) last_read = *read;
        }
    });
    if (faulty) return std::nullopt;
    out.resize(pieces.back().first + last_read.count);
    return last_read.stop;
}

// Failures here carry no message of their own: any of them hands the text to the serial reader.
std::optional<Model> read_in_pieces(std::string_view text, size_t piece_bytes, const PagesRead& pages_read) {
    Model model;
    json::Reader reader(ByteSource::from_memory(text));
    Status status = deserialize_model_with(reader, model, [&](json::Reader& r, std::vector<Triangle>& out) -> Status {
        if (r.peek_after_blanks() != '[' || !out.empty()) return deserialize_triangle_list(r, out, text.size());
        const size_t open = static_cast<size_t>(r.offset());
        std::vector<Piece> pieces = cut_pieces(text, open, piece_bytes, pages_read);
        if (pieces.size() == 1) return deserialize_triangle_list(r, out, text.size());
        const std::optional<size_t> close = read_pieces(text, pieces, out, pages_read);
        if (!close) return fail("");
        if (Status s = r.begin_sequence("a sequence"); !s) return s;
        if (!r.pass_over(*close - (open + 1))) return fail("");
        return r.end_sequence();
    });
    if (status) status = reader.finish();
    if (!status) return std::nullopt;
    return model;
}

}  // namespace

std::optional<Model> read_model_json_in_pieces(std::string_view text, size_t piece_bytes) {
    return read_in_pieces(text, std::max<size_t>(piece_bytes, 1), nullptr);
}

std::optional<Model> read_model_json_in_pieces(const platform::MappedFile& file, size_t piece_bytes) {
    return read_in_pieces(file.bytes(), std::max<size_t>(piece_bytes, 1),
                          [&](size_t offset, size_t length) { file.release_read_pages(offset, length); });
}

}  // namespace veko
