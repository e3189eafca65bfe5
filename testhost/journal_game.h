// What journal_game plays: lines no dictionary has, so each is journaled.
#ifndef QORVAN_TESTHOST_JOURNAL_GAME_H
#define QORVAN_TESTHOST_JOURNAL_GAME_H

#include <cstddef>
#include <string>

// The script bytes after each line: zeros, so every line signs the same.
constexpr std::size_t kJournalGameSlack = 64;

// Line `line` of turn `turn` of the game named `tag`, in Shift-JIS (あ and
// ASCII), or in UTF-8. Long enough that a few turns outgrow a stream buffer.
inline std::string JournalGameLine(const std::string& tag, int turn, int line, bool utf8) {
    return (utf8 ? "\xe3\x81\x82" : "\x82\xa0") + tag + " " + std::to_string(turn) + " " + std::to_string(line) + " " +
           std::string(300, 'x');
}

#endif
