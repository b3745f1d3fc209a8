/*
 * Tests that bytes held in fixed-size pieces read like one contiguous array, with the same length
 * and contents and the same refusal of ranges past the end. Patterned vectors are either handed
 * straight to ChunkedBytes or written compressed into a temporary folder and read back in pieces,
 * and the results are compared with the source vector. The last test covers the size cap and an
 * absent file, told apart by the text of the exception.
 */
#include "core/ChunkedBytes.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "core/CompressedFile.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<uint8_t> Pattern(size_t size)
{
    // The fixed seed gives the same bytes on each run. i * 31 alone repeats every 256 bytes, so
    // the random byte at each multiple of 251 breaks the period and lets a misplaced piece show up
    // in the comparison.
    std::mt19937 random(7);
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i % 251 == 0 ? random() : i * 31);
    return out;
}

}  // namespace

TEST(ChunkedBytes, InflatesAcrossPiecesToTheSameBytes)
{
    TempDir dir;
    // No piece, a nearly empty one, exactly one full piece, and two full pieces with a partial
    // third.
    for (size_t size : {size_t(0), size_t(1), ChunkedBytes::kChunkSize, ChunkedBytes::kChunkSize * 2 + 12345}) {
        const std::vector<uint8_t> bytes = Pattern(size);
        WriteCompressedFile(bytes, dir.Wide("f.bin"));
        const ChunkedBytes chunked = ReadCompressedFileChunked(dir.Wide("f.bin"), uint64_t(1) << 30);
        ASSERT_EQ(chunked.Size(), size);
        std::vector<uint8_t> back(size);
        ASSERT_TRUE(chunked.Copy(0, back.data(), size));
        EXPECT_EQ(back, bytes) << size;
        EXPECT_EQ(ChunkedBytes(bytes).Size(), size);
    }
}

TEST(ChunkedBytes, ReadsOnlyInsideAndSpansOnlyWithinAPiece)
{
    const std::vector<uint8_t> bytes = Pattern(ChunkedBytes::kChunkSize + 100);
    const ChunkedBytes chunked(bytes);
    uint8_t out[8] = {};
    // Across the boundary: copied, but no single span.
    ASSERT_TRUE(chunked.Copy(ChunkedBytes::kChunkSize - 4, out, 8));
    EXPECT_TRUE(std::equal(out, out + 8, bytes.begin() + ChunkedBytes::kChunkSize - 4));
    EXPECT_TRUE(chunked.Span(ChunkedBytes::kChunkSize - 4, 8).empty());
    EXPECT_EQ(chunked.Span(ChunkedBytes::kChunkSize, 8).size(), 8u);
    // Past the end, and offsets that would wrap.
    EXPECT_FALSE(chunked.Copy(bytes.size() - 4, out, 8));
    // UINT64_MAX - 2 + 8 wraps to 5, which a plain test of offset plus length against the size
    // would accept.
    EXPECT_FALSE(chunked.Copy(UINT64_MAX - 2, out, 8));
    EXPECT_TRUE(chunked.Span(bytes.size(), 1).empty());
    EXPECT_TRUE(chunked.Copy(bytes.size(), out, 0));
}

TEST(ChunkedBytes, RefusesMoreThanTheCapAndMissingFiles)
{
    TempDir dir;
    WriteCompressedFile(std::vector<uint8_t>(3 * ChunkedBytes::kChunkSize, 0), dir.Wide("big.bin"));
    try {
        ReadCompressedFileChunked(dir.Wide("big.bin"), ChunkedBytes::kChunkSize);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "File too large.");
    }
    // A cap equal to the content size still passes.
    EXPECT_EQ(ReadCompressedFileChunked(dir.Wide("big.bin"), 3 * ChunkedBytes::kChunkSize).Size(), 3 * ChunkedBytes::kChunkSize);
    try {
        ReadCompressedFileChunked(dir.Wide("missing.bin"), 100);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to open file.");
    }
}
