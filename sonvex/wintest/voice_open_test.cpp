// Voice opens end to end: Ogg Vorbis fixtures made here, opened through each
// of the subject's openers, read back through the handle, and compared with
// the reference decode.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "box_watcher.h"
#include "game_folder.h"
#include "ogg_fixture.h"
#include "ogg_voice.h"
#include "subject.h"

namespace {

struct Fixture {
    const char* name;
    int channels;
    long rate;
    long frames;
};

const Fixture kFixtures[] = {
    {"mono_22050", 1, 22050, 11025},
    {"stereo_44100", 2, 44100, 22050},
    {"stereo_44100_long", 2, 44100, 44100 * 3},
};

const std::string& OggOf(const Fixture& fixture) {
    static std::map<std::string, std::string> made;
    auto found = made.find(fixture.name);
    if (found == made.end()) found = made.emplace(fixture.name, EncodeOgg(fixture.channels, fixture.rate, fixture.frames)).first;
    return found->second;
}

const Fixture& Long() { return kFixtures[2]; }

// Everything from the handle's current position to the end.
std::string ReadAll(HANDLE file) {
    std::string bytes;
    char block[65536];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
    return bytes;
}

uint32_t U32At(const std::string& b, std::size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t U16At(const std::string& b, std::size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// The header's fields against the fixture's description, its sizes against
// the PCM bytes that the file holds after it.
void ExpectHeader(const std::string& wav, const Fixture& f) {
    ASSERT_GE(wav.size(), 44u) << f.name;
    const uint32_t dataBytes = uint32_t(wav.size() - 44);
    EXPECT_EQ(wav.substr(0, 4), "RIFF") << f.name;
    EXPECT_EQ(U32At(wav, 4), dataBytes + 36) << f.name << ": chunk size";
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ") << f.name;
    EXPECT_EQ(U32At(wav, 16), 16u) << f.name;
    EXPECT_EQ(U16At(wav, 20), 1u) << f.name << ": audio format";
    EXPECT_EQ(U16At(wav, 22), f.channels) << f.name << ": channels";
    EXPECT_EQ(U32At(wav, 24), uint32_t(f.rate)) << f.name << ": sample rate";
    EXPECT_EQ(U32At(wav, 28), uint32_t(f.rate * f.channels * 2)) << f.name << ": byte rate";
    EXPECT_EQ(U16At(wav, 32), f.channels * 2) << f.name << ": block align";
    EXPECT_EQ(U16At(wav, 34), 16u) << f.name << ": bits per sample";
    EXPECT_EQ(wav.substr(36, 4), "data") << f.name;
    EXPECT_EQ(U32At(wav, 40), dataBytes) << f.name << ": data size against the bytes that follow";
}

std::string Describe(const std::string& wanted, const std::string& got) {
    std::size_t at = 0;
    while (at < wanted.size() && at < got.size() && wanted[at] == got[at]) ++at;
    return "lengths " + std::to_string(wanted.size()) + " wanted, " + std::to_string(got.size()) +
           " got; first difference at byte " + std::to_string(at);
}

class VoiceOpen : public ::testing::TestWithParam<Opener> {
protected:
    VoiceOpen() : folder_("sonvex-open") { folder_.MakeFolder("voice"); }

    HANDLE Open(const char* path, DWORD access = GENERIC_READ, DWORD share = FILE_SHARE_READ,
                LPSECURITY_ATTRIBUTES security = nullptr, DWORD disposition = OPEN_EXISTING, DWORD flags = 0) {
        return GetParam().open(path, access, share, security, disposition, flags, nullptr);
    }

    GameFolder folder_;
};

TEST_P(VoiceOpen, ServesEveryFixtureAsHeaderAndReferencePcm) {
    for (const Fixture& f : kFixtures) {
        const ReferenceDecode reference = DecodeReference(OggOf(f));
        ASSERT_FALSE(reference.error) << f.name;
        folder_.Write("voice\\a001.ogg", OggOf(f));
        // A longer scratch file from before: nothing of it may remain.
        folder_.Write("sonvex.wav", std::string(1 << 20, 'x'));
        HANDLE file = Open("voice\\a001.wav");
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << f.name << ": error " << GetLastError();
        // The handle is at the start: the first bytes read are the header's.
        char first[4];
        DWORD got = 0;
        ASSERT_TRUE(ReadFile(file, first, 4, &got, nullptr));
        const std::string wav = std::string(first, got) + ReadAll(file);
        CloseHandle(file);
        ASSERT_EQ(wav.substr(0, 4), "RIFF") << f.name;
        ExpectHeader(wav, f);
        EXPECT_EQ(reference.samplesPerChannel * f.channels * 2, int64_t(wav.size() - 44)) << f.name << ": a whole decode";
        EXPECT_TRUE(wav.compare(44, std::string::npos, reference.pcm) == 0) << f.name << ": " << Describe(reference.pcm, wav.substr(44));
        const std::string scratch = folder_.Read("sonvex.wav");
        EXPECT_TRUE(scratch == wav) << f.name << ": the scratch file; " << Describe(wav, scratch);
    }
}

struct PathRow {
    const char* name;
    const char* path;         // what the caller opens
    const char* servedFrom;   // the Ogg file that serves it, or null: the caller's own file is read
};

const PathRow kPathRows[] = {
    {"lower_case", "voice\\a001.wav", "voice\\a001.ogg"},
    {"mixed_case", "Voice\\A001.WAV", "voice\\a001.ogg"},
    {"no_dot", "VOICE\\A001", "voice\\a001.ogg"},
    {"word_only_in_folder", "MyVoices\\line.bin", "myvoices\\line.ogg"},
    {"dot_only_in_folder", "voice.d\\a001", "voice.ogg"},
    {"ogg_extension", "voice\\a001.ogg", nullptr},
    {"upper_case_ogg", "VOICE\\A001.OGG", nullptr},
    {"ogg_in_the_middle", "voice\\a001.ogg.wav", nullptr},
    {"not_a_voice", "bgm\\b01.wav", nullptr},
    {"scratch_file", "sonvex.wav", nullptr},
};

TEST_P(VoiceOpen, PathRuleDecidesWhatIsServed) {
    const std::string& ogg = OggOf(kFixtures[0]);
    const std::string pcm = DecodeReference(ogg).pcm;
    for (const PathRow& row : kPathRows) {
        // The caller's file exists, with contents of its own; a served open ignores it.
        const std::string own = std::string("own bytes of ") + row.name;
        folder_.MakeFolder("myvoices");
        folder_.MakeFolder("voice.d");
        folder_.MakeFolder("bgm");
        folder_.Write(row.path, own);
        if (row.servedFrom) folder_.Write(row.servedFrom, ogg);
        HANDLE file = Open(row.path);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << row.name << ": error " << GetLastError();
        const std::string bytes = ReadAll(file);
        CloseHandle(file);
        if (row.servedFrom) {
            EXPECT_TRUE(bytes.size() == 44 + pcm.size() && bytes.compare(44, std::string::npos, pcm) == 0)
                << row.name << ": not served from " << row.servedFrom << "; " << Describe(pcm, bytes.substr(std::min<std::size_t>(44, bytes.size())));
        } else {
            EXPECT_EQ(bytes, own) << row.name << ": not let through";
        }
    }
}

TEST_P(VoiceOpen, AbsolutePathThroughVoiceFolderIsServed) {
    const std::string& ogg = OggOf(kFixtures[0]);
    folder_.MakeFolder("Voices");
    folder_.Write("voices\\x.ogg", ogg);
    const std::string path = folder_.Path() + "\\Voices\\X.WAV";
    HANDLE file = Open(path.c_str());
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
    const std::string bytes = ReadAll(file);
    CloseHandle(file);
    EXPECT_TRUE(bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(44, std::string::npos, DecodeReference(ogg).pcm) == 0) << path;
}

TEST_P(VoiceOpen, OtherOpensKeepTheCallersArguments) {
    // An open that creates a file with "voice" in its path keeps them too.
    for (const char* path : {"bgm.tmp", "voice\\a001.tmp"}) {
        // Disposition and flags: CREATE_NEW fails on an existing file; delete-on-close removes it.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE created = Open(path, GENERIC_WRITE, FILE_SHARE_DELETE, &inherit, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
        ASSERT_NE(created, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
        DWORD handleFlags = 0;
        EXPECT_TRUE(GetHandleInformation(created, &handleFlags) && (handleFlags & HANDLE_FLAG_INHERIT))
            << path << ": security attributes lost";
        // Share mode: our open allowed no readers.
        HANDLE reader = Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        EXPECT_EQ(reader, INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION)) << path;
        // Access: a handle opened for writing only cannot read.
        char byte;
        DWORD got;
        EXPECT_FALSE(ReadFile(created, &byte, 1, &got, nullptr)) << path << ": access mask lost";
        HANDLE again = Open(path, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW);
        EXPECT_EQ(again, INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS)) << path;
        CloseHandle(created);
        EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << path << ": delete-on-close lost";
    }
}

// A player's and a translator's files with "voice" in their path: written
// and read back as themselves.
struct OwnFileRow {
    const char* name;
    const char* path;
    const char* before;  // the file's bytes before the write, or null: no file
    DWORD access;
    DWORD disposition;
    const char* after;   // the file's bytes after "new" is written
};

const OwnFileRow kOwnFileRows[] = {
    {"settings_saved", "voicevol.cfg", "volume=3", GENERIC_WRITE, CREATE_ALWAYS, "new"},
    {"settings_rewritten_in_place", "VoiceVol.cfg", "volume=3", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, "newume=3"},
    {"save_in_a_voice_folder", "voiceactor\\save01.dat", nullptr, GENERIC_WRITE, CREATE_NEW, "new"},
    {"save_opened_always", "voiceactor\\save02.dat", nullptr, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, "new"},
    {"appended_as_fopen_a_does", "voice_log.txt", "old ", FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, "old new"},
    {"truncated_for_writing", "voice.ini", "a long old setting", GENERIC_WRITE, TRUNCATE_EXISTING, "new"},
};

TEST_P(VoiceOpen, FilesWithVoiceInTheirPathAreWrittenAndReadBack) {
    for (const OwnFileRow& row : kOwnFileRows) {
        folder_.MakeFolder("voiceactor");
        if (row.before) folder_.Write(row.path, row.before);
        HANDLE file = Open(row.path, row.access, 0, nullptr, row.disposition);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << row.name << ": error " << GetLastError();
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, "new", 3, &written, nullptr) && written == 3) << row.name << ": error " << GetLastError();
        CloseHandle(file);
        EXPECT_EQ(folder_.Read(row.path), row.after) << row.name << ": on disk";
        HANDLE again = Open(row.path);
        ASSERT_NE(again, INVALID_HANDLE_VALUE) << row.name << ": read back, error " << GetLastError();
        EXPECT_EQ(ReadAll(again), row.after) << row.name << ": read back";
        CloseHandle(again);
    }
    EXPECT_EQ(GetFileAttributesA("sonvex.wav"), INVALID_FILE_ATTRIBUTES) << "a scratch file was made";
}

TEST_P(VoiceOpen, NullPathFailsAsTheSystemDoes) {
    SetLastError(0);
    EXPECT_EQ(Open(nullptr), INVALID_HANDLE_VALUE);
    EXPECT_NE(GetLastError(), DWORD(0));
}

// A voice path read without a usable Ogg file opens the caller's own file,
// or fails as the system fails it.
struct FallbackRow {
    const char* name;
    const char* path;      // what the caller opens
    const char* ogg;       // the Ogg file of its name
    const char* oggBytes;  // null: no such file; "": an Ogg Vorbis voice; else these bytes
    const char* own;       // the caller's file's bytes, or null: no such file
    DWORD error;           // when the open fails
};

const FallbackRow kFallbackRows[] = {
    {"ogg_served_over_the_original", "voice\\a001.wav", "voice\\a001.ogg", "", "RIFF of the game", 0},
    {"ogg_served_without_original", "voice\\a001.wav", "voice\\a001.ogg", "", nullptr, 0},
    {"no_ogg_original_read", "voice\\a002.wav", "voice\\a002.ogg", nullptr, "RIFF of the game", 0},
    {"no_ogg_no_original", "voice\\a002.wav", "voice\\a002.ogg", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
    {"no_ogg_no_folder", "voices\\a002.wav", "voices\\a002.ogg", nullptr, nullptr, ERROR_PATH_NOT_FOUND},
    {"foreign_ogg_original_read", "voice\\a003.wav", "voice\\a003.ogg", "not Ogg Vorbis at all", "RIFF of the game", 0},
    {"foreign_ogg_no_original", "voice\\a003.wav", "voice\\a003.ogg", "not Ogg Vorbis at all", nullptr, ERROR_FILE_NOT_FOUND},
    {"empty_ogg_original_read", "voice\\a004.wav", "voice\\a004.ogg", "OggS", "RIFF of the game", 0},
    {"translators_text_read_as_itself", "mes_chs\\voice_lines.txt", "mes_chs\\voice_lines.ogg", nullptr,
     "\xe2\x97\x8b" "0001" "\xe2\x97\x8b", 0},
};

TEST_P(VoiceOpen, WithoutAnOggVorbisFileTheCallersFileOpens) {
    const std::string pcm = DecodeReference(OggOf(kFixtures[0])).pcm;
    for (const FallbackRow& row : kFallbackRows) {
        GameFolder folder(std::string("sonvex-fallback-") + row.name);
        folder.MakeFolder("voice");
        folder.MakeFolder("mes_chs");
        folder.Write("sonvex.wav", "the previous voice");
        if (row.oggBytes) folder.Write(row.ogg, *row.oggBytes ? std::string(row.oggBytes) : OggOf(kFixtures[0]));
        if (row.own) folder.Write(row.path, row.own);
        SetLastError(0);
        HANDLE file = Open(row.path);
        const DWORD error = GetLastError();
        std::string bytes;
        if (file != INVALID_HANDLE_VALUE) {
            bytes = ReadAll(file);
            CloseHandle(file);
        }
        if (row.oggBytes && !*row.oggBytes) {
            EXPECT_TRUE(bytes.size() == 44 + pcm.size() && bytes.compare(44, std::string::npos, pcm) == 0)
                << row.name << ": not served; " << Describe(pcm, bytes.substr(std::min<std::size_t>(44, bytes.size())));
            continue;
        }
        EXPECT_EQ(folder.Read("sonvex.wav"), "the previous voice") << row.name << ": the scratch file was touched";
        if (row.own) {
            EXPECT_NE(file, INVALID_HANDLE_VALUE) << row.name << ": error " << error;
            EXPECT_EQ(bytes, row.own) << row.name << ": not the caller's own file";
        } else {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE) << row.name;
            EXPECT_EQ(error, row.error) << row.name << ": the system's error";
        }
    }
}

// Voices the module must not serve: thousands of chained streams, whose
// opening would recurse once per link on the game's stack, and an hour of
// silence in a small file, which would hold the game while hundreds of
// megabytes are written. Opened on a thread with the game's 1 MB of stack:
// the caller's own file opens, and the scratch file is not touched.
struct HostileRow {
    const char* name;
    const std::vector<uint8_t>& (*made)();  // made once for every opener
};

const HostileRow kHostileRows[] = {
    {"chain_of_5000_links", []() -> const std::vector<uint8_t>& {
         static const std::vector<uint8_t> chain = ChainLinks(EncodeTestVoice(1, 22050, 2205), 5000);
         return chain;
     }},
    {"hour_of_silence", []() -> const std::vector<uint8_t>& {
         static const std::vector<uint8_t> silence = SilentVoice(1, 22050, int64_t{22050} * 3600);
         return silence;
     }},
};

constexpr SIZE_T kGameStackBytes = 1 << 20;

struct OwnStackOpen {
    CreateFileAFunction open;
    const char* path;
    HANDLE file;
    DWORD error;
};

DWORD WINAPI RunOwnStackOpen(void* call) {
    auto* c = static_cast<OwnStackOpen*>(call);
    c->file = c->open(c->path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    c->error = GetLastError();
    return 0;
}

TEST_P(VoiceOpen, HostileVoicesOpenTheCallersOwnFile) {
    for (const HostileRow& row : kHostileRows) {
        const std::vector<uint8_t>& ogg = row.made();
        folder_.Write("voice\\hostile.ogg", std::string(ogg.begin(), ogg.end()));
        folder_.Write("voice\\hostile.wav", "RIFF of the game");
        folder_.Write("sonvex.wav", "the previous voice");
        OwnStackOpen call{GetParam().open, "voice\\hostile.wav", INVALID_HANDLE_VALUE, 0};
        HANDLE thread = CreateThread(nullptr, kGameStackBytes, RunOwnStackOpen, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        ASSERT_NE(thread, nullptr) << row.name;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        ASSERT_NE(call.file, INVALID_HANDLE_VALUE) << row.name << ": error " << call.error;
        EXPECT_EQ(ReadAll(call.file), "RIFF of the game") << row.name << ": not the caller's own file";
        CloseHandle(call.file);
        EXPECT_EQ(folder_.Read("sonvex.wav"), "the previous voice") << row.name << ": the scratch file was touched";
    }
}

// Every file whose name begins "sonvex" in the current folder.
std::set<std::string> ScratchFiles() {
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("sonvex*", &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.insert(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

TEST_P(VoiceOpen, VoicesHeldAtOnceEachReadTheirOwn) {
    struct Held {
        const Fixture* fixture;
        std::string path;
        HANDLE file;
    };
    std::vector<Held> held;
    for (const Fixture& f : kFixtures) {
        const std::string name = std::string("voice\\") + f.name;
        folder_.Write(name + ".ogg", OggOf(f));
        held.push_back({&f, name + ".wav", Open((name + ".wav").c_str())});
        ASSERT_NE(held.back().file, INVALID_HANDLE_VALUE) << f.name << " held with " << held.size() - 1
                                                          << " others: error " << GetLastError();
    }
    // Read in the reverse order of opening, each from its start.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        const std::string wav = ReadAll(it->file);
        const std::string& pcm = DecodeReference(OggOf(*it->fixture)).pcm;
        ExpectHeader(wav, *it->fixture);
        EXPECT_TRUE(wav.size() >= 44 && wav.compare(44, std::string::npos, pcm) == 0)
            << it->fixture->name << ": " << Describe(pcm, wav.substr(std::min<std::size_t>(44, wav.size())));
    }
    EXPECT_EQ(ScratchFiles().size(), held.size()) << "a scratch file per voice held";
    for (const Held& h : held) CloseHandle(h.file);
    EXPECT_EQ(ScratchFiles(), std::set<std::string>{"sonvex.wav"}) << "scratch files left over";
    EXPECT_EQ(U16At(folder_.Read("sonvex.wav"), 22), kFixtures[0].channels) << "sonvex.wav holds the first voice";

    // Alone again, a voice is decoded into sonvex.wav.
    HANDLE alone = Open(held[1].path.c_str());
    ASSERT_NE(alone, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    const std::string wav = ReadAll(alone);
    CloseHandle(alone);
    EXPECT_EQ(folder_.Read("sonvex.wav"), wav);
    EXPECT_EQ(ScratchFiles(), std::set<std::string>{"sonvex.wav"});
}

TEST_P(VoiceOpen, DecodeErrorShowsOneBoxAndKeepsTheBlocksBefore) {
    const std::string damaged = CorruptMiddlePage(OggOf(Long()));
    const ReferenceDecode full = DecodeReference(OggOf(Long()));
    const ReferenceDecode reference = DecodeReference(damaged);
    ASSERT_TRUE(reference.error) << "the damage did not break decoding";
    ASSERT_GT(reference.pcm.size(), 0u);
    ASSERT_LT(reference.pcm.size(), full.pcm.size());
    folder_.Write("voice\\a001.ogg", damaged);

    BoxWatcher watcher;
    HANDLE file = Open("voice\\a001.wav");
    const std::vector<ShownBox> boxes = watcher.Stop();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string wav = ReadAll(file);
    CloseHandle(file);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "error");
    EXPECT_EQ(boxes[0].caption, "");
    // The header claims the blocks decoded before the error, and no more.
    ExpectHeader(wav, Long());
    EXPECT_EQ(wav.size(), 44 + reference.pcm.size());
    EXPECT_TRUE(wav.compare(44, std::string::npos, reference.pcm) == 0) << Describe(reference.pcm, wav.substr(44));
}

// Vorbis allows 255 channels: a voice of that many opens on a thread with
// less stack left than a decoded block of every channel takes. The reference
// is decoded on that thread too: a new thread's floating-point precision may
// differ from the main thread's, and with it the last bit of a sample.
struct StackBoundOpen {
    CreateFileAFunction open;
    const char* path;
    const std::string* ogg;
    HANDLE file;
    ReferenceDecode reference;
};

constexpr std::uintptr_t kStackLeft = 192 * 1024;

__attribute__((noinline)) void OpenAndDecode(StackBoundOpen* c) {
    c->file = c->open(c->path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    c->reference = DecodeReference(*c->ogg);
}

DWORD WINAPI RunStackBoundOpen(void* call) {
    // Whatever stack the system gave the thread, all but kStackLeft of it is
    // taken before the open.
    MEMORY_BASIC_INFORMATION stack{};
    VirtualQuery(&stack, &stack, sizeof stack);
    const std::uintptr_t left = reinterpret_cast<std::uintptr_t>(&stack) - reinterpret_cast<std::uintptr_t>(stack.AllocationBase);
    volatile char* taken = static_cast<char*>(__builtin_alloca(left > kStackLeft ? left - kStackLeft : 0));
    taken[0] = 0;
    OpenAndDecode(static_cast<StackBoundOpen*>(call));
    return 0;
}

TEST_P(VoiceOpen, ManyChannelsOpenWithLittleStackLeft) {
    const Fixture many{"many_channels", 255, 22050, 2048};
    folder_.Write("voice\\many.ogg", OggOf(many));
    StackBoundOpen call{GetParam().open, "voice\\many.wav", &OggOf(many), INVALID_HANDLE_VALUE, {}};
    HANDLE thread = CreateThread(nullptr, 0, RunStackBoundOpen, &call, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    ASSERT_NE(call.file, INVALID_HANDLE_VALUE);
    const std::string wav = ReadAll(call.file);
    CloseHandle(call.file);
    ExpectHeader(wav, many);
    const std::string& pcm = call.reference.pcm;
    EXPECT_TRUE(wav.size() == 44 + pcm.size() && wav.compare(44, std::string::npos, pcm) == 0)
        << Describe(pcm, wav.substr(44));
}

INSTANTIATE_TEST_SUITE_P(Sonvex, VoiceOpen, ::testing::ValuesIn(TheSubject().openers),
                         [](const ::testing::TestParamInfo<Opener>& info) { return info.param.name; });

class Decoder : public ::testing::Test {
protected:
    Decoder() : folder_("sonvex-decode") {}
    GameFolder folder_;
};

TEST_F(Decoder, OggmemdecServesThePathItIsGiven) {
    const Fixture& f = kFixtures[1];
    folder_.Write("any.ogg", OggOf(f));
    HANDLE file = TheSubject().oggmemdec("any.ogg");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string wav = ReadAll(file);
    CloseHandle(file);
    const ReferenceDecode reference = DecodeReference(OggOf(f));
    ExpectHeader(wav, f);
    EXPECT_TRUE(wav.compare(44, std::string::npos, reference.pcm) == 0) << Describe(reference.pcm, wav.substr(44));
    EXPECT_EQ(TheSubject().oggmemdec("missing.ogg"), INVALID_HANDLE_VALUE);
}

TEST_F(Decoder, MsgbShowsItsTextAndCaption) {
    BoxWatcher watcher;
    TheSubject().msgb("some text", "a caption");
    const std::vector<ShownBox> boxes = watcher.Stop();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "some text");
    EXPECT_EQ(boxes[0].caption, "a caption");
}

}  // namespace
