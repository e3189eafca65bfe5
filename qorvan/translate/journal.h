// The journal of the running game: text_jp.txt in the game's folder.
#ifndef QORVAN_TRANSLATE_JOURNAL_H
#define QORVAN_TRANSLATE_JOURNAL_H

#include <cstdint>

#include "journal_core.h"

extern JournalState& Journal;

// Opens text_jp.txt in the current folder, primes SeenKeys, writes the run header.
void OpenJournal();
// Records a key that found no translation; called with the translation lock held.
void WriteJournal(const char* key, int32_t len);

// The current script's name as the journal's comments give it, into name
// (kScriptNameChars + 1 bytes); null when it is not known. With the
// translation lock held.
const char* CurrentScriptName(char* name);

JournalTime LocalTimeNow();

#endif
