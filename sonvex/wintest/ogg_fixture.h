// Ogg Vorbis fixtures for the Windows tests, made in the test from generated
// PCM with libvorbisenc, and the reference decode they are checked against.
#ifndef SONVEX_OGG_FIXTURE_H
#define SONVEX_OGG_FIXTURE_H

#include <cstdint>
#include <string>

// A tone per channel with a little noise, `frames` samples per channel,
// encoded as one Ogg Vorbis stream.
std::string EncodeOgg(int channels, long rate, long frames);

struct ReferenceDecode {
    int channels = 0;
    long rate = 0;
    int64_t samplesPerChannel = 0;  // ov_pcm_total, the predicted length
    std::string pcm;                // ov_read's bytes until the end or the first error
    bool error = false;             // ov_read failed before the end
};

// Decodes the bytes from memory with ov_read (16-bit signed little-endian),
// in blocks of a size of its own.
ReferenceDecode DecodeReference(const std::string& ogg);

// The stream with the body of its middle page damaged, so that decoding stops
// with an error halfway through its audio.
std::string CorruptMiddlePage(const std::string& ogg);

#endif
