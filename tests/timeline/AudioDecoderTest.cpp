/*
 * Checks DecodeAudioFile with a generated WAV file, a text file, a missing file, a named pipe and
 * a link to a device. The decoder reports through two callbacks: the layout first, from which the
 * test builds its WaveformLevels, then the blocks of samples that are added to it. Whatever is not
 * a readable audio file has to end in a runtime_error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "timeline/AudioDecoder.h"
#include "timeline/WaveformLevels.h"

namespace {

// pcm must already hold interleaved 16-bit stereo samples, low byte first. A frame is then 4
// bytes, which gives the byte rate of rate * 4, and 36 is the 44-byte header less its first 8
// bytes.
void WriteWav(const std::filesystem::path& path, int rate, const std::vector<uint8_t>& pcm)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](uint16_t v) { out.put(static_cast<char>(v & 0xFF)); out.put(static_cast<char>(v >> 8)); };
    out.write("RIFF", 4);
    u32(static_cast<uint32_t>(36 + pcm.size()));
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 4));
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(static_cast<uint32_t>(pcm.size()));
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
}

}  // namespace

TEST(AudioDecoder, DecodesAWavFileToItsLength)
{
    TempDir dir;
    const auto path = dir / "tone.wav";
    std::vector<uint8_t> pcm;
    // 4410 frames are a tenth of a second at 44100 Hz, 17640 bytes in all. Both channels carry the
    // same value, and its sign changes with each frame.
    for (int i = 0; i < 4410; ++i) {
        const int16_t v = static_cast<int16_t>(i % 2 ? 8000 : -8000);
        for (int c = 0; c < 2; ++c) {
            pcm.push_back(static_cast<uint8_t>(v & 0xFF));
            pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
    }
    WriteWav(path, 44100, pcm);
    std::atomic<bool> cancel{false};
    PcmLayout layout;
    int64_t bytes = 0;
    std::vector<int16_t> levels;
    std::unique_ptr<WaveformLevels> acc;
    // The accumulator needs totalBytes, so it can only be made in the layout callback; the block
    // callback uses it and relies on that order.
    ASSERT_TRUE(DecodeAudioFile(path, cancel, [&](const PcmLayout& l) { layout = l; acc = std::make_unique<WaveformLevels>(10, l.totalBytes); },
                                [&](std::span<const uint8_t> b) { bytes += static_cast<int64_t>(b.size()); acc->Add(b); }));
    EXPECT_EQ(layout.rate, 44100);
    EXPECT_EQ(layout.totalBytes, 4410 * 4);
    EXPECT_EQ(bytes, layout.totalBytes);
    levels = acc->Finish();
    // 441 frames a column of 16000 per 4 bytes; the first takes the boundary frame.
    std::vector<int16_t> expected(10, 4000);
    // The first column holds 442 frames and the last 440: 4000 * 442 / 441 is 4009.07 and 4000 *
    // 440 / 441 is 3990.93, both cut to whole numbers.
    expected.front() = 4009;
    expected.back() = 3990;
    EXPECT_EQ(levels, expected);

    WriteBytes(dir / "text.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    EXPECT_THROW(DecodeAudioFile(dir / "text.wav", cancel, [](const PcmLayout&) {}, [](std::span<const uint8_t>) {}),
                 std::runtime_error);
    EXPECT_THROW(DecodeAudioFile(dir / "missing.wav", cancel, [](const PcmLayout&) {}, [](std::span<const uint8_t>) {}),
                 std::runtime_error);
}

TEST(AudioDecoder, OnlyARegularFileIsDecoded)
{
    // The project's audio file named as a pipe or a device: the waveform's worker would block in
    // the pipe's open for ever, and closing the project waits for that worker.
    TempDir dir;
    const auto pipe = MakeNamedPipe(dir / "pipe.wav");
    // The link has an ordinary name but leads to an endless device, so a check has to look at its
    // target.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.wav");
    std::atomic<bool> cancel{false};
    for (const std::filesystem::path& path : {pipe, dir / "zero.wav"}) {
        SCOPED_TRACE(path.string());
        const std::string failure = CallBesidePipe(pipe, [&]() -> std::string {
            try {
                DecodeAudioFile(path, cancel, [](const PcmLayout&) {}, [](std::span<const uint8_t>) {});
                return "decoded";
            } catch (const std::runtime_error& e) {
                return e.what();
            }
        });
        // Both paths must fail with exactly this text; a decode that succeeds returns "decoded"
        // and fails the comparison too.
        EXPECT_EQ(failure, "An audio stream was not found.");
    }
}
