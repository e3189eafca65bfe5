/*
 * Makes Ogg Vorbis streams in memory for tests: tones, copies with a page missing, chained copies
 * and long silence. The encoder hands each packet to a callback, and the page writer gathers
 * packets into pages appended to the caller's vector. A stream needs its headers first, then its
 * audio packets, then a flush for the last partly filled page. Damaging and chaining work on
 * finished pages without encoding again.
 */
#include "ogg_voice.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr float kQuality = 0.2f;
constexpr long kChunkFrames = 1024;
constexpr uint8_t kCapture[] = {'O', 'g', 'g', 'S'};
// Page header fields: the serial number, the segment count and table.
constexpr std::size_t kSerialAt = 14;
constexpr std::size_t kSegmentCountAt = 26;
constexpr std::size_t kPageHeaderBytes = 27;
// Silence encoded for its packets: long enough to reach long blocks.
constexpr long kSilenceSampleFrames = 16384;

void Append(std::vector<uint8_t>* out, const ogg_page& page) {
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

// An encoder for a tone per channel or for silence; its headers come first.
class Encoder {
public:
    Encoder(int channels, long rate) : channels_(channels), rate_(rate) {
        vorbis_info_init(&info_);
        if (vorbis_encode_init_vbr(&info_, channels, rate, kQuality) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
        vorbis_comment_init(&comment_);
        vorbis_analysis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
        vorbis_analysis_headerout(&dsp_, &comment_, &headers_[0], &headers_[1], &headers_[2]);
        // libvorbis reuses the headers' memory while it encodes: keep copies.
        for (int i = 0; i < 3; ++i) {
            headerBytes_[i].assign(headers_[i].packet, headers_[i].packet + headers_[i].bytes);
            headers_[i].packet = headerBytes_[i].data();
        }
    }
    // Cleared in the reverse order of set-up: the block refers to the dsp state, which refers to
    // info_.
    ~Encoder() {
        vorbis_block_clear(&block_);
        vorbis_dsp_clear(&dsp_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    ogg_packet& Header(int i) { return headers_[i]; }
    vorbis_info* Info() { return &info_; }

    // Encodes `frames` more samples per channel (0 ends the stream), handing
    // each packet made to take.
    template <typename Take>
    void Encode(long frames, bool tone, Take take) {
        // Phase advance in radians per sample for 330 Hz. The factor c + 1 below gives channel 0
        // 330 Hz and channel 1 660 Hz, so swapped channels can be told apart.
        const double step = 2 * std::acos(-1.0) * 330.0 / double(rate_);
        if (frames > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp_, int(frames));
            for (long i = 0; i < frames; ++i) {
                for (int c = 0; c < channels_; ++c) {
                    buffer[c][i] = tone ? float(0.3 * std::sin(step * double(done_ + i) * (c + 1))) : 0.0f;
                }
            }
            // Counting the samples so far keeps the sine continuous from one call to the next.
            done_ += frames;
        }
        // A count of 0 tells libvorbis that the input is over, and the remaining blocks come out
        // with the last packet marked as end of stream.
        vorbis_analysis_wrote(&dsp_, int(frames));
        // One call can yield no block or several, as the encoder buffers its input. A packet's
        // memory belongs to the encoder, so take must copy what it wants to keep.
        while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
            vorbis_analysis(&block_, nullptr);
            vorbis_bitrate_addblock(&block_);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp_, &packet) != 0) take(packet);
        }
    }

private:
    int channels_;
    long rate_;
    long done_ = 0;
    vorbis_info info_;
    vorbis_comment comment_;
    vorbis_dsp_state dsp_;
    vorbis_block block_;
    ogg_packet headers_[3];
    std::vector<unsigned char> headerBytes_[3];
};

// Pages of one stream appended to out: the headers on pages of their own.
class PageWriter {
public:
    PageWriter(int serial, std::vector<uint8_t>* out) : out_(out) { ogg_stream_init(&stream_, serial); }
    ~PageWriter() { ogg_stream_clear(&stream_); }
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Flushing after the third header makes the first audio packet start on a fresh page.
    void Headers(Encoder& encoder) {
        for (int i = 0; i < 3; ++i) ogg_stream_packetin(&stream_, &encoder.Header(i));
        Flush();
    }
    // libogg copies the packet and releases a page once enough data has gathered; the rest waits
    // for a later packet or Flush.
    void Packet(ogg_packet& packet) {
        ogg_stream_packetin(&stream_, &packet);
        while (ogg_stream_pageout(&stream_, &page_) != 0) Append(out_, page_);
    }
    void Flush() {
        while (ogg_stream_flush(&stream_, &page_) != 0) Append(out_, page_);
    }

private:
    ogg_stream_state stream_;
    // Points into memory owned by stream_, so each page is appended before the next libogg call.
    ogg_page page_;
    std::vector<uint8_t>* out_;
};

}  // namespace

std::vector<uint8_t> EncodeTestVoice(int channels, long rate, long frames) {
    Encoder encoder(channels, rate);
    std::vector<uint8_t> out;
    // The serial follows from the format: 2 channels at 44100 give 2100. Two voices of the same
    // format share it.
    PageWriter pages(channels * 1000 + int(rate % 1000), &out);
    pages.Headers(encoder);
    auto take = [&](ogg_packet& packet) { pages.Packet(packet); };
    // 2500 frames are encoded as 1024, 1024 and 452.
    for (long done = 0; done < frames; done += kChunkFrames) encoder.Encode(std::min(kChunkFrames, frames - done), true, take);
    encoder.Encode(0, true, take);
    pages.Flush();
    return out;
}

std::vector<uint8_t> DamageMiddlePage(std::vector<uint8_t> ogg) {
    std::vector<std::size_t> pages;
    for (auto at = ogg.begin(); (at = std::search(at, ogg.end(), kCapture, kCapture + 4)) != ogg.end(); ++at) {
        pages.push_back(std::size_t(at - ogg.begin()));
    }
    // With four pages or more, middle is at least 2 and middle + 1 is still a valid index, so the
    // first two pages and the last survive. Of five pages, the third is cut out.
    if (pages.size() < 4) throw std::logic_error("too few pages to damage one in the middle");
    const std::size_t middle = pages.size() / 2;
    // Later pages keep their sequence numbers, so a decoder sees a gap.
    ogg.erase(ogg.begin() + pages[middle], ogg.begin() + pages[middle + 1]);
    return ogg;
}

std::vector<uint8_t> ChainLinks(const std::vector<uint8_t>& voice, int links) {
    std::vector<uint8_t> out;
    out.reserve(voice.size() * std::size_t(links));
    for (int link = 0; link < links; ++link) {
        for (std::size_t at = 0; at < voice.size();) {
            if (voice.size() - at < kPageHeaderBytes || std::memcmp(&voice[at], kCapture, 4) != 0) {
                throw std::logic_error("not a sequence of Ogg pages");
            }
            const std::size_t segments = voice[at + kSegmentCountAt];
            std::size_t body = 0;
            // The segment table holds one length byte per segment: 255, 255 and 40 make a body of
            // 550 bytes.
            for (std::size_t i = 0; i < segments; ++i) body += voice[at + kPageHeaderBytes + i];
            const std::size_t headerBytes = kPageHeaderBytes + segments;
            const std::size_t start = out.size();
            out.insert(out.end(), voice.begin() + long(at), voice.begin() + long(at + headerBytes + body));
            ogg_page page{&out[start], long(headerBytes), &out[start + headerBytes], long(body)};
            // Links get consecutive serials, such as 2100, 2101 and 2102, so that a decoder takes
            // each as a logical stream of its own. The field is stored low byte first.
            const uint32_t serial = uint32_t(ogg_page_serialno(&page)) + uint32_t(link);
            for (int i = 0; i < 4; ++i) out[start + kSerialAt + std::size_t(i)] = uint8_t(serial >> (8 * i));
            // The page checksum covers the serial number, so a decoder would reject the page if it
            // were not computed again.
            ogg_page_checksum_set(&page);
            at += headerBytes + body;
        }
    }
    return out;
}

// Encodes a short silence once and repeats one of its packets, so encoding time does not grow with
// frames.
std::vector<uint8_t> SilentVoice(int channels, long rate, int64_t frames) {
    Encoder encoder(channels, rate);
    // A packet of a long block after a long block: each one decodes to half
    // a long block of silence, whatever came before.
    const long longBlock = vorbis_info_blocksize(encoder.Info(), 1);
    std::vector<unsigned char> silent;
    long previous = 0;
    auto keep = [&](ogg_packet& packet) {
        const long size = vorbis_packet_blocksize(encoder.Info(), &packet);
        // Keeps a copy of the first packet that qualifies. As previous starts at 0, the very first
        // packet cannot.
        if (silent.empty() && size == longBlock && previous == longBlock) silent.assign(packet.packet, packet.packet + packet.bytes);
        previous = size;
    };
    for (long done = 0; done < kSilenceSampleFrames; done += kChunkFrames) encoder.Encode(kChunkFrames, false, keep);
    if (silent.empty()) throw std::logic_error("no long block in the silence encoded");

    std::vector<uint8_t> out;
    PageWriter pages(channels * 1000 + int(rate % 1000), &out);
    pages.Headers(encoder);
    // The first audio packet decodes to nothing; each after it to half a long block.
    const int64_t perPacket = longBlock / 2;
    // Rounds up. If a long block is 2048 samples, 2500 frames need 1 + 3 packets, with end
    // positions 0, 1024, 2048 and 2500. Zero frames still give one packet, which ends the stream.
    const int64_t packets = 1 + (frames + perPacket - 1) / perPacket;
    for (int64_t n = 0; n < packets; ++n) {
        // Capping the last position at frames makes the decoder trim the surplus of the final
        // block. Packet numbers start at 3 because the headers took 0 to 2.
        ogg_packet packet{silent.data(), long(silent.size()), 0, n + 1 == packets ? 1 : 0,
                          std::min(n * perPacket, frames), 3 + n};
        pages.Packet(packet);
    }
    pages.Flush();
    return out;
}
