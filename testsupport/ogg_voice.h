// Ogg Vorbis voices made by tests with libvorbisenc: a tone per channel.
#ifndef QORVAN_TESTSUPPORT_OGG_VOICE_H
#define QORVAN_TESTSUPPORT_OGG_VOICE_H

#include <cstdint>
#include <vector>

std::vector<uint8_t> EncodeTestVoice(int channels, long rate, long frames);

// The voice without its middle page: decoding meets a hole there.
std::vector<uint8_t> DamageMiddlePage(std::vector<uint8_t> ogg);

#endif
