// The two dictionaries every line is looked up in, TextDic (the comparison
// files) and ImageDic (the shipped image). LoadDictionaries (dictionaries.h)
// creates, fills and drops them; the lookups only read them.
#ifndef QORVAN_TRANSLATE_LOOKUP_DICTIONARIES_H
#define QORVAN_TRANSLATE_LOOKUP_DICTIONARIES_H

#include "secdic.h"

// Null while absent: a dictionary without entries never survives a load.
extern ISecDic* TextDic;
extern ISecDic* ImageDic;

#endif
