// The (re)loading of the running game's TextDic and ImageDic: the loader's
// reading of the folder's files, under the translation's own lock.
#ifndef QORVAN_TRANSLATE_DICTIONARIES_H
#define QORVAN_TRANSLATE_DICTIONARIES_H

#include "lookup_dictionaries.h"

// Empties or creates both dictionaries and fills them from the current
// folder's files, under the translation lock and the wait cursor.
void LoadDictionaries();

#endif
