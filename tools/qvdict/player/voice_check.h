// One voice file decoded as the voice module decodes it for the game (the
// decoder and its bounds are the module's own): what it holds, and what the
// game does with it.
#ifndef QORVAN_TOOLS_QVDICT_VOICE_CHECK_H
#define QORVAN_TOOLS_QVDICT_VOICE_CHECK_H

#include <cstdint>
#include <filesystem>
#include <string>

namespace qvdict::player {

struct VoiceCheck {
    bool opened = false;  // the module serves it (whole or up to a decoding error)
    int channels = 0;
    long rate = 0;
    int64_t samples = 0;  // per channel, as the stream states it
    int64_t decoded = 0;  // per channel, decoded before the end or the first error
    std::string problem;  // empty when the whole stream decodes as stated; else what the game does
};

// Reads the file as a stream: memory and time bounded by the module's bounds.
VoiceCheck CheckVoice(const std::filesystem::path& ogg);

}  // namespace qvdict::player

#endif
