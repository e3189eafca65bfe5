#include "voice_path.h"

namespace {

// The game's voice files are the only ones whose paths hold this.
constexpr char kVoiceMark[] = "voice";
// The replacement's extension; a path holding it is never redirected, which is
// also what lets our own open of the replacement through.
constexpr char kOggExtension[] = ".ogg";
constexpr char kExtensionStart = '.';
constexpr std::size_t kOggExtensionBytes = sizeof kOggExtension - 1;

// As tolower does in the C locale: multibyte text is not decoded.
std::string Lowered(std::string path) {
    for (char& c : path) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

}  // namespace

std::optional<std::string> VoiceOggPath(const char* path) {
    if (path == nullptr) return std::nullopt;
    std::string lowered = Lowered(path);
    if (lowered.find(kVoiceMark) == std::string::npos || lowered.find(kOggExtension) != std::string::npos) {
        return std::nullopt;
    }
    std::size_t dot = lowered.rfind(kExtensionStart);
    if (dot != std::string::npos) lowered.erase(dot);
    return lowered + kOggExtension;
}

bool ReadsExistingFile(uint32_t access, uint32_t disposition, uint32_t flags) {
    return (access & ~win32::kReadOnlyAccess) == 0 &&
           (disposition == win32::kOpenExisting || disposition == win32::kOpenAlways) &&
           (flags & win32::kFlagDeleteOnClose) == 0;
}

std::optional<std::string> ServingOggPath(const char* path, uint32_t access, uint32_t disposition, uint32_t flags) {
    if (!ReadsExistingFile(access, disposition, flags)) return std::nullopt;
    return VoiceOggPath(path);
}

bool IsVoiceOggFile(const std::string& path) {
    const std::string lowered = Lowered(path);
    const std::size_t ogg = lowered.find(kOggExtension);
    if (ogg == std::string::npos || ogg + kOggExtensionBytes != lowered.size()) return false;
    const std::size_t voice = lowered.find(kVoiceMark);
    return voice != std::string::npos && voice < ogg;
}
