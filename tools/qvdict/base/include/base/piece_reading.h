// A stream read in pieces by readers that see its lines or records where a
// piece holds them: a large file is held one piece at a time, a piece growing
// to hold the longest line or record. Apart from the one reader of whole
// files (file_content.h) as what it serves differs: a sheet a team exchanges
// may be larger than the folder it came from, and is never needed whole.
#ifndef QORVAN_TOOLS_QVDICT_PIECE_READING_H
#define QORVAN_TOOLS_QVDICT_PIECE_READING_H

#include <cstddef>
#include <istream>
#include <string>

namespace qvdict::base {

// A small stream is read in one small piece; a large one's pieces double
// from this up to a megabyte, as the room *piece keeps grows.
constexpr std::size_t kFirstPieceBytes = std::size_t(1) << 16;

// The next piece of the stream appended to *piece (the rest of the last one
// the reader kept); false at the stream's end, or when it fails (it is then bad).
bool ReadPiece(std::istream& in, std::string* piece);

}  // namespace qvdict::base

#endif
