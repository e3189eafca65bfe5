// Voice opens end to end: Ogg Vorbis fixtures made here, opened through each
// of the subject's openers, read back through the handle, and compared with
// the reference decode.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "box_watcher.h"
#include "game_folder.h"
#include "ogg_fixture.h"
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

// The header's fields against the fixture's description and the reference's
// predicted length.
void ExpectHeader(const std::string& wav, const Fixture& f, const ReferenceDecode& reference) {
    ASSERT_GE(wav.size(), 44u) << f.name;
    const uint32_t predicted = uint32_t(reference.samplesPerChannel * f.channels * 2);
    EXPECT_EQ(wav.substr(0, 4), "RIFF") << f.name;
    EXPECT_EQ(U32At(wav, 4), predicted + 36) << f.name << ": chunk size";
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ") << f.name;
    EXPECT_EQ(U32At(wav, 16), 16u) << f.name;
    EXPECT_EQ(U16At(wav, 20), 1u) << f.name << ": audio format";
    EXPECT_EQ(U16At(wav, 22), f.channels) << f.name << ": channels";
    EXPECT_EQ(U32At(wav, 24), uint32_t(f.rate)) << f.name << ": sample rate";
    EXPECT_EQ(U32At(wav, 28), uint32_t(f.rate * f.channels * 2)) << f.name << ": byte rate";
    EXPECT_EQ(U16At(wav, 32), f.channels * 2) << f.name << ": block align";
    EXPECT_EQ(U16At(wav, 34), 16u) << f.name << ": bits per sample";
    EXPECT_EQ(wav.substr(36, 4), "data") << f.name;
    EXPECT_EQ(U32At(wav, 40), predicted) << f.name << ": data size";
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
        HANDLE file = Open("voice\\a001.wav");
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << f.name << ": error " << GetLastError();
        // The handle is at the start: the first bytes read are the header's.
        char first[4];
        DWORD got = 0;
        ASSERT_TRUE(ReadFile(file, first, 4, &got, nullptr));
        const std::string wav = std::string(first, got) + ReadAll(file);
        CloseHandle(file);
        ASSERT_EQ(wav.substr(0, 4), "RIFF") << f.name;
        ExpectHeader(wav, f, reference);
        EXPECT_EQ(U32At(wav, 40), wav.size() - 44) << f.name << ": data size against the file's length";
        EXPECT_TRUE(wav.compare(44, std::string::npos, reference.pcm) == 0) << f.name << ": " << Describe(reference.pcm, wav.substr(44));
        EXPECT_EQ(folder_.Read("sonvex.wav"), wav) << f.name << ": the scratch file";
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
    // Disposition and flags: CREATE_NEW fails on an existing file; delete-on-close removes it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE created = Open("bgm.tmp", GENERIC_WRITE, FILE_SHARE_DELETE, &inherit, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(created, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DWORD handleFlags = 0;
    EXPECT_TRUE(GetHandleInformation(created, &handleFlags) && (handleFlags & HANDLE_FLAG_INHERIT)) << "security attributes lost";
    // Share mode: our open allowed no readers.
    HANDLE reader = Open("bgm.tmp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Access: a handle opened for writing only cannot read.
    char byte;
    DWORD got;
    EXPECT_FALSE(ReadFile(created, &byte, 1, &got, nullptr)) << "access mask lost";
    HANDLE again = Open("bgm.tmp", GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW);
    EXPECT_EQ(again, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    CloseHandle(created);
    EXPECT_EQ(GetFileAttributesA("bgm.tmp"), INVALID_FILE_ATTRIBUTES) << "delete-on-close lost";
}

TEST_P(VoiceOpen, NullPathFailsAsTheSystemDoes) {
    SetLastError(0);
    EXPECT_EQ(Open(nullptr), INVALID_HANDLE_VALUE);
    EXPECT_NE(GetLastError(), DWORD(0));
}

TEST_P(VoiceOpen, MissingOrForeignOggFailsAndLeavesTheScratchFile) {
    folder_.Write("sonvex.wav", "the previous voice");
    folder_.Write("voice\\a002.wav", "the game's own voice file");
    folder_.Write("voice\\a003.ogg", "not Ogg Vorbis at all");
    for (const char* path : {"voice\\a002.wav", "voice\\a003.wav"}) {
        EXPECT_EQ(Open(path), INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(folder_.Read("sonvex.wav"), "the previous voice") << path;
    }
}

TEST_P(VoiceOpen, SecondVoiceOpenFailsWhileTheFirstIsHeld) {
    folder_.Write("voice\\a001.ogg", OggOf(kFixtures[0]));
    folder_.Write("voice\\a002.ogg", OggOf(kFixtures[1]));
    HANDLE first = Open("voice\\a001.wav");
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("voice\\a002.wav"), INVALID_HANDLE_VALUE);
    const std::string firstBytes = ReadAll(first);
    CloseHandle(first);
    EXPECT_EQ(U16At(firstBytes, 22), 1u) << "the held file was rewritten";
    HANDLE third = Open("voice\\a002.wav");
    ASSERT_NE(third, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    EXPECT_EQ(U16At(ReadAll(third), 22), 2u);
    CloseHandle(third);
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
    ExpectHeader(wav, Long(), full);
    EXPECT_TRUE(wav.compare(44, std::string::npos, reference.pcm) == 0) << Describe(reference.pcm, wav.substr(44));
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
    ExpectHeader(wav, f, reference);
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
