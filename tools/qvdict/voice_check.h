// One voice file decoded whole with libvorbisfile, as the voice module decodes
// it for the game: what it holds, and where decoding fails.
#ifndef QORVAN_TOOLS_QVDICT_VOICE_CHECK_H
#define QORVAN_TOOLS_QVDICT_VOICE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

struct VoiceCheck {
    bool opened = false;
    int channels = 0;
    long rate = 0;
    int64_t samples = 0;  // per channel, as the stream states it (the WAV header's length)
    int64_t decoded = 0;  // per channel, decoded before the end or the first error
    std::string problem;  // empty when the whole stream decodes as stated
};

VoiceCheck CheckVoice(const std::vector<uint8_t>& ogg);

#endif
