// Arbitrary bytes as a CreateFileA path: the rule must agree with what the
// lowered path holds, and a served path must be that lowered path cut before
// its last '.', plus ".ogg".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "voice_path.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // CreateFileA sees the bytes up to the first NUL.
    const std::string path(reinterpret_cast<const char*>(data), size);
    const std::string given = path.c_str();
    std::string lowered = given;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }

    const std::optional<std::string> ogg = VoiceOggPath(path.c_str());
    const bool voice = lowered.find("voice") != std::string::npos && lowered.find(".ogg") == std::string::npos;
    Require(ogg.has_value() == voice);
    if (!ogg) return 0;

    Require(ogg->size() >= 4 && ogg->compare(ogg->size() - 4, 4, ".ogg") == 0);
    const std::string stem = ogg->substr(0, ogg->size() - 4);
    Require(lowered.compare(0, stem.size(), stem) == 0);
    // What was cut off is empty (no '.') or starts at the last '.'.
    const std::string cut = lowered.substr(stem.size());
    Require(cut.empty() ? lowered.find('.') == std::string::npos : cut.find('.', 1) == std::string::npos && cut[0] == '.');
    // The served path is a fixed point of lowering.
    for (char c : *ogg) Require(c < 'A' || c > 'Z');
    return 0;
}
