// The filter on the game's message loop: hotkeys, and an idle throttle that
// makes a busy polling loop give up the processor now and then.
#ifndef QORVAN_MSGLOOP_MESSAGE_LOOP_H
#define QORVAN_MSGLOOP_MESSAGE_LOOP_H

#include <windows.h>

#include <cstdint>

#include "dictionary_files.h"
#include "info_text.h"

BOOL WINAPI PeekMessageHook(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);

// The information box's text (info_text.h), into out (kInfoTextUnits + 1
// units), from the state of this process. Takes the translation lock while it
// reads the shared state.
void FormatInfoText(wchar_t* out);

// Writes TextDic's image to mes_chs_save.bin through a temporary file of this
// process, flushed to the disk first; false (and the old file kept) when there
// is nothing complete to write.
bool ExportTextDic();

#endif
