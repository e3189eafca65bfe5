// TextDic and ImageDic of the running game, and their (re)loading.
#ifndef QORVAN_LOADER_DICTIONARIES_H
#define QORVAN_LOADER_DICTIONARIES_H

#include "secdic.h"

// Null while absent: a dictionary without entries never survives a load.
extern ISecDic* TextDic;
extern ISecDic* ImageDic;

// Empties or creates both dictionaries and fills them from the current
// folder's files, under the translation lock and the wait cursor.
void LoadDictionaries();

#endif
