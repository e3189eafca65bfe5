/*
 * Makes Ogg Vorbis streams in memory, decodes them again as a reference, and damages them on
 * purpose. EncodeOgg pushes generated PCM through libvorbis and libogg into a string;
 * DecodeReference reads such a string through callbacks that treat it as a file; CorruptMiddlePage
 * alters a copy of one.
 */
#include "ogg_fixture.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr float kQuality = 0.3f;
constexpr long kEncodeChunkFrames = 1024;
constexpr int kReferenceBlockBytes = 4096;

void AppendPage(std::string& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), std::size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), std::size_t(page.body_len));
}

// A read position over a string it does not own; the string must outlive the decode. The position
// stays within 0 to the string's size, which ReadMemory relies on for its subtraction.
struct MemoryFile {
    const std::string* bytes;
    std::size_t at;
};

// Follows fread: the request is cut to what is left, and the result counts items, not bytes, with
// 0 at the end.
size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    const std::size_t n = std::min(size * count, file->bytes->size() - file->at);
    std::memcpy(out, file->bytes->data() + file->at, n);
    file->at += n;
    return size == 0 ? 0 : n / size;
}

// Seeking to exactly the end is allowed; a target outside the string returns -1 and leaves the
// position as it was.
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(file->at) : ogg_int64_t(file->bytes->size());
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > ogg_int64_t(file->bytes->size())) return -1;
    file->at = std::size_t(to);
    return 0;
}

long TellMemory(void* source) { return long(static_cast<MemoryFile*>(source)->at); }

// Offsets of the pages, found by their capture pattern.
std::vector<std::size_t> PageOffsets(const std::string& ogg) {
    std::vector<std::size_t> pages;
    for (std::size_t at = ogg.find("OggS"); at != std::string::npos; at = ogg.find("OggS", at + 4)) pages.push_back(at);
    return pages;
}

}  // namespace

std::string EncodeOgg(int channels, long rate, long frames) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, kQuality) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, channels * 100000 + int(rate));

    std::string out;
    ogg_packet header, commentHeader, codeHeader;
    // The three header packets must come first, and the flush after them closes their page so that
    // audio begins on a fresh one, as Vorbis in Ogg requires.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

    // The fixed seed gives the same samples for the same arguments on each run.
    uint32_t noise = 12345;
    const double pi = std::acos(-1.0);
    long done = 0;
    for (;;) {
        const long n = std::min(kEncodeChunkFrames, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (long i = 0; i < n; ++i) {
                const double t = double(done + i) / double(rate);
                for (int c = 0; c < channels; ++c) {
                    noise = noise * 1664525u + 1013904223u;
                    const double hiss = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.05;
                    // The tone rises with time: channel 0 starts at 220 Hz and reaches 300 Hz
                    // after one second, channel 1 starts at 440 Hz, so swapped channels or shifted
                    // samples change the PCM. With the hiss within 0.025 the sum stays below full
                    // scale.
                    buffer[c][i] = float(0.4 * std::sin(2 * pi * (220.0 * (c + 1) + 40.0 * t) * t) + hiss);
                }
            }
            done += n;
        }
        // Writing 0 samples marks the end of the stream. For 2205 frames the rounds write 1024,
        // 1024, 157 and 0; the last round still drains the blocks the encoder held back, which is
        // why the loop breaks only after that.
        vorbis_analysis_wrote(&dsp, int(std::max(n, 0L)));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(out, page);
            }
        }
        if (n <= 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

    // The block refers to the dsp state and that to the info, so they are cleared in this order,
    // users first.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

ReferenceDecode DecodeReference(const std::string& ogg) {
    MemoryFile file{&ogg, 0};
    // No close callback: the string belongs to the caller.
    const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
    OggVorbis_File vf;
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) < 0) throw std::runtime_error("reference decode: not Ogg Vorbis");
    ReferenceDecode result;
    result.channels = ov_info(&vf, -1)->channels;
    result.rate = ov_info(&vf, -1)->rate;
    result.samplesPerChannel = ov_pcm_total(&vf, -1);
    char block[kReferenceBlockBytes];
    int section;
    for (;;) {
        const long n = ov_read(&vf, block, sizeof block, 0, 2, 1, &section);
        if (n == 0) break;
        // The first error ends the decode, although ov_read could go on after a gap; the PCM
        // collected before it is kept.
        if (n < 0) {
            result.error = true;
            break;
        }
        result.pcm.append(block, std::size_t(n));
    }
    ov_clear(&vf);
    return result;
}

std::string CorruptMiddlePage(const std::string& ogg) {
    const std::vector<std::size_t> pages = PageOffsets(ogg);
    // With at least 8 pages the middle one lies past the headers and has a successor to mark its
    // end: of 8 pages, index 4 is damaged and index 5 bounds it.
    if (pages.size() < 8) throw std::runtime_error("too few pages to damage one in the middle");
    const std::size_t page = pages[pages.size() / 2];
    const std::size_t end = pages[pages.size() / 2 + 1];
    std::string damaged = ogg;
    // Past the header (27 bytes and the lacing values): the body only.
    const std::size_t body = page + 27 + std::size_t(static_cast<unsigned char>(ogg[page + 26]));
    // Inverts up to 32 bytes from a third into the body; for a 3000-byte body, bytes 1000 to 1031.
    // The page's checksum then no longer matches, so libogg drops the page and ov_read reports a
    // gap.
    for (std::size_t i = body + (end - body) / 3; i < body + (end - body) / 3 + 32 && i < end; ++i) damaged[i] = char(~damaged[i]);
    return damaged;
}
