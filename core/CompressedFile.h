// Whole files stored as one raw deflate stream (zlib window bits -15, no wrapper, no header
// of ours): show frame files, DMX definitions and catalogues, old show frame files.
// Failures throw std::runtime_error with the system's texts. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The inflated size beyond which ReadCompressedFile gives up by default.
constexpr uint64_t kMaxInflatedBytes = uint64_t(1) << 31;

// Inflates the whole file. Corrupt or truncated data is not an error: the bytes inflated
// before the damage are returned. More than maxBytes of output fails with "File too large.".
std::vector<uint8_t> ReadCompressedFile(const std::wstring& path, uint64_t maxBytes = kMaxInflatedBytes);

// Deflates bytes into the file through an atomic replace: a failure keeps the old file.
void WriteCompressedFile(const std::vector<uint8_t>& bytes, const std::wstring& path);

// The same for content written piece by piece, so that it never has to be in memory at once.
// The old file is replaced only by Commit; a writer destroyed without it leaves the old file
// and removes its temporary one. Throws "Unable to initialize.", "Unable to open file.",
// "Unable to compress the data." and "Unable to write file: " + the system's text.
class CompressedFileWriter {
public:
    explicit CompressedFileWriter(const std::wstring& path);
    ~CompressedFileWriter();
    CompressedFileWriter(const CompressedFileWriter&) = delete;
    CompressedFileWriter& operator=(const CompressedFileWriter&) = delete;

    void Write(std::span<const uint8_t> bytes);
    void Commit();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
