// Shift+F2: the line on screen appended to text_flag.txt in the game's folder,
// so that a proofreader who plays can report a line without writing anything
// down. The file is in the journal's format (journal_core.h) and each flag is
// one piece, appended in one write:
//
//   byte order mark      EF BB BF "\r\n"                   when the file is empty
//   script-name comment  "; NAME\r\n\r\n"                   when the script differs from the last flag's
//   place comment        "; " PLACE ", " TIME "\r\n"        PLACE as script_place.h shows it, TIME as the run header
//   record               "○NNNN○" KEY "\r\n●NNNN●" TRANSLATION "\r\n\r\n"
//
// KEY is the line's signed key, as the journal writes it; TRANSLATION is what
// the player saw, empty for a line shown without one. NNNN counts the flags of
// this process.
#ifndef QORVAN_MSGLOOP_LINE_FLAG_H
#define QORVAN_MSGLOOP_LINE_FLAG_H

#include "journal_core.h"
#include "shown_line.h"

constexpr char kFlagFileName[] = "text_flag.txt";

// Appends the line to the flag file at path. scriptName is the journal's
// name for the script (null: not known), place the text of the place. False,
// with nothing written, when no line has been shown, and when the piece did
// not reach the file whole.
bool FlagShownLine(const char* path, RecordSeries* series, const ShownLine& line, const char* scriptName,
                   const char* place, const JournalTime& now);

#endif
