// demo_game: the demo that `make` runs. Built as the game, beside qorvan.dll,
// sonvex.dll and madchook.dll, it writes a small game folder of its own (a
// Shift-JIS script, comparison files with an override and a signed entry, an
// Ogg Vorbis voice), starts the translation layer as the game does, plays the
// script through the game's call site, and prints in UTF-8 what the game was
// handed, the journal and the voice it was served. Every result shown is
// checked against what it should be; any mismatch makes the exit status 1.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash_report.h"
#include "comparison_text.h"
#include "dictionary_files.h"
#include "game_host.h"
#include "game_text.h"
#include "journal_core.h"
#include "ogg_fixture.h"
#include "sample_texts.h"
#include "wav_header.h"

extern "C" HRESULT WINAPI DirectSoundCreate(const GUID* device, void** sound, IUnknown* outer);

namespace {

constexpr wchar_t kTranslationDll[] = L"qorvan.dll";
constexpr char kScriptName[] = "a001";
constexpr char kScriptFile[] = "a001.txt";
constexpr char kMainFile[] = "mes_chs\\main.txt";
constexpr char kOverrideFile[] = "mes_chs\\_fixes.txt";
constexpr char kVoiceFolder[] = "voice";
constexpr char kVoiceOgg[] = "voice\\a001.ogg";
constexpr char kVoiceOpened[] = "voice\\a001.wav";
constexpr int kVoiceChannels = 1;
constexpr long kVoiceRate = 22050;
constexpr long kVoiceFrames = kVoiceRate;  // one second
// The game's script buffer is larger than the script, and the translation
// layer reads on past each line's terminator.
constexpr std::size_t kScriptBufferSlack = 256;

// The script, in order. One line occurs twice: the signed entry names the
// first place only.
const char* const kScript[] = {
    "春の朝、窓の外で鳥が鳴いている。",
    "「おはよう。今日もいい天気だね」",
    "「うん、散歩に行こうか」",
    "「待って！」",
    "彼女は靴を履いて駆け出した。",
    "川沿いの道には桜が咲いていた。",
    "「きれいだね」",
    "「待って！」",
    "風が花びらを空へ運んでいく。",
    "二人はしばらく黙って歩いた。",
    "「また明日も来ようね」",
    "こうして、春の一日が始まった。",
};
constexpr std::size_t kScriptLines = sizeof kScript / sizeof kScript[0];

struct Translation {
    const char* source;
    const char* translation;
};

// mes_chs\main.txt: most lines, plain.
const Translation kMainPairs[] = {
    {"春の朝、窓の外で鳥が鳴いている。", "春天的早晨，窗外的鸟儿在鸣叫。"},
    {"「おはよう。今日もいい天気だね」", "「早上好。今天天气也很好呢」"},
    {"「うん、散歩に行こうか」", "「嗯，去散步吧」"},
    {"「待って！」", "「等等！」"},
    {"彼女は靴を履いて駆け出した。", "她穿上鞋跑了出去。"},
    {"「きれいだね」", "「真漂亮啊」"},
    {"風が花びらを空へ運んでいく。", "风把花瓣吹向天空。"},
    {"「また明日も来ようね」", "「明天也再来吧」"},
    {"こうして、春の一日が始まった。", "就这样，春天的一天开始了。"},
};

// mes_chs\_fixes.txt replaces one translation of main.txt.
const Translation kOverride = {"「うん、散歩に行こうか」", "「嗯，我们一起去散散步吧」"};

// Also in main.txt: a translation tied to one place, the first 「待って！」.
constexpr std::size_t kSignedLine = 3;
constexpr char kSignedTranslation[] = "「等一下，我也去！」";

// The script as the interpreter holds it: each line ended by a NUL, zeros after.
std::string ScriptBuffer() {
    std::string buffer;
    for (const char* line : kScript) {
        buffer += Convert(CP_UTF8, kGameCodePage, line);
        buffer.push_back('\0');
    }
    return buffer + std::string(kScriptBufferSlack, '\0');
}

std::size_t TerminatorOf(const std::string& buffer, std::size_t line) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < line; ++i) at = buffer.find('\0', at) + 1;
    return buffer.find('\0', at);
}

void WriteGameFolder(const std::string& buffer) {
    for (const char* stale : {kJournalFileName, kImageFileName, kExportFileName, "sonvex.wav"}) DeleteFileA(stale);
    CreateDirectoryA(kComparisonFolder, nullptr);
    CreateDirectoryA(kVoiceFolder, nullptr);

    std::string script;
    for (const char* line : kScript) script += Convert(CP_UTF8, kGameCodePage, line) + "\r\n";
    WriteFileBytes(kScriptFile, script);

    std::string main = "; the demo's translations\r\n";
    for (const Translation& pair : kMainPairs) main += Pair(pair.source, pair.translation);
    main += "; the first 「待って！」 only\r\n";
    main += Pair(kScript[kSignedLine] + SignatureAt(buffer, TerminatorOf(buffer, kSignedLine)),
                           kSignedTranslation);
    WriteFileBytes(kMainFile, main);
    WriteFileBytes(kOverrideFile, Pair(kOverride.source, kOverride.translation));

    WriteFileBytes(kVoiceOgg, EncodeOgg(kVoiceChannels, kVoiceRate, kVoiceFrames));
}

// As the game does: its own import of DirectSoundCreate, which `qvdict
// install` pointed at qorvan.dll.
void StartTranslationLayer() {
    void* device = nullptr;
    if (SUCCEEDED(DirectSoundCreate(nullptr, &device, nullptr)) && device != nullptr) {
        static_cast<IUnknown*>(device)->Release();
    }
    if (GetModuleHandleW(kTranslationDll) == nullptr) {
        throw std::runtime_error("the game's sound import did not start qorvan.dll: is it installed?");
    }
    std::printf("qorvan.dll started through the game's own import of DirectSoundCreate\n");
}

struct Expectation {
    std::string shown;  // UTF-8
    std::string why;
    bool journaled;
};

Expectation Expected(std::size_t line) {
    if (line == kSignedLine) return {kSignedTranslation, "signed entry, this place only", false};
    const std::string source = kScript[line];
    if (source == kOverride.source) return {kOverride.translation, "override, _fixes.txt", false};
    const std::string why = source == kScript[kSignedLine]
                                ? "main.txt, plain: the signed entry is for line " + std::to_string(kSignedLine + 1) + " only"
                                : "main.txt";
    for (const Translation& pair : kMainPairs) {
        if (source == pair.source) return {pair.translation, why, false};
    }
    return {source, "no translation: passed on, journaled", true};
}

int g_mismatches = 0;

void Mismatch(const std::string& what) {
    ++g_mismatches;
    std::printf("    MISMATCH: %s\n", what.c_str());
}

// Plays the script through the game's call site; returns the journal keys the
// untranslated lines should have.
std::vector<std::string> PlayScript(const std::string& buffer) {
    std::printf("\nThe script %s, line by line: source, then what the game was handed (GBK, shown here in UTF-8)\n",
                kScriptFile);
    HostInterpreter interpreter;
    interpreter.SetScriptName(kScriptName);
    interpreter.SetScriptText(buffer.c_str());
    std::vector<std::string> journalKeys;
    for (std::size_t line = 0; line < kScriptLines; ++line) {
        const Expectation expected = Expected(line);
        std::vector<TextRoutineCall> calls = RunScriptLine(interpreter, uint32_t(line + 1));
        std::printf("%2zu  %s\n", line + 1, kScript[line]);
        if (calls.size() != 1) {
            Mismatch("the text routine was called " + std::to_string(calls.size()) + " times");
            continue;
        }
        const std::string shown = Convert(kChineseCodePage, CP_UTF8, calls[0].line);
        std::printf("    → %s   [%s]\n", shown.c_str(), expected.why.c_str());
        if (shown != expected.shown) Mismatch("expected " + expected.shown);
        if (calls[0].line != Convert(CP_UTF8, kChineseCodePage, expected.shown)) Mismatch("the GBK bytes differ");
        if (expected.journaled) journalKeys.push_back(kScript[line] + SignatureAt(buffer, TerminatorOf(buffer, line)));
    }
    return journalKeys;
}

void ShowJournal(const std::vector<std::string>& keys) {
    std::string journal = ReadFileBytes(kJournalFileName);
    std::printf("\nThe journal %s, for the translators (records of the lines without translation):\n", kJournalFileName);
    std::string body = journal.compare(0, kByteOrderMarkBytes, kByteOrderMark) == 0 ? journal.substr(kByteOrderMarkBytes) : journal;
    for (std::size_t start = 0; start < body.size();) {
        std::size_t end = body.find("\r\n", start);
        if (end == std::string::npos) end = body.size();
        if (end > start) std::printf("    %s\n", body.substr(start, end - start).c_str());
        start = end + 2;
    }
    const std::vector<std::string> recorded = JournalKeys(journal);
    for (const std::string& key : keys) {
        if (std::count(recorded.begin(), recorded.end(), key) != 1) Mismatch("not journaled exactly once: " + key);
    }
    if (recorded.size() != keys.size()) {
        Mismatch(std::to_string(keys.size()) + " records expected, and no translated line among them");
    }
}

uint16_t Read16(const std::string& bytes, std::size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

uint32_t Read32(const std::string& bytes, std::size_t at) { return uint32_t(Read16(bytes, at)) | uint32_t(Read16(bytes, at + 2)) << 16; }

// The game opens the WAV name; sonvex.dll serves it from the Ogg file.
void ShowVoice() {
    std::printf("\nThe voice: the game opens %s, %s beside it\n", kVoiceOpened, kVoiceOgg);
    HANDLE file = CreateFileA(kVoiceOpened, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Mismatch(std::string("the open failed: error ") + std::to_string(GetLastError()));
        return;
    }
    const DWORD size = GetFileSize(file, nullptr);
    std::string header(wav::kHeaderBytes, '\0');
    DWORD read = 0;
    ReadFile(file, &header[0], DWORD(header.size()), &read, nullptr);
    CloseHandle(file);
    if (read != wav::kHeaderBytes) {
        Mismatch("no complete RIFF header: " + std::to_string(read) + " bytes");
        return;
    }
    const unsigned channels = Read16(header, 22);
    const unsigned long rate = Read32(header, 24);
    const unsigned long dataBytes = Read32(header, 40);
    std::printf("    served: %.4s/%.4s, PCM %u-bit, %u channel(s), %lu Hz, %lu bytes of samples (%lu in the file)\n",
                header.c_str(), header.c_str() + 8, Read16(header, 34), channels, rate, dataBytes,
                static_cast<unsigned long>(size));
    const unsigned long expectedData = kVoiceFrames * kVoiceChannels * 2;
    if (header.compare(0, 4, "RIFF") != 0 || header.compare(8, 8, "WAVEfmt ") != 0 ||
        header.compare(36, 4, "data") != 0 || Read16(header, 20) != 1 || Read16(header, 34) != 16) {
        Mismatch("not a 16-bit PCM RIFF/WAVE header");
    }
    if (channels != kVoiceChannels || rate != kVoiceRate || dataBytes != expectedData ||
        Read32(header, 4) != expectedData + wav::kHeaderBytes - 8 || size != expectedData + wav::kHeaderBytes) {
        Mismatch("expected " + std::to_string(kVoiceChannels) + " channel(s), " + std::to_string(kVoiceRate) +
                 " Hz, " + std::to_string(expectedData) + " bytes of samples");
    }
}

}  // namespace

int main() {
    ReportCrashesAndExit();
    try {
        // The game runs in its own folder; so does everything the demo writes.
        if (!SetCurrentDirectoryW(PathNextToHost(L"").c_str())) throw std::runtime_error("cannot enter the game folder");
        const std::string buffer = ScriptBuffer();
        WriteGameFolder(buffer);
        std::printf("The game folder: %s, %s, %s, %s\n", kScriptFile, kMainFile, kOverrideFile, kVoiceOgg);
        StartTranslationLayer();
        const std::vector<std::string> keys = PlayScript(buffer);
        ShowJournal(keys);
        ShowVoice();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo: %s\n", error.what());
        return 1;
    }
    if (g_mismatches != 0) {
        std::printf("\n%d result(s) differ from what they should be\n", g_mismatches);
        return 1;
    }
    std::printf("\nEvery line, the journal and the voice are as they should be.\n");
    return 0;
}
