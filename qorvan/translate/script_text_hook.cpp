#include <cstring>

#include "game_process.h"
#include "hooks.h"
#include "line_limits.h"
#include "translate_line.h"

namespace {


}  // namespace

void __attribute__((thiscall)) ScriptTextHook(void* interpreter, uint32_t argument) {
    const auto gameTextRoutine = reinterpret_cast<HostTextRoutineFn>(uintptr_t(RunningGame->hostTextRoutine));
    // First, so that a journal record of this very line names its script.
    HostInterp = interpreter;
    char* const text = ScriptTextField(interpreter);
    const int32_t pos = ScriptPosField(interpreter);
    const char* source = text + pos;
    const auto len = int32_t(std::strlen(source));

    char translated[kScriptLineBytes + 1];
    int32_t n = TranslateLine(source, len, translated, kScriptLineBytes, true);
    if (n == kSourceTooLong) {
        // Too long to translate: the game shows its own line, as it would
        // without the translation layer, and moves on as it would.
        gameTextRoutine(interpreter, argument);
        return;
    }
    translated[n] = '\0';

    // The game consumes the translation in place of the source, then moves on
    // past the source line, whatever the routine did to the position.
    ScriptTextField(interpreter) = translated;
    ScriptPosField(interpreter) = 0;
    gameTextRoutine(interpreter, argument);
    ScriptTextField(interpreter) = text;
    ScriptPosField(interpreter) = pos + len + 1;
}
