// game_soak: a long game session. Built as the game, beside qorvan.dll,
// sonvex.dll and madchook.dll, it writes a game folder of its own, starts the
// translation layer as the game does and then, while an interpreter thread
// plays the script through the game's call site, drives message boxes, voice
// opens, reloads (Shift+F5) and exports (Shift+F9) from the game's message
// loop. Every line the game receives is checked against what the files say it
// should be; at the end the journal must hold each untranslated place exactly
// once and the private memory must be within 5% of its size after the first
// reload. Exit status 0 when everything held, 1 otherwise.
//
//   game_soak [--divide N]   every count divided by N (the test runs a tenth)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crash_report.h"
#include "dictionary_files.h"
#include "game_host.h"
#include "game_text.h"
#include "journal_core.h"
#include "ogg_fixture.h"
#include "sample_texts.h"
#include "secdic.h"
#include "voice_decode.h"
#include "wav_header.h"

namespace {

struct Counts {
    long lines = 1000000;
    long boxes = 1000;
    long voices = 1000;
    long reloads = 200;
    long exports = 50;
};

constexpr char kScriptName[] = "soak";
constexpr std::size_t kScriptLines = 600;
constexpr std::size_t kScriptBufferSlack = 256;
constexpr double kMemoryTolerance = 0.05;
constexpr DWORD kBoxWait = 20000;
constexpr char kMainFile[] = "mes_chs\\main.txt";
constexpr char kOverrideFile[] = "mes_chs\\_fixes.txt";
// Rewritten before every reload with a pair no script line uses; a box of its
// source then shows whether the reload really happened.
constexpr char kMarkerFile[] = "mes_chs\\marker.txt";
constexpr char kMarkerSource[] = "「再読み込みの印」";
constexpr char kBoxCaptionGbk[] = "\xcc\xe1\xca\xbe";  // 提示
constexpr char kVoiceFolder[] = "voice";

struct Voice {
    int channels;
    long rate;
    long frames;
};
const Voice kVoices[] = {{1, 22050, 2205}, {2, 44100, 4410}, {1, 11025, 3000}, {2, 22050, 1500}};
constexpr std::size_t kVoiceCount = sizeof kVoices / sizeof kVoices[0];

std::string VoiceName(std::size_t index, const char* extension) {
    return std::string(kVoiceFolder) + "\\v" + std::to_string(index) + extension;
}

// What each line of the script is, and so what the game must receive for it.
enum class Kind { kPlain, kUntranslated, kSigned, kImagePlain, kImageSigned, kOverridden, kSignedOverPlain };

struct Line {
    Kind kind;
    std::string text;         // UTF-8
    std::string sjis;         // as the script holds it
    std::size_t offset;       // ScriptPos of its first byte
    std::string signature;    // of its place
    std::string expectedGbk;  // what the game's text routine must receive
};

Kind KindOf(std::size_t i) {
    if (i % 40 == 0) return Kind::kOverridden;
    if (i % 40 == 9) return Kind::kSignedOverPlain;  // line i - 1 is plain
    switch (i % 8) {
        case 0: case 5: return Kind::kPlain;
        case 1: case 4: case 6: return Kind::kUntranslated;
        case 2: return Kind::kSigned;
        case 3: return Kind::kImagePlain;
        default: return Kind::kImageSigned;
    }
}

// The line's text. Some untranslated lines repeat the text of an untranslated
// line before them, and each signed-over-plain line the text of the plain line
// before it, so one text stands at several places.
std::string TextOf(std::size_t i, Kind kind) {
    std::size_t same = i;
    if (kind == Kind::kSignedOverPlain) same = i - 1;
    if (kind == Kind::kUntranslated && i % 7 == 4 && i >= 8 && KindOf(i - 8) == Kind::kUntranslated) same = i - 8;
    return "「台詞その" + std::to_string(same) + "です」";
}

struct Game {
    std::string buffer;
    std::vector<Line> lines;
    std::vector<std::string> journalKeys;  // each untranslated place
    std::string markerSjis;
};

std::string MarkerTranslation(long reload) { return "「第" + std::to_string(reload) + "次重新加载」"; }

std::string Translation(const char* what, std::size_t i) { return "「" + std::string(what) + std::to_string(i) + "」"; }

// The dictionaries as the files below fill them, keyed by text (plain) or
// text and signature (signed).
struct Expectations {
    std::map<std::string, std::string> textSigned, textPlain, imageSigned, imagePlain;

    // In the order the game looks: TextDic signed, TextDic plain, ImageDic
    // signed, ImageDic plain; the source itself when none has it.
    const std::string* Find(const Line& line) const {
        for (const auto* dic : {&textSigned, &textPlain, &imageSigned, &imagePlain}) {
            const bool isSigned = dic == &textSigned || dic == &imageSigned;
            auto found = dic->find(isSigned ? line.text + line.signature : line.text);
            if (found != dic->end()) return &found->second;
        }
        return nullptr;
    }
};

Game WriteGameFolder() {
    for (const char* stale : {kJournalFileName, kImageFileName, kExportFileName, voice::kScratchFileName}) {
        DeleteFileA(stale);
    }
    CreateDirectoryA(kComparisonFolder, nullptr);
    CreateDirectoryA(kVoiceFolder, nullptr);

    Game game;
    for (std::size_t i = 0; i < kScriptLines; ++i) {
        Line line;
        line.kind = KindOf(i);
        line.text = TextOf(i, line.kind);
        line.sjis = Convert(CP_UTF8, kGameCodePage, line.text);
        line.offset = game.buffer.size();
        game.buffer += line.sjis;
        game.buffer.push_back('\0');
        game.lines.push_back(line);
    }
    game.buffer += std::string(kScriptBufferSlack, '\0');

    Expectations expect;
    std::string main = "; the soak's translations\r\n";
    std::string fixes;
    for (std::size_t i = 0; i < kScriptLines; ++i) {
        Line& line = game.lines[i];
        line.signature = SignatureAt(game.buffer, line.offset + line.sjis.size());
        const std::string signedText = line.text + line.signature;
        switch (line.kind) {
            case Kind::kPlain:
                expect.textPlain[line.text] = Translation("台词", i);
                main += Pair(line.text, expect.textPlain[line.text]);
                break;
            case Kind::kUntranslated:
                break;
            case Kind::kSigned:
            case Kind::kSignedOverPlain:
                expect.textSigned[signedText] = Translation("签名", i);
                main += Pair(signedText, expect.textSigned[signedText]);
                break;
            case Kind::kImagePlain:
                expect.imagePlain[line.text] = Translation("图像", i);
                break;
            case Kind::kImageSigned:
                expect.imageSigned[signedText] = Translation("图像签名", i);
                break;
            case Kind::kOverridden:
                main += Pair(line.text, Translation("旧", i));
                expect.textPlain[line.text] = Translation("修正", i);
                fixes += Pair(line.text, expect.textPlain[line.text]);
                break;
        }
    }
    for (Line& line : game.lines) {
        const std::string* translation = expect.Find(line);
        line.expectedGbk = Convert(CP_UTF8, kChineseCodePage, translation ? *translation : line.text);
        if (!translation) game.journalKeys.push_back(line.text + line.signature);
    }
    WriteFileBytes(kMainFile, main);
    WriteFileBytes(kOverrideFile, fixes);
    WriteFileBytes(kMarkerFile, Pair(kMarkerSource, MarkerTranslation(0)));

    std::vector<std::pair<std::string, std::string>> imagePairs;
    for (const auto* dic : {&expect.imageSigned, &expect.imagePlain}) imagePairs.insert(imagePairs.end(), dic->begin(), dic->end());
    WriteFileBytes(kImageFileName, ImageOf(imagePairs));

    game.markerSjis = Convert(CP_UTF8, kGameCodePage, kMarkerSource);
    for (std::size_t v = 0; v < kVoiceCount; ++v) {
        WriteFileBytes(VoiceName(v, ".ogg"), EncodeOgg(kVoices[v].channels, kVoices[v].rate, kVoices[v].frames));
    }
    return game;
}

// Committed private memory, summed over the address space: what Windows calls
// the private bytes, and what a leak makes grow.
std::size_t PrivateBytes() {
    std::size_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (auto* at = static_cast<const char*>(nullptr); VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < at) break;
    }
    return total;
}

int g_failures = 0;

void Failure(const std::string& what) {
    if (++g_failures <= 20) std::printf("FAILED: %s\n", what.c_str());
}

// The interpreter, on its own thread as in the game: plays the script round
// and round and records what went wrong (the main thread reports it).
class Interpreter {
public:
    Interpreter(const Game& game, long lines)
        : game_(game), lines_(lines), release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this] { Run(); }) {}
    ~Interpreter() {
        Join();
        CloseHandle(release_);
    }

    long Played() const { return played_; }
    // The thread stays, idle, after its last line until this: the memory is
    // compared with the same threads alive as at the baseline.
    void Join() {
        SetEvent(release_);
        if (thread_.joinable()) thread_.join();
    }
    const std::vector<std::string>& Problems() const { return problems_; }
    long ProblemCount() const { return problemCount_; }
    DWORD Milliseconds() const { return milliseconds_; }

private:
    void Run() {
        const DWORD started = GetTickCount();
        HostInterpreter interpreter;
        interpreter.SetScriptName(kScriptName);
        interpreter.SetScriptText(game_.buffer.c_str());
        for (long n = 0; n < lines_; ++n) {
            const Line& line = game_.lines[std::size_t(n) % game_.lines.size()];
            interpreter.SetScriptPos(uint32_t(line.offset));
            std::vector<TextRoutineCall> calls = RunScriptLine(interpreter, uint32_t(n));
            if (calls.size() != 1 || calls[0].line != line.expectedGbk) {
                Problem("line " + std::to_string(n) + " (script line " + std::to_string(n % long(game_.lines.size())) +
                        "): " + (calls.size() == 1 ? "received other bytes than expected"
                                                   : std::to_string(calls.size()) + " calls of the text routine"));
            }
            played_ = n + 1;
        }
        milliseconds_ = GetTickCount() - started;
        WaitForSingleObject(release_, INFINITE);
    }
    void Problem(const std::string& what) {
        if (++problemCount_ <= 10) problems_.push_back(what);
    }

    const Game& game_;
    const long lines_;
    std::atomic<long> played_{0};
    std::vector<std::string> problems_;
    long problemCount_ = 0;
    DWORD milliseconds_ = 0;
    HANDLE release_;
    std::thread thread_;
};

enum class Event { kBox, kVoice, kReload, kExport };

// Each kind spread evenly over the run, so that they interleave.
std::vector<Event> Schedule(const Counts& counts) {
    std::vector<std::pair<double, Event>> placed;
    auto spread = [&](long count, Event event) {
        for (long j = 0; j < count; ++j) placed.push_back({(double(j) + 0.5) / double(count), event});
    };
    spread(counts.boxes, Event::kBox);
    spread(counts.voices, Event::kVoice);
    spread(counts.reloads, Event::kReload);
    spread(counts.exports, Event::kExport);
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Event> events;
    for (const auto& p : placed) events.push_back(p.second);
    return events;
}

class Session {
public:
    explicit Session(const Game& game) : game_(game), window_("soak") {
        ShowWindow(window_.Handle(), SW_SHOW);
        SetForegroundWindow(window_.Handle());
    }

    void Box() {
        // Boxes alternate between the reload marker, a translated line and an
        // untranslated one; the caption is Chinese already.
        std::string sjis;
        std::wstring expected;
        switch (boxes_++ % 3) {
            case 0:
                sjis = game_.markerSjis;
                expected = Wide(CP_UTF8, MarkerTranslation(reloads_));
                break;
            case 1:
                sjis = game_.lines[0].sjis;  // overridden
                expected = Wide(kChineseCodePage, game_.lines[0].expectedGbk);
                break;
            default:
                sjis = game_.lines[1].sjis;  // untranslated
                expected = Wide(kGameCodePage, sjis);
                break;
        }
        MessageBoxCloser closer(kBoxWait);
        HostMessageBoxA(window_.Handle(), sjis.c_str(), kBoxCaptionGbk, MB_OK);
        std::optional<MessageBoxText> shown = closer.Wait();
        if (!shown) {
            Failure("box " + std::to_string(boxes_) + " did not appear");
        } else if (shown->text != expected || shown->caption != Wide(kChineseCodePage, kBoxCaptionGbk)) {
            Failure("box " + std::to_string(boxes_) + " showed other text than expected");
        }
    }

    void VoiceOpen() {
        const std::size_t v = std::size_t(voices_++) % kVoiceCount;
        const std::string name = VoiceName(v, ".wav");
        HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            Failure("voice open " + std::to_string(voices_) + " of " + name + " failed: error " +
                    std::to_string(GetLastError()));
            return;
        }
        const DWORD size = GetFileSize(file, nullptr);
        char riff[4] = {};
        DWORD read = 0;
        ReadFile(file, riff, sizeof riff, &read, nullptr);
        CloseHandle(file);
        const DWORD expected = DWORD(kVoices[v].frames * kVoices[v].channels * 2 + wav::kHeaderBytes);
        if (read != sizeof riff || std::string(riff, 4) != "RIFF" || size != expected) {
            Failure("voice open " + std::to_string(voices_) + " of " + name + ": " + std::to_string(size) +
                    " bytes, expected a RIFF file of " + std::to_string(expected));
        }
    }

    void Reload() {
        ++reloads_;
        WriteFileBytes(kMarkerFile, Pair(kMarkerSource, MarkerTranslation(reloads_)));
        if (!PressWithShift(window_.Handle(), VK_F5)) Failure("Shift does not register for the reload");
    }

    // The export is the image of TextDic as it stands: the marker of the last
    // reload is in it.
    void Export() {
        ++exports_;
        DeleteFileA(kExportFileName);
        if (!PressWithShift(window_.Handle(), VK_F9)) Failure("Shift does not register for the export");
        std::string image;
        try {
            image = ReadFileBytes(kExportFileName);
        } catch (const std::exception& error) {
            Failure("export " + std::to_string(exports_) + ": " + error.what());
            return;
        }
        std::unique_ptr<ISecDic> dic(CreateSecDic());
        dic->LoadImage(image.data(), int32_t(image.size()));
        const std::string marker = kMarkerSource;
        const std::string expected = MarkerTranslation(reloads_);
        std::string found(expected.size() + 16, '\0');
        const int32_t n = dic->Lookup(marker.data(), int32_t(marker.size()), &found[0], int32_t(found.size()));
        if (n < 0 || found.substr(0, std::size_t(n)) != expected) {
            Failure("export " + std::to_string(exports_) + " does not hold the translations of the last reload");
        }
    }

    void Run(Event event) {
        switch (event) {
            case Event::kBox: Box(); break;
            case Event::kVoice: VoiceOpen(); break;
            case Event::kReload: Reload(); break;
            case Event::kExport: Export(); break;
        }
    }

    // Lets the game's loop run until the interpreter has played `lines`.
    static void PumpUntil(const Interpreter& interpreter, long lines) {
        while (interpreter.Played() < lines) {
            PumpGameMessages();
            Sleep(1);
        }
    }

private:
    const Game& game_;
    HostWindow window_;
    long boxes_ = 0;
    long voices_ = 0;
    long reloads_ = 0;
    long exports_ = 0;
};

void CheckJournal(const Game& game) {
    const std::vector<std::string> recorded = JournalKeys(ReadFileBytes(kJournalFileName));
    for (const std::string& key : game.journalKeys) {
        const auto times = std::count(recorded.begin(), recorded.end(), key);
        if (times != 1) Failure("an untranslated place is journaled " + std::to_string(times) + " times");
    }
    if (recorded.size() != game.journalKeys.size()) {
        Failure("the journal holds " + std::to_string(recorded.size()) + " records, expected " +
                std::to_string(game.journalKeys.size()));
    }
}

Counts ParseCounts(int argc, char** argv) {
    Counts counts;
    long divide = 1;
    if (argc == 3 && std::string(argv[1]) == "--divide") divide = std::strtol(argv[2], nullptr, 10);
    if (argc != 1 && (argc != 3 || divide < 1)) throw std::runtime_error("usage: game_soak [--divide N]");
    for (long* count : {&counts.lines, &counts.boxes, &counts.voices, &counts.reloads, &counts.exports}) {
        *count = std::max(1L, *count / divide);
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    ReportCrashesAndExit();
    try {
        const Counts counts = ParseCounts(argc, argv);
        if (!SetCurrentDirectoryW(PathNextToHost(L"").c_str())) throw std::runtime_error("cannot enter the game folder");
        const Game game = WriteGameFolder();
        StartTranslationDll(L"qorvan.dll");
        std::printf("soak: %ld lines, %ld boxes, %ld voice opens, %ld reloads, %ld exports\n", counts.lines,
                    counts.boxes, counts.voices, counts.reloads, counts.exports);

        Session session(game);
        const DWORD started = GetTickCount();
        Interpreter interpreter(game, counts.lines);
        // Warm up first: every place played once, and each kind of event once,
        // the first reload last; the memory after it is the baseline.
        std::vector<Event> events = Schedule(counts);
        for (Event first : {Event::kBox, Event::kVoice, Event::kExport, Event::kReload}) {
            events.erase(std::find(events.begin(), events.end(), first));
        }
        Session::PumpUntil(interpreter, std::min<long>(counts.lines, long(kScriptLines)));
        for (Event first : {Event::kBox, Event::kVoice, Event::kExport, Event::kReload}) session.Run(first);
        const std::size_t baseline = PrivateBytes();

        for (std::size_t e = 0; e < events.size(); ++e) {
            Session::PumpUntil(interpreter, long(double(e + 1) / double(events.size() + 1) * double(counts.lines)));
            session.Run(events[e]);
        }
        Session::PumpUntil(interpreter, counts.lines);
        PumpGameMessages();
        const std::size_t after = PrivateBytes();
        interpreter.Join();

        for (const std::string& problem : interpreter.Problems()) Failure(problem);
        if (interpreter.ProblemCount() != 0) {
            Failure(std::to_string(interpreter.ProblemCount()) + " lines received other bytes than expected");
        }
        CheckJournal(game);
        const double growth = (double(after) - double(baseline)) / double(baseline);
        std::printf("soak: private memory %zu KiB after the first reload, %zu KiB at the end (%+.2f%%)\n",
                    baseline / 1024, after / 1024, growth * 100);
        std::printf("soak: %lu ms in all, the lines in %lu ms\n", static_cast<unsigned long>(GetTickCount() - started),
                    static_cast<unsigned long>(interpreter.Milliseconds()));
        if (growth > kMemoryTolerance || growth < -kMemoryTolerance) Failure("private memory moved by more than 5%");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "game_soak: %s\n", error.what());
        return 1;
    }
    if (g_failures != 0) {
        std::printf("soak: %d check(s) failed\n", g_failures);
        return 1;
    }
    std::printf("soak: every line, box, voice, reload, export and journal record as expected\n");
    return 0;
}
