// game_fault: the game in a hostile folder. Built as the game; run-fault.sh
// puts it in a folder of its own beside the DLLs and runs it twice:
//
//   game_fault prepare CASE   writes a sound game folder plus the case's fault
//   game_fault play CASE      opens what the case has other programs hold
//                             open, records every file of the folder, starts
//                             the translation layer as the game does, plays, and
//                             checks that the game went on translating what
//                             it could and that no file it found was changed
//
// Exit status 0 when every check held, 1 otherwise.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash_report.h"
#include "dictionary_files.h"
#include "file_io.h"
#include "game_host.h"
#include "game_text.h"
#include "journal_core.h"
#include "ogg_fixture.h"
#include "sample_texts.h"
#include "secdic.h"
#include "sha256.h"
#include "wav_header.h"

namespace {

constexpr char kMainFile[] = "mes_chs\\main.txt";
constexpr char kFaultFile[] = "mes_chs\\fault.txt";
constexpr char kVoiceFolder[] = "voice";
constexpr char kVoiceOgg[] = "voice\\v0.ogg";
constexpr char kVoiceWav[] = "voice\\v0.wav";
constexpr int kVoiceChannels = 1;
constexpr long kVoiceRate = 22050;
constexpr long kVoiceFrames = 2205;
constexpr DWORD kBoxWait = 20000;
constexpr std::size_t kScriptBufferSlack = 64;
// Files larger than this are compared by size and their first and last
// blocks: the sparse image is far larger than anything worth reading whole.
constexpr uint64_t kWholeHashLimit = 256u << 20;
constexpr DWORD kHashBlock = 1u << 20;
constexpr uint64_t kSparseImageBytes = 5ull << 30;
constexpr std::size_t kHugeLineBytes = 100u << 20;

// What the voice open should give in a case.
enum class VoiceOutcome {
    kServed,    // the Ogg file, decoded into a WAV file
    kOriginal,  // the WAV file the game asked for, as it is
    kRefused,   // nothing: the decoded file cannot be written
};

// What the export should leave in mes_chs_save.bin.
enum class ExportOutcome {
    kWritten,  // the image of the translations the files give
    kNone,     // no file: the folder takes none
    kKept,     // the previous export, as it was
};

struct Case {
    const char* name;
    std::function<void()> prepare;  // the fault, over a sound folder
    VoiceOutcome voice;
    ExportOutcome exported;
    bool journalOpens;   // text_jp.txt can be opened for appending
    // Run by the playing game before anything else: what other programs hold
    // open while the game plays (kept until the game ends).
    std::function<void()> duringPlay = [] {};
};

const char kPreviousExport[] = "the previous export";
std::vector<HANDLE> g_heldByOthers;

// Opens a file as another program would, and keeps it open.
void HoldOpen(const std::string& path, DWORD access, DWORD share, DWORD how) {
    HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path + " open");
    g_heldByOthers.push_back(file);
}

std::string ExportTemporaryOf(unsigned long processId) {
    return TemporaryPathFor(kExportFileName, processId).string();
}

// Another game in the folder, halfway through its own export.
void HoldAnotherGamesExport() {
    const std::string theirs = ExportTemporaryOf(GetCurrentProcessId() + 4);
    HoldOpen(theirs, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    DWORD written = 0;
    WriteFile(g_heldByOthers.back(), "half an image", 13, &written, nullptr);
}

void WriteRandomImage() {
    std::mt19937 random(20261215);
    std::string bytes(4096, '\0');
    for (char& byte : bytes) byte = char(random());
    WriteFileBytes(kImageFileName, bytes);
}

void WriteSparseImage() {
    HANDLE file = CreateFileA(kImageFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = LONGLONG(kSparseImageBytes);
    const bool ok = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!ok) throw std::runtime_error("cannot make the sparse image");
}

// Pairs for a line the game never plays, broken in the case's way.
const std::string kOtherSource = "\xe3\x81\x95\xe3\x81\x97\xe3\x81\x99";  // さしす

std::string HugeLine() {
    std::string line = Source("").substr(0, kMarkPrefixBytes);
    line.reserve(kHugeLineBytes);
    while (line.size() + kOtherSource.size() <= kHugeLineBytes) line += kOtherSource;
    return line;
}

const Case kCases[] = {
    {"sound_folder", [] {}, VoiceOutcome::kServed, ExportOutcome::kWritten, true},
    {"read_only_folder", [] {}, VoiceOutcome::kRefused, ExportOutcome::kNone, false},
    {"no_hooking_library", [] {}, VoiceOutcome::kOriginal, ExportOutcome::kWritten, true},
    {"image_random_bytes", WriteRandomImage, VoiceOutcome::kServed, ExportOutcome::kWritten, true},
    {"image_one_byte", [] { WriteFileBytes(kImageFileName, "\x01"); }, VoiceOutcome::kServed, ExportOutcome::kWritten,
     true},
    {"image_sparse_5gib", WriteSparseImage, VoiceOutcome::kServed, ExportOutcome::kWritten, true},
    {"comparison_nul_bytes",
     [] { WriteFileBytes(kFaultFile, Pair(std::string("\xe3\x81\x95\0\xe3\x81\x97", 7), std::string("\0x\0", 3)) + std::string(40, '\0')); },
     VoiceOutcome::kServed, ExportOutcome::kWritten, true},
    {"comparison_cr_only_line_ends",
     [] {
         std::string text = Pair(kOtherSource, kNihaoUtf8) + Pair(kKakiUtf8, kShijieUtf8);
         text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
         WriteFileBytes(kFaultFile, text);
     },
     VoiceOutcome::kServed, ExportOutcome::kWritten, true},
    {"comparison_invalid_utf8",
     [] { WriteFileBytes(kFaultFile, Pair("\xff\xfe\xc3", "\xe4\xbd") + Pair(kOtherSource, "\xed\xa0\x80\xc0\xaf")); },
     VoiceOutcome::kServed, ExportOutcome::kWritten, true},
    {"comparison_100mb_line", [] { WriteFileBytes(kFaultFile, HugeLine()); }, VoiceOutcome::kServed,
     ExportOutcome::kWritten, true},
    // An editor's backups: "*.txt" matches their short names (MAIN~1.TXT).
    {"comparison_editor_backups",
     [] {
         WriteFileBytes("mes_chs\\main.txt~", Pair(kKakiUtf8, kShijieUtf8));
         WriteFileBytes("mes_chs\\_fix.txt_old", Pair(kAiuUtf8, kShijieUtf8));
     },
     VoiceOutcome::kServed, ExportOutcome::kWritten, true},
    {"journal_is_a_folder", [] { CreateDirectoryA(kJournalFileName, nullptr); }, VoiceOutcome::kServed,
     ExportOutcome::kWritten, false},
    {"export_beside_another_game", [] {}, VoiceOutcome::kServed, ExportOutcome::kWritten, true, HoldAnotherGamesExport},
    // The previous export, open in another program that lets no one replace it.
    {"export_over_a_held_export", [] { WriteFileBytes(kExportFileName, kPreviousExport); }, VoiceOutcome::kServed,
     ExportOutcome::kKept, true, [] { HoldOpen(kExportFileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING); }},
};

const Case& FindCase(const std::string& name) {
    for (const Case& c : kCases) {
        if (name == c.name) return c;
    }
    throw std::runtime_error("no case named " + name);
}

// A small WAV file of its own: what the game asks for, and gets as it is when
// no Ogg file is served in its place.
std::string OriginalVoice() {
    constexpr uint32_t kFrames = 100;
    const WavHeader header = MakeWavHeader(kVoiceChannels, kVoiceRate, kFrames);
    std::string bytes(header.begin(), header.end());
    for (uint32_t i = 0; i < kFrames; ++i) bytes += std::string{char(i), char(i >> 8)};
    return bytes;
}

void Prepare(const Case& c) {
    CreateDirectoryA(kComparisonFolder, nullptr);
    CreateDirectoryA(kVoiceFolder, nullptr);
    WriteFileBytes(kMainFile, Pair(kAiuUtf8, kNihaoUtf8));
    WriteFileBytes(kVoiceOgg, EncodeOgg(kVoiceChannels, kVoiceRate, kVoiceFrames));
    WriteFileBytes(kVoiceWav, OriginalVoice());
    c.prepare();
}

// Every file under the folder: its size and a digest of its bytes.
using FolderRecord = std::map<std::string, std::string>;

// Opened by CreateFileW: sonvex.dll serves voice files to CreateFileA, and
// this must see the file on disk.
std::string DigestOf(const std::string& path, uint64_t size) {
    const std::wstring widePath = Wide(CP_ACP, path);
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "unreadable";
    Sha256Context hash;
    Sha256Init(&hash);
    std::vector<char> block(kHashBlock);
    auto hashFrom = [&](uint64_t offset, uint64_t bytes) {
        LARGE_INTEGER at;
        at.QuadPart = LONGLONG(offset);
        SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
        while (bytes != 0) {
            DWORD read = 0;
            if (!ReadFile(file, block.data(), DWORD(std::min<uint64_t>(bytes, kHashBlock)), &read, nullptr) || read == 0) break;
            Sha256Update(&hash, block.data(), read);
            bytes -= read;
        }
    };
    if (size <= kWholeHashLimit) {
        hashFrom(0, size);
    } else {
        hashFrom(0, kHashBlock);
        hashFrom(size - kHashBlock, kHashBlock);
    }
    CloseHandle(file);
    uint8_t digest[kSha256DigestBytes];
    Sha256Final(&hash, digest);
    std::string text = std::to_string(size) + " bytes, ";
    char hex[3];
    for (uint8_t byte : digest) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

void Record(const std::string& folder, FolderRecord& record) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            record[path] = "folder";
            Record(path + "\\", record);
        } else {
            record[path] = DigestOf(path, (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int g_failures = 0;

void Check(bool holds, const std::string& what) {
    if (holds) return;
    ++g_failures;
    std::printf("FAILED: %s\n", what.c_str());
}

std::string PlayLine(HostInterpreter& interpreter, const std::string& buffer) {
    interpreter.SetScriptText(buffer.c_str());
    interpreter.SetScriptPos(0);
    std::vector<TextRoutineCall> calls = RunScriptLine(interpreter, 0);
    return calls.size() == 1 ? calls[0].line : "<" + std::to_string(calls.size()) + " calls>";
}

std::string ScriptOf(const std::string& sjis) { return sjis + std::string(kScriptBufferSlack + 1, '\0'); }

void CheckVoice(VoiceOutcome expected) {
    HANDLE file = CreateFileA(kVoiceWav, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    std::string bytes;
    if (file != INVALID_HANDLE_VALUE) {
        bytes.resize(GetFileSize(file, nullptr));
        DWORD read = 0;
        if (!bytes.empty()) ReadFile(file, &bytes[0], DWORD(bytes.size()), &read, nullptr);
        CloseHandle(file);
    }
    switch (expected) {
        case VoiceOutcome::kServed:
            Check(bytes.size() == kVoiceFrames * kVoiceChannels * 2 + wav::kHeaderBytes && bytes.compare(0, 4, "RIFF") == 0,
                  "the voice is served from the Ogg file (" + std::to_string(bytes.size()) + " bytes)");
            break;
        case VoiceOutcome::kOriginal:
            Check(file != INVALID_HANDLE_VALUE && bytes == OriginalVoice(), "the voice file opens as it is");
            break;
        case VoiceOutcome::kRefused:
            Check(file == INVALID_HANDLE_VALUE, "the voice open fails when nothing can be decoded");
            break;
    }
}

// The export holds the translation the files give.
void CheckExport(ExportOutcome expected) {
    DWORD attributes = GetFileAttributesA(kExportFileName);
    Check(GetFileAttributesA(ExportTemporaryOf(GetCurrentProcessId()).c_str()) == INVALID_FILE_ATTRIBUTES,
          "the export leaves no temporary file behind");
    if (expected == ExportOutcome::kNone) {
        Check(attributes == INVALID_FILE_ATTRIBUTES, "no export appears in a folder that takes no files");
        return;
    }
    if (expected == ExportOutcome::kKept) {
        std::string bytes;
        try {
            bytes = ReadFileBytes(kExportFileName);
        } catch (const std::exception&) {
        }
        Check(bytes == kPreviousExport, "the previous export stays as it was");
        return;
    }
    std::string image;
    try {
        image = ReadFileBytes(kExportFileName);
    } catch (const std::exception& error) {
        Check(false, std::string("the export: ") + error.what());
        return;
    }
    std::unique_ptr<ISecDic> dic(CreateSecDic());
    dic->LoadImage(image.data(), int32_t(image.size()));
    char out[64];
    const int32_t n = dic->Lookup(kAiuUtf8.data(), int32_t(kAiuUtf8.size()), out, sizeof out);
    Check(n >= 0 && std::string(out, std::size_t(n)) == kNihaoUtf8, "the export holds the translation");
}

void CheckJournal(bool opens, const std::string& untranslatedKey) {
    if (!opens) {
        const DWORD attributes = GetFileAttributesA(kJournalFileName);
        Check(attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY),
              "no journal file where it cannot be written");
        return;
    }
    std::vector<std::string> keys;
    try {
        keys = JournalKeys(ReadFileBytes(kJournalFileName));
    } catch (const std::exception& error) {
        Check(false, std::string("the journal: ") + error.what());
        return;
    }
    Check(keys.size() == 1 && keys[0] == untranslatedKey,
          "the journal holds the untranslated line once (" + std::to_string(keys.size()) + " records)");
}

void Play(const Case& c) {
    c.duringPlay();
    FolderRecord before;
    Record("", before);

    StartTranslationDll(L"qorvan.dll");

    HostWindow window("fault");
    ShowWindow(window.Handle(), SW_SHOW);
    SetForegroundWindow(window.Handle());
    HostInterpreter interpreter;
    interpreter.SetScriptName("fault");
    const std::string translated = ScriptOf(kAiuSjis);
    const std::string untranslated = ScriptOf(kKakiSjis);

    Check(PlayLine(interpreter, translated) == kNihaoGbk, "a translated line shows its translation");
    Check(PlayLine(interpreter, untranslated) == kKakiGbk, "an untranslated line shows as it is");
    {
        MessageBoxCloser closer(kBoxWait);
        HostMessageBoxA(window.Handle(), kAiuSjis.c_str(), "fault", MB_OK);
        std::optional<MessageBoxText> box = closer.Wait();
        Check(box && box->text == Wide(CP_UTF8, kNihaoUtf8), "a message box shows its translation");
    }
    CheckVoice(c.voice);
    {
        // No case has a usable image: the information box must count none.
        MessageBoxCloser closer(kBoxWait);
        Check(PressWithShift(window.Handle(), VK_END), "Shift registers for the information box");
        std::optional<MessageBoxText> box = closer.Wait();
        Check(box && box->text.find(L"\nMES_CHS(BIN): 0\n") != std::wstring::npos,
              "the information box counts no image entries");
    }

    Check(PressWithShift(window.Handle(), VK_F5), "Shift registers for the reload");
    Check(PlayLine(interpreter, translated) == kNihaoGbk, "after a reload, the line still shows its translation");
    Check(PressWithShift(window.Handle(), VK_F9), "Shift registers for the export");
    CheckExport(c.exported);
    CheckJournal(c.journalOpens, kKakiUtf8 + SignatureAt(untranslated, kKakiSjis.size()));

    FolderRecord after;
    Record("", after);
    for (const auto& [path, digest] : before) {
        auto now = after.find(path);
        Check(now != after.end() && now->second == digest, path + " is as the game found it");
    }
}

}  // namespace

int main(int argc, char** argv) {
    ReportCrashesAndExit();
    try {
        if (argc != 3) throw std::runtime_error("usage: game_fault prepare|play CASE");
        const std::string mode = argv[1];
        const Case& c = FindCase(argv[2]);
        if (!SetCurrentDirectoryW(PathNextToHost(L"").c_str())) throw std::runtime_error("cannot enter the game folder");
        if (mode == "prepare") {
            Prepare(c);
            return 0;
        }
        if (mode != "play") throw std::runtime_error("usage: game_fault prepare|play CASE");
        Play(c);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "game_fault: %s\n", error.what());
        return 1;
    }
    if (g_failures != 0) {
        std::printf("%s: %d check(s) failed\n", argv[2], g_failures);
        return 1;
    }
    std::printf("%s: the game went on, and every file is as it was\n", argv[2]);
    return 0;
}
