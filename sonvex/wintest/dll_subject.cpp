// sonvex.dll loaded by name, as qorvan loads it, from the program's folder
// with madchook.dll beside it: its entry has hooked CreateFileA, so opens
// reach myCreateFileA through the import, through a pointer looked up at run
// time, and through the export itself.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "subject.h"

namespace {

template <typename Function>
Function Export(HMODULE module, const char* name) {
    FARPROC found = GetProcAddress(module, name);
    if (found == nullptr) {
        std::fprintf(stderr, "no export %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

Subject Load() {
    HMODULE sonvex = LoadLibraryA("sonvex.dll");
    if (sonvex == nullptr) {
        std::fprintf(stderr, "sonvex.dll does not load: error %lu\n", GetLastError());
        std::exit(1);
    }
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    return Subject{Export<OggmemdecFunction>(sonvex, "oggmemdec"),
                   Export<MsgbFunction>(sonvex, "msgb"),
                   {{"CreateFileA_import", CreateFileA},
                    {"CreateFileA_looked_up", Export<CreateFileAFunction>(kernel32, "CreateFileA")},
                    {"myCreateFileA_export", Export<CreateFileAFunction>(sonvex, "myCreateFileA")}}};
}

}  // namespace

const Subject& TheSubject() {
    static const Subject subject = Load();
    return subject;
}
