// Ogg Vorbis voices made by tests with libvorbisenc: a tone per channel.
#ifndef QORVAN_TESTSUPPORT_OGG_VOICE_H
#define QORVAN_TESTSUPPORT_OGG_VOICE_H

#include <cstdint>
#include <vector>

std::vector<uint8_t> EncodeTestVoice(int channels, long rate, long frames);

// The voice without its middle page: decoding meets a hole there.
std::vector<uint8_t> DamageMiddlePage(std::vector<uint8_t> ogg);

// `links` copies of a voice chained one after the other, each a stream of
// its own serial number, as a chain of thousands of links is made.
std::vector<uint8_t> ChainLinks(const std::vector<uint8_t>& voice, int links);

// A voice of silence that states and decodes to `frames` samples per channel
// in a few bytes per block: one silent packet repeated, as a small file of an
// hour of silence is made.
std::vector<uint8_t> SilentVoice(int channels, long rate, int64_t frames);

#endif
