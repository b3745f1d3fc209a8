// Ogg pages made by hand, for the tests and fuzz seeds of the Ogg chain reader: a page's header,
// lacing and body (its CRC left 0: the reader does not check it) and the first packets of the
// sound codecs it times. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ogg_pages {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kBegins = 0x02;  // the page begins a stream
inline constexpr uint8_t kEnds = 0x04;    // the page ends a stream

inline void PutLe(Bytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One page holding body (shorter than 255 * 255 bytes) as one packet.
inline Bytes Page(uint8_t type, int64_t granule, uint32_t serial, const Bytes& body)
{
    Bytes page{'O', 'g', 'g', 'S', 0, type};
    PutLe(page, static_cast<uint64_t>(granule), 8);
    PutLe(page, serial, 4);
    PutLe(page, 0, 4);  // page number
    PutLe(page, 0, 4);  // CRC
    Bytes lacing(body.size() / 255, 255);
    lacing.push_back(static_cast<uint8_t>(body.size() % 255));
    page.push_back(static_cast<uint8_t>(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), body.begin(), body.end());
    return page;
}

inline Bytes VorbisId(uint32_t rate)
{
    Bytes p{0x01, 'v', 'o', 'r', 'b', 'i', 's'};
    PutLe(p, 0, 4);  // version
    p.push_back(2);  // channels
    PutLe(p, rate, 4);
    p.resize(30, 0);
    return p;
}

// A Vorbis identification header with block sizes of 2^shortBits and 2^longBits samples.
inline Bytes VorbisId(uint32_t rate, int shortBits, int longBits)
{
    Bytes p = VorbisId(rate);
    p[28] = static_cast<uint8_t>(shortBits | longBits << 4);
    p[29] = 1;  // framing
    return p;
}

// A Vorbis setup header whose codebooks and the rest are filler, ending in its modes as the
// format packs them (bits from the low end of each byte): their count less one, then per mode a
// block flag (long), window and transform types of 0 and a mapping number, then the framing bit.
inline Bytes VorbisSetup(const std::vector<bool>& longModes)
{
    Bytes p{0x05, 'v', 'o', 'r', 'b', 'i', 's'};
    p.insert(p.end(), 40, 0xA5);
    size_t bit = p.size() * 8;
    const auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++bit) {
            if (bit / 8 >= p.size()) p.push_back(0);
            if ((value >> i) & 1) p[bit / 8] = static_cast<uint8_t>(p[bit / 8] | 1 << (bit % 8));
        }
    };
    put(static_cast<uint32_t>(longModes.size() - 1), 6);
    for (size_t m = 0; m < longModes.size(); ++m) {
        put(longModes[m] ? 1 : 0, 1);
        put(0, 16);
        put(0, 16);
        put(static_cast<uint32_t>(m), 8);
    }
    put(1, 1);
    return p;
}

// A Vorbis packet of sound in the given mode.
inline Bytes VorbisSound(int mode, size_t bytes = 60) {
    Bytes p(bytes, 0x3C);
    p[0] = static_cast<uint8_t>(mode << 1);
    return p;
}

// One page holding packets, each shorter than 255 * 255 bytes, whole.
inline Bytes PageOfPackets(uint8_t type, int64_t granule, uint32_t serial, const std::vector<Bytes>& packets)
{
    Bytes lacing, body;
    for (const Bytes& packet : packets) {
        lacing.insert(lacing.end(), packet.size() / 255, 255);
        lacing.push_back(static_cast<uint8_t>(packet.size() % 255));
        body.insert(body.end(), packet.begin(), packet.end());
    }
    Bytes page = Page(type, granule, serial, {});
    page.resize(26);
    page.push_back(static_cast<uint8_t>(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), body.begin(), body.end());
    return page;
}

inline Bytes OpusHead(uint16_t preSkip)
{
    Bytes p{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
    PutLe(p, preSkip, 2);
    PutLe(p, 48000, 4);
    p.resize(19, 0);
    return p;
}

inline Bytes SpeexHeader(uint32_t rate)
{
    Bytes p{'S', 'p', 'e', 'e', 'x', ' ', ' ', ' '};
    p.resize(36, 0);
    PutLe(p, rate, 4);
    p.resize(80, 0);
    return p;
}

// The Ogg FLAC mapping's first packet with its STREAMINFO (the rate's 20 bits at byte 27).
inline Bytes FlacHeader(uint32_t rate)
{
    Bytes p{0x7F, 'F', 'L', 'A', 'C', 1, 0, 0, 1, 'f', 'L', 'a', 'C', 0, 0, 0, 34};
    p.resize(27, 0);
    p.push_back(static_cast<uint8_t>(rate >> 12));
    p.push_back(static_cast<uint8_t>(rate >> 4));
    p.push_back(static_cast<uint8_t>((rate & 0xF) << 4 | 0x02));
    p.resize(51, 0);
    return p;
}

// A stream of one chain: its first packet, a header page, then pages of data ending at the
// given granules, the last one ending the stream.
inline Bytes Stream(uint32_t serial, const Bytes& first, const std::vector<int64_t>& granules)
{
    Bytes out = Page(kBegins, 0, serial, first);
    const Bytes header = Page(0, 0, serial, Bytes(40, 0x03));
    out.insert(out.end(), header.begin(), header.end());
    for (size_t i = 0; i < granules.size(); ++i) {
        const Bytes data = Page(i + 1 == granules.size() ? kEnds : 0, granules[i], serial, Bytes(300, 0x55));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

inline Bytes Joined(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace ogg_pages
