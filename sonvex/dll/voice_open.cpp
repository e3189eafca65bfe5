// Serving voice opens: the replacement for CreateFileA, the decoder that
// writes the scratch WAV file, and the error box.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "sonvex.h"
#include "voice_decode.h"
#include "voice_open.h"
#include "voice_path.h"
#include "wav_header.h"

static_assert(win32::kGenericRead == GENERIC_READ && win32::kGenericExecute == GENERIC_EXECUTE &&
              win32::kFileReadData == FILE_READ_DATA && win32::kFileReadEa == FILE_READ_EA &&
              win32::kFileExecute == FILE_EXECUTE && win32::kFileReadAttributes == FILE_READ_ATTRIBUTES &&
              win32::kReadControl == READ_CONTROL && win32::kSynchronize == SYNCHRONIZE);
static_assert(win32::kOpenExisting == OPEN_EXISTING && win32::kOpenAlways == OPEN_ALWAYS &&
              win32::kFlagDeleteOnClose == FILE_FLAG_DELETE_ON_CLOSE);

namespace {

CreateFileAFunction g_nextCreateFileA = nullptr;

// A voice opened while sonvex.wav is held (by an earlier voice, or by another
// game in the same folder) gets a file of its own, named by process and count,
// which the system deletes when its handle closes.
constexpr char kExtraScratchFormat[] = "sonvex-%lu-%lu.wav";
constexpr int kExtraScratchTries = 16;
LONG volatile g_extraScratchFiles = 0;

// Decoded data is gathered into writes of this size: a voice of a few seconds
// takes a few writes, and the buffer stays small enough to be reused by the
// heap from one voice to the next.
constexpr std::size_t kWriteBytes = 256 * 1024;
constexpr char kDecodeErrorText[] = "error";

// Without an installed hook (HookAPI failed) CreateFileA is the system's own.
CreateFileAFunction NextCreateFileA() { return g_nextCreateFileA != nullptr ? g_nextCreateFileA : &CreateFileA; }

// sonvex.wav, or when that cannot be opened, an extra scratch file. Both open
// for reading and writing, unshared. sonvex.wav is not truncated here but
// written over and cut to its new length at the end: truncating first makes
// the system free every page of the last voice and take new ones, which costs
// several times what the writes do.
HANDLE CreateScratch() {
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    HANDLE scratch = NextCreateFileA()(voice::kScratchFileName, access, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (scratch != INVALID_HANDLE_VALUE) return scratch;
    // Names left by a process of the same id that was killed are skipped.
    for (int tries = 0; tries < kExtraScratchTries; ++tries) {
        char name[sizeof kExtraScratchFormat + 2 * 10];
        std::snprintf(name, sizeof name, kExtraScratchFormat, static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long>(InterlockedIncrement(&g_extraScratchFiles)));
        scratch = NextCreateFileA()(name, access, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (scratch != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return scratch;
    }
    return INVALID_HANDLE_VALUE;
}

// The WAV file as it is written: the header's place and decoded blocks
// gathered in a buffer, written out whenever a block may no longer fit. The
// header goes in last, when the bytes written are known.
class WavWriter : public PcmSink {
public:
    WavWriter(HANDLE file, char* buffer, std::size_t capacity, std::size_t blockBytes)
        : file_(file), buffer_(buffer), capacity_(capacity), blockBytes_(blockBytes), fill_(wav::kHeaderBytes) {}

    char* Room(std::size_t* bytes) override {
        *bytes = capacity_ - fill_;
        return buffer_ + fill_;
    }

    // Stops the decoding once a write fell short.
    bool Added(std::size_t bytes) override {
        fill_ += bytes;
        if (capacity_ - fill_ < blockBytes_) Write();
        return !failed_;
    }

    // A voice that is not to be served after all: nothing of it stays.
    void Discard() {
        SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file_);
    }

    // Writes what is left and the header, whose sizes count the whole frames
    // of PCM that reached the file, and ends the file after them; leaves the
    // file pointer at the start.
    void Finish(uint16_t channels, uint32_t rate) {
        const std::size_t frameBytes = std::size_t{channels} * wav::kBytesPerSample;
        const bool headerInBuffer = !wrote_;
        if (headerInBuffer) SetHeader(buffer_, channels, rate, (fill_ - wav::kHeaderBytes) / frameBytes);
        Write();
        // What an earlier, longer voice left after this one goes.
        SetEndOfFile(file_);
        // The header written with the data holds unless a write fell short.
        if (!headerInBuffer || failed_) {
            const uint64_t frames = onDisk_ > wav::kHeaderBytes ? (onDisk_ - wav::kHeaderBytes) / frameBytes : 0;
            char header[wav::kHeaderBytes];
            SetHeader(header, channels, rate, frames);
            SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
            DWORD written;
            WriteFile(file_, header, sizeof header, &written, nullptr);
        }
        SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    }

private:
    static void SetHeader(char* at, uint16_t channels, uint32_t rate, uint64_t frames) {
        const WavHeader header = MakeWavHeader(channels, rate, static_cast<int64_t>(frames));
        std::memcpy(at, header.data(), header.size());
    }

    void Write() {
        if (failed_ || fill_ == 0) return;
        wrote_ = true;
        DWORD written = 0;
        if (!WriteFile(file_, buffer_, static_cast<DWORD>(fill_), &written, nullptr) || written != fill_) failed_ = true;
        onDisk_ += written;
        fill_ = 0;
    }

    HANDLE file_;
    char* buffer_;
    std::size_t capacity_;
    std::size_t blockBytes_;
    std::size_t fill_;
    uint64_t onDisk_ = 0;
    bool wrote_ = false;
    bool failed_ = false;
};

struct Serving {
    bool served;  // false: the caller's own file opens, and no scratch file was left holding the voice
    HANDLE wav;   // the scratch file, or INVALID_HANDLE_VALUE when none could be made
};

// A voice the decoder refuses, or that decodes past its bound, is not served.
Serving Serve(const char* oggPath) {
    std::FILE* file = std::fopen(oggPath, "rb");
    if (file == nullptr) return {false, INVALID_HANDLE_VALUE};
    FileVoiceInput input(file);
    VoiceDecoder ogg(input);
    if (ogg.Refusal() != VoiceRefusal::kNone) {
        std::fclose(file);
        return {false, INVALID_HANDLE_VALUE};
    }
    // From the heap: a block for each of up to 255 channels would not fit
    // every thread's stack.
    const std::size_t blockBytes = ogg.BlockBytes();
    const std::size_t capacity = wav::kHeaderBytes + std::max(kWriteBytes, blockBytes);
    char* buffer = static_cast<char*>(std::malloc(capacity));
    HANDLE scratch = buffer != nullptr ? CreateScratch() : INVALID_HANDLE_VALUE;
    if (buffer == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    bool served = true;
    if (scratch != INVALID_HANDLE_VALUE) {
        WavWriter wav(scratch, buffer, capacity, blockBytes);
        const DecodeEnd end = ogg.Decode(wav);
        if (end == DecodeEnd::kTooLong) {
            wav.Discard();
            CloseHandle(scratch);
            scratch = INVALID_HANDLE_VALUE;
            served = false;
        } else {
            if (end == DecodeEnd::kError) msgb(kDecodeErrorText, "");
            wav.Finish(ogg.Channels(), ogg.Rate());
        }
    }
    std::free(buffer);
    std::fclose(file);
    return {served, scratch};
}

}  // namespace

PVOID* NextCreateFileAEntry() { return reinterpret_cast<PVOID*>(&g_nextCreateFileA); }

extern "C" HANDLE WINAPI myCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                       DWORD disposition, DWORD flags, HANDLE templateFile) {
    std::optional<std::string> ogg;
    try {
        ogg = ServingOggPath(path, access, disposition, flags);
    } catch (const std::bad_alloc&) {
        // Our caller is C: no exception may leave. The caller's own file serves.
    }
    if (ogg) {
        const Serving served = Serve(ogg->c_str());
        if (served.served) return served.wav;
    }
    return NextCreateFileA()(path, access, share, security, disposition, flags, templateFile);
}

extern "C" void WINAPI msgb(LPCSTR text, LPCSTR caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

extern "C" HANDLE WINAPI oggmemdec(LPCSTR oggPath) { return Serve(oggPath).wav; }
