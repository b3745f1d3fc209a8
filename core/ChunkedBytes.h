// A large byte buffer held as fixed-size pieces, so that a file inflated into it takes its own
// size and no more: no doubling of a growing vector, no copy into a final one. Show frame files
// are inflated this way. Immutable once filled; any number of threads may read it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ChunkedBytes {
public:
    static constexpr unsigned kChunkBits = 20;
    static constexpr size_t kChunkSize = size_t(1) << kChunkBits;

    ChunkedBytes() = default;
    explicit ChunkedBytes(std::span<const uint8_t> bytes);

    uint64_t Size() const { return m_size; }
    bool Contains(uint64_t offset, uint64_t n) const { return offset <= m_size && n <= m_size - offset; }

    // The bytes [offset, offset + n) when they lie inside one piece, else an empty span.
    std::span<const uint8_t> Span(uint64_t offset, size_t n) const
    {
        if (!Contains(offset, n)) return {};
        const size_t within = static_cast<size_t>(offset & (kChunkSize - 1));
        if (within + n > kChunkSize) return {};
        return {m_chunks[static_cast<size_t>(offset >> kChunkBits)].get() + within, n};
    }
    // Copies n bytes from offset; false (nothing copied) when they do not all lie inside.
    bool Copy(uint64_t offset, uint8_t* out, size_t n) const;

    // Filling: a piece of kChunkSize bytes to write into; Commit(n) keeps its first n bytes.
    // Only the last piece may stay short: Commit ends the filling when n < kChunkSize.
    uint8_t* AppendChunk();
    void Commit(size_t n);

private:
    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
    uint64_t m_size = 0;
    bool m_open = false;
};

// Inflates a whole raw-deflate file (see core/CompressedFile.h) into pieces. Corrupt or
// truncated data keeps what was inflated before it. Throws "Unable to open file.",
// "Unable to initialize.", "File too large." (more than maxBytes) or "Not enough memory to read
// the file.".
ChunkedBytes ReadCompressedFileChunked(const std::wstring& path, uint64_t maxBytes);
