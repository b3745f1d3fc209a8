/*
 * Checks reading and writing of compressed files through round trips and through files built byte
 * by byte. Each test works in its own temporary folder, so no files are shared between tests.
 * Reading is expected to be lenient about content, returning whatever could be inflated before a
 * fault or a cut, but to throw when the file can't be opened or the output would pass the size
 * limit. Writing is expected to be all or nothing: a failed or uncommitted write leaves the
 * previous file byte for byte as it was, with nothing else in the folder.
 */
#include "core/CompressedFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Text-like bytes that compress well but not into nothing.
std::vector<uint8_t> Words(size_t size)
{
    static const char* const words[] = {"laser ", "frame ", "point ", "galvo ", "blank ", "show ", "beam "};
    std::mt19937 random(7);
    std::vector<uint8_t> out;
    out.reserve(size + 8);
    // Whole words are added until the size is reached. The longest has 6 characters, so the
    // overshoot is at most 5 bytes and fits the reserve; the resize then cuts the last word.
    while (out.size() < size) {
        const char* w = words[random() % 7];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(size);
    return out;
}

// A raw deflate "stored" block: final flag, type 0, LEN and NLEN little-endian, then the data.
std::vector<uint8_t> StoredBlock(const std::string& data, bool final)
{
    // The length field has 16 bits, so data must stay below 65536 bytes. The three header bits are
    // padded to a full byte, which lets blocks be joined by simply appending one vector to
    // another.
    const auto len = static_cast<uint16_t>(data.size());
    std::vector<uint8_t> out;
    out.reserve(5 + data.size());
    // For "frame" as the final block this gives 01 05 00 FA FF. len is promoted to int before ~,
    // so the masks are needed to get single bytes back.
    for (int b : {final ? 1 : 0, len & 0xFF, len >> 8, ~len & 0xFF, (~len >> 8) & 0xFF})
        out.push_back(static_cast<uint8_t>(b));
    for (char c : data) out.push_back(static_cast<uint8_t>(c));
    return out;
}

// Counts the direct entries of the folder, so a leftover temporary file next to the target shows
// as a count above 1.
size_t FileCount(const std::filesystem::path& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

}  // namespace

TEST(CompressedFile, WriteThenReadGivesTheSameBytes)
{
    TempDir dir;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"short text", Text("ILDA frames of a laser show")},
        {"3 MB of noise", RandomBytes(3'000'000, 1)},
        {"2 MB of words", Words(2'000'000)},
        {"5 MB of zeros", std::vector<uint8_t>(5'000'000, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is the same for each case, so from the second case on the write also replaces a
        // longer or shorter file.
        const std::wstring path = dir.Wide("data.bin");
        WriteCompressedFile(c.bytes, path);
        const std::vector<uint8_t> back = ReadCompressedFile(path);
        ASSERT_EQ(back.size(), c.bytes.size());
        EXPECT_TRUE(back == c.bytes);
    }
}

TEST(CompressedFile, WrittenFileIsARawDeflateStream)
{
    TempDir dir;
    WriteCompressedFile({}, dir.Wide("empty.bin"));
    // The fixed-Huffman final block holding nothing; no zlib or gzip wrapper around it.
    EXPECT_EQ(ReadBytes(dir / "empty.bin"), (std::vector<uint8_t>{0x03, 0x00}));

    // 100,000 equal bytes must shrink below one percent. Stored blocks, which are longer than
    // their input, would fail here.
    WriteCompressedFile(std::vector<uint8_t>(100'000, 'a'), dir.Wide("small.bin"));
    EXPECT_LT(ReadBytes(dir / "small.bin").size(), 1000u);
}

TEST(CompressedFile, ReadsStreamsWrittenElsewhere)
{
    TempDir dir;
    // The final flag is clear in the first block, so the reader has to carry on into the second.
    std::vector<uint8_t> bytes = StoredBlock("show ", false);
    const std::vector<uint8_t> second = StoredBlock("frame", true);
    bytes.insert(bytes.end(), second.begin(), second.end());
    WriteBytes(dir / "stored.bin", bytes);
    EXPECT_EQ(ReadCompressedFile(dir.Wide("stored.bin")), Text("show frame"));

    // What follows the end of the stream is ignored.
    bytes.insert(bytes.end(), {'j', 'u', 'n', 'k', 0xFF, 0x00});
    WriteBytes(dir / "trailing.bin", bytes);
    EXPECT_EQ(ReadCompressedFile(dir.Wide("trailing.bin")), Text("show frame"));
}

TEST(CompressedFile, EmptyFileReadsAsNothing)
{
    TempDir dir;
    WriteBytes(dir / "empty.bin", {});
    EXPECT_TRUE(ReadCompressedFile(dir.Wide("empty.bin")).empty());
}

TEST(CompressedFile, DataThatIsNotDeflateReadsWithoutFailure)
{
    TempDir dir;
    // Block type 3 does not exist: inflating stops at once.
    WriteBytes(dir / "ff.bin", std::vector<uint8_t>(1000, 0xFF));
    std::vector<uint8_t> got;
    ASSERT_NO_THROW(got = ReadCompressedFile(dir.Wide("ff.bin")));
    EXPECT_TRUE(got.empty());

    // A zlib-wrapped stream is not a raw one either: read raw, its header makes a stored block
    // whose lengths do not match, so nothing of "show frame" comes out.
    WriteBytes(dir / "zlib.bin", {0x78, 0x9C, 0x2B, 0xCE, 0xC8, 0x2F, 0x57, 0x48, 0x2B, 0x4A, 0xCC, 0x4D, 0x05, 0x00, 0x15, 0xD1, 0x03, 0xED});
    ASSERT_NO_THROW(got = ReadCompressedFile(dir.Wide("zlib.bin")));
    EXPECT_TRUE(got.empty()) << got.size();

    // Random bytes may decode for a while before they fail, so only the absence of an exception is
    // checked, not the result.
    WriteBytes(dir / "noise.bin", RandomBytes(300'000, 9));
    EXPECT_NO_THROW(ReadCompressedFile(dir.Wide("noise.bin")));
}

TEST(CompressedFile, TruncatedStreamReadsAsItsFirstPart)
{
    TempDir dir;
    const std::vector<uint8_t> original = Words(2'000'000);
    WriteCompressedFile(original, dir.Wide("whole.bin"));
    std::vector<uint8_t> compressed = ReadBytes(dir / "whole.bin");
    ASSERT_GT(compressed.size(), 1000u);
    // The cut falls inside the stream, so the final block is never completed. The reader must
    // return a true prefix of the original: more than nothing, less than everything.
    compressed.resize(compressed.size() / 2);
    WriteBytes(dir / "half.bin", compressed);

    std::vector<uint8_t> got;
    ASSERT_NO_THROW(got = ReadCompressedFile(dir.Wide("half.bin")));
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), original.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), original.begin()));
}

TEST(CompressedFile, DamagedStreamKeepsWhatCameBeforeTheDamage)
{
    TempDir dir;
    // The stored block ends on a byte boundary, so the next 0xFF is read as a block header with
    // type bits 11, after "kept" has already come out.
    std::vector<uint8_t> bytes = StoredBlock("kept", false);
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF});  // an invalid block type
    WriteBytes(dir / "damaged.bin", bytes);
    EXPECT_EQ(ReadCompressedFile(dir.Wide("damaged.bin")), Text("kept"));
}

TEST(CompressedFile, MissingFileCannotBeOpened)
{
    TempDir dir;
    EXPECT_EQ(ErrorText([&] { ReadCompressedFile(dir.Wide("missing.bin")); }), "Unable to open file.");
}

TEST(CompressedFile, WriteReplacesAnExistingFile)
{
    TempDir dir;
    WriteCompressedFile(Words(500'000), dir.Wide("show.bin"));
    WriteCompressedFile(Text("new"), dir.Wide("show.bin"));
    EXPECT_EQ(ReadCompressedFile(dir.Wide("show.bin")), Text("new"));
    EXPECT_EQ(FileCount(dir.Path()), 1u);
}

TEST(CompressedFile, WriteIntoAMissingFolderFails)
{
    TempDir dir;
    EXPECT_EQ(ErrorText([&] { WriteCompressedFile(Text("x"), dir.Wide("missing/show.bin")); }),
              "Unable to open file.");
    // The writer must not create the absent parent folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(CompressedFile, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    const std::vector<uint8_t> old = Text("the old show");
    WriteCompressedFile(old, dir.Wide("show.bin"));
    const std::vector<uint8_t> oldFile = ReadBytes(dir / "show.bin");

    {
        // Random bytes don't compress, so about 1 MB has to go through a 64 KiB limit and the
        // write fails partway. The inner scope ends the limit before the files are checked.
        FileSizeLimit limit(64 * 1024);
        EXPECT_THROW(WriteCompressedFile(RandomBytes(1'000'000, 3), dir.Wide("show.bin")), std::exception);
    }
    EXPECT_EQ(ReadBytes(dir / "show.bin"), oldFile);
    EXPECT_EQ(ReadCompressedFile(dir.Wide("show.bin")), old);
    EXPECT_EQ(FileCount(dir.Path()), 1u);  // no temporary file left behind
}

TEST(CompressedFileWriter, PiecesMakeOneStreamAndOnlyCommitReplacesTheFile)
{
    TempDir dir;
    const std::wstring path = dir.Wide("pieces.z");
    WriteCompressedFile(Text("the old show"), path);
    const std::vector<uint8_t> oldFile = ReadBytes(dir / "pieces.z");
    // Pieces of every size around zlib's buffers: empty, tiny, and larger than a write piece.
    const std::vector<std::vector<uint8_t>> pieces = {Words(10), {}, RandomBytes(300000, 1), Text("x"), Words(200000)};
    std::vector<uint8_t> whole;
    {
        // Destroyed at the closing brace without Commit. The same path must then be free for the
        // second writer below.
        CompressedFileWriter abandoned(path);
        for (const auto& piece : pieces) abandoned.Write(piece);
    }
    EXPECT_EQ(ReadBytes(dir / "pieces.z"), oldFile) << "no Commit: the old file stays";
    EXPECT_EQ(FileCount(dir.Path()), 1u);

    CompressedFileWriter writer(path);
    for (const auto& piece : pieces) {
        // The empty piece must not end the stream, since later pieces still have to be read back.
        writer.Write(piece);
        whole.insert(whole.end(), piece.begin(), piece.end());
    }
    writer.Commit();
    EXPECT_EQ(ReadCompressedFile(path), whole);
    EXPECT_EQ(FileCount(dir.Path()), 1u);
}

TEST(CompressedFile, ReadsUpToTheSizeLimitAndNoFurther)
{
    TempDir dir;
    const std::wstring path = dir.Wide("limited.z");
    const std::vector<uint8_t> bytes = Words(600000);
    WriteCompressedFile(bytes, path);
    EXPECT_EQ(ReadCompressedFile(path, bytes.size()), bytes) << "exactly the limit is allowed";
    try {
        // One byte below the content size is already too little, so the limit is inclusive.
        ReadCompressedFile(path, bytes.size() - 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "File too large.");
    }
    EXPECT_THROW(ReadCompressedFile(path, 1000), std::runtime_error);
    WriteCompressedFile({}, path);
    // A limit of 0 is no error in itself: an empty stream stays within it.
    EXPECT_TRUE(ReadCompressedFile(path, 0).empty());
}
