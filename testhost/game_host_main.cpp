// game_host SCRIPT: a stand-in for the game. Creates the sound device through
// qorvan.dll when that lies beside the executable, as the game does, then runs
// every line of SCRIPT (a Shift-JIS text file) through the game's text call
// site and prints, per line, the bytes the text routine received.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "crash_report.h"
#include "game_host.h"

namespace {

// The game's script buffer is larger than the script, and the translation layer
// reads on past each line's terminator: the last line gets zeros after it.
constexpr std::size_t kScriptBufferSlack = 256;
constexpr wchar_t kTranslationDll[] = L"qorvan.dll";

// The script's lines, each ended by a NUL, as the interpreter holds them.
std::string InterpreterText(const std::string& file) {
    std::string text;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string::npos) end = file.size();
        std::size_t stop = end > start && file[end - 1] == '\r' ? end - 1 : end;
        text.append(file, start, stop - start);
        text.push_back('\0');
        start = end + 1;
    }
    return text;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

void CreateSoundDevice() {
    HMODULE dll = LoadGameDll(PathNextToHost(kTranslationDll).c_str());
    if (dll == nullptr) {
        std::printf("no %ls beside the host: lines reach the text routine as they are\n", kTranslationDll);
        return;
    }
    void* device = nullptr;
    HRESULT result = CallSoundCreate(dll, nullptr, &device, nullptr);
    std::printf("%ls ordinal 1 returned 0x%08lx\n", kTranslationDll, static_cast<unsigned long>(result));
    if (device != nullptr) static_cast<IUnknown*>(device)->Release();
}

void RunScript(const std::string& name, const std::string& text) {
    const std::string buffer = text + std::string(kScriptBufferSlack, '\0');
    HostInterpreter interpreter;
    interpreter.SetScriptName(name);
    interpreter.SetScriptText(buffer.c_str());
    uint32_t number = 0;
    while (interpreter.ScriptPos() < text.size()) {
        ++number;
        uint32_t before = interpreter.ScriptPos();
        for (const TextRoutineCall& call : RunScriptLine(interpreter, number)) {
            std::printf("line %u:", number);
            for (unsigned char byte : call.line) std::printf(" %02X", byte);
            std::printf("\n");
        }
        if (interpreter.ScriptPos() <= before) {
            throw std::runtime_error("line " + std::to_string(number) + ": the script position did not move on");
        }
    }
    std::printf("%u lines\n", number);
}

}  // namespace

int main(int argc, char** argv) {
    ReportCrashesAndExit();
    if (argc != 2) {
        std::fprintf(stderr, "usage: game_host SCRIPT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    std::string text = InterpreterText(std::string(std::istreambuf_iterator<char>(in), {}));
    try {
        CreateSoundDevice();
        RunScript(BaseName(argv[1]), text);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
