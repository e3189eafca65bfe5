/*
 * Appends one read to the caller's buffer, sized by the room it already has.
 */
#include "base/piece_reading.h"

#include <algorithm>

namespace qvdict::base {

bool ReadPiece(std::istream& in, std::string* piece) {
    constexpr std::size_t kLargestPieceBytes = std::size_t(1) << 20;
    const std::size_t bytes = std::clamp(2 * piece->capacity(), kFirstPieceBytes, kLargestPieceBytes);
    const std::size_t had = piece->size();
    piece->resize(had + bytes);
    in.read(piece->data() + had, std::streamsize(bytes));
    // Cuts off the filler that a short read, as at the stream's end, left unwritten.
    piece->resize(had + std::size_t(in.gcount()));
    return in.gcount() > 0 && !in.bad();
}

}  // namespace qvdict::base
