// Serving voice opens: the replacement for CreateFileA, the decoder that
// writes the scratch WAV file, and the error box.
#include <windows.h>

#include <vorbis/vorbisfile.h>

#include <new>
#include <optional>
#include <string>

#include "sonvex.h"
#include "voice_open.h"
#include "voice_path.h"
#include "wav_header.h"

namespace {

CreateFileAFunction g_nextCreateFileA = nullptr;

// One scratch file for every voice, in the current folder, which is the game's.
constexpr char kScratchFile[] = "sonvex.wav";
// Decoded bytes per channel that one read asks for: 2048.
constexpr int kDecodeBytesPerChannelShift = 11;
constexpr int kLittleEndian = 0;
constexpr int kSixteenBitWords = 2;
constexpr int kSigned = 1;
constexpr char kDecodeErrorText[] = "error";

// Without an installed hook (HookAPI failed) CreateFileA is the system's own.
CreateFileAFunction NextCreateFileA() { return g_nextCreateFileA != nullptr ? g_nextCreateFileA : &CreateFileA; }

}  // namespace

PVOID* NextCreateFileAEntry() { return reinterpret_cast<PVOID*>(&g_nextCreateFileA); }

extern "C" HANDLE WINAPI myCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                       DWORD disposition, DWORD flags, HANDLE templateFile) {
    std::optional<std::string> ogg;
    try {
        ogg = VoiceOggPath(path);
    } catch (const std::bad_alloc&) {
        // Our caller is C: no exception may leave.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    if (ogg) return oggmemdec(ogg->c_str());
    return NextCreateFileA()(path, access, share, security, disposition, flags, templateFile);
}

extern "C" void WINAPI msgb(LPCSTR text, LPCSTR caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

extern "C" HANDLE WINAPI oggmemdec(LPCSTR oggPath) {
    OggVorbis_File ogg;
    if (ov_fopen(oggPath, &ogg) < 0) return INVALID_HANDLE_VALUE;
    const vorbis_info* info = ov_info(&ogg, -1);
    const WavHeader header = MakeWavHeader(static_cast<uint16_t>(info->channels), static_cast<uint32_t>(info->rate),
                                           ov_pcm_total(&ogg, -1));
    // On the stack, not the heap: one block per call, gone when it returns.
    const int bufferBytes = info->channels << kDecodeBytesPerChannelShift;
    char* buffer = static_cast<char*>(__builtin_alloca_with_align(bufferBytes, 16 * 8));

    // Through the hook, if there is one: the name holds no "voice", so it passes.
    HANDLE scratch = CreateFileA(kScratchFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // A scratch file that did not open fails these writes; the caller sees the
    // invalid handle it gave.
    DWORD written;
    WriteFile(scratch, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
    ov_time_seek(&ogg, 0.0);
    int section;
    for (;;) {
        const long n = ov_read(&ogg, buffer, bufferBytes, kLittleEndian, kSixteenBitWords, kSigned, &section);
        if (n == 0) break;
        if (n < 0) {
            msgb(kDecodeErrorText, "");
            break;
        }
        WriteFile(scratch, buffer, static_cast<DWORD>(n), &written, nullptr);
    }
    ov_clear(&ogg);
    FlushFileBuffers(scratch);
    SetFilePointer(scratch, 0, nullptr, FILE_BEGIN);
    return scratch;
}
