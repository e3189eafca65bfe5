#include "ogg_voice.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr float kQuality = 0.2f;
constexpr long kChunkFrames = 1024;
constexpr uint8_t kCapture[] = {'O', 'g', 'g', 'S'};

void Append(std::vector<uint8_t>* out, const ogg_page& page) {
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeTestVoice(int channels, long rate, long frames) {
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
    ogg_stream_init(&stream, channels * 1000 + int(rate % 1000));

    std::vector<uint8_t> out;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) Append(&out, page);

    const double step = 2 * std::acos(-1.0) * 330.0 / double(rate);
    for (long done = 0;;) {
        const long n = std::min(kChunkFrames, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (long i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) buffer[c][i] = float(0.3 * std::sin(step * double(done + i) * (c + 1)));
            }
            done += n;
        }
        vorbis_analysis_wrote(&dsp, int(std::max(n, 0L)));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) Append(&out, page);
            }
        }
        if (n <= 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) Append(&out, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<uint8_t> DamageMiddlePage(std::vector<uint8_t> ogg) {
    std::vector<std::size_t> pages;
    for (auto at = ogg.begin(); (at = std::search(at, ogg.end(), kCapture, kCapture + 4)) != ogg.end(); ++at) {
        pages.push_back(std::size_t(at - ogg.begin()));
    }
    if (pages.size() < 4) throw std::logic_error("too few pages to damage one in the middle");
    const std::size_t middle = pages.size() / 2;
    ogg.erase(ogg.begin() + pages[middle], ogg.begin() + pages[middle + 1]);
    return ogg;
}
