/*
 * Finds interpreter fields by adding RunningGame's offsets to the object's address, giving either
 * direct references or copies made after a readability check.
 */
#include "game_process.h"

#include <cstring>

#include "readable_memory.h"

const GameBuild* RunningGame = &kKnownGameBuilds[0];
void* volatile HostInterp = nullptr;

namespace {

char* FieldOf(void* interpreter, uint32_t offset) { return static_cast<char*>(interpreter) + offset; }

}  // namespace

// Assigning through this reference changes the interpreter's own pointer; the caller must pass a
// non-null object.
char*& ScriptTextField(void* interpreter) {
    return *reinterpret_cast<char**>(FieldOf(interpreter, RunningGame->scriptTextOffset));
}

int32_t& ScriptPosField(void* interpreter) {
    return *reinterpret_cast<int32_t*>(FieldOf(interpreter, RunningGame->scriptPosOffset));
}

bool ReadScriptName(char (&name)[kScriptNameCheckedBytes + 1]) {
    // Read the volatile pointer once, so the null test and the address use the same value.
    void* interpreter = HostInterp;
    if (interpreter == nullptr) return false;
    const char* field = FieldOf(interpreter, RunningGame->scriptNameOffset);
    // A partly readable field also fails, leaving name unwritten.
    if (ReadablePrefix(field, kScriptNameCheckedBytes) < kScriptNameCheckedBytes) return false;
    // Only the checked bytes are read: a longer name is cut there.
    std::memcpy(name, field, kScriptNameCheckedBytes);
    name[kScriptNameCheckedBytes] = '\0';
    return true;
}

bool ReadScriptPos(int32_t* position) {
    void* interpreter = HostInterp;
    if (interpreter == nullptr) return false;
    const char* field = FieldOf(interpreter, RunningGame->scriptPosOffset);
    if (ReadablePrefix(field, sizeof *position) < sizeof *position) return false;
    // Copying bytes puts no alignment demand on the field.
    std::memcpy(position, field, sizeof *position);
    return true;
}
