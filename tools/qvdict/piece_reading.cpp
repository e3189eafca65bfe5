/*
 * Appends up to 1 MiB from the stream to the string, returning false when nothing more was read.
 */
#include "piece_reading.h"

bool ReadPiece(std::istream& in, std::string* piece) {
    constexpr std::size_t kPieceBytes = 1 << 20;
    const std::size_t had = piece->size();
    piece->resize(had + kPieceBytes);
    in.read(piece->data() + had, std::streamsize(kPieceBytes));
    piece->resize(had + std::size_t(in.gcount()));
    return in.gcount() > 0 && !in.bad();
}
