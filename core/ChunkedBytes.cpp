/*
 * Stores bytes in pieces of 1 MiB and inflates raw-deflate files straight into them. Filling
 * alternates AppendChunk, which hands out a writable piece, and Commit, which says how much of it
 * counts; m_open enforces that order. Every piece except the last is full, so an offset splits
 * into a piece index and a position by shift and mask. ReadCompressedFileChunked drives this
 * cycle, with an inner loop for output and an outer one for input.
 */
#include "core/ChunkedBytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "platform/FileIo.h"
#include "platform/Text.h"

// 1,500,000 bytes become one piece of 1,048,576 and one of 451,424. An empty span makes no piece
// at all.
ChunkedBytes::ChunkedBytes(std::span<const uint8_t> bytes)
{
    // Every piece its own size: a small content takes no more (the tests and fuzz targets make
    // one per input).
    while (!bytes.empty()) {
        const size_t n = std::min(bytes.size(), kChunkSize);
        auto piece = std::make_unique_for_overwrite<uint8_t[]>(n);
        std::memcpy(piece.get(), bytes.data(), n);
        m_chunks.push_back(std::move(piece));
        m_size += n;
        bytes = bytes.subspan(n);
    }
}

// Goes piece by piece across boundaries. For offset 1,048,570 and n 10 it takes 6 bytes from the
// end of piece 0, then 4 from the start of piece 1. A request for zero bytes at the very end
// succeeds without touching a piece.
bool ChunkedBytes::Copy(uint64_t offset, uint8_t* out, size_t n) const
{
    if (!Contains(offset, n)) return false;
    while (n > 0) {
        const size_t within = static_cast<size_t>(offset & (kChunkSize - 1));
        const size_t piece = std::min(n, kChunkSize - within);
        std::memcpy(out, m_chunks[static_cast<size_t>(offset >> kChunkBits)].get() + within, piece);
        out += piece;
        offset += piece;
        n -= piece;
    }
    return true;
}

uint8_t* ChunkedBytes::AppendChunk()
{
    // A size off the piece boundary means the last piece is short; another one after it would
    // break the offset arithmetic.
    if (m_open || m_size % kChunkSize != 0) throw std::logic_error("ChunkedBytes: the last piece is short.");
    m_chunks.push_back(std::make_unique_for_overwrite<uint8_t[]>(kChunkSize));
    m_open = true;
    return m_chunks.back().get();
}

void ChunkedBytes::Commit(size_t n)
{
    if (!m_open || n > kChunkSize) throw std::logic_error("ChunkedBytes: no piece to commit.");
    m_open = false;
    m_size += n;
    if (n == kChunkSize) return;
    // Happens when the data ended exactly on a piece boundary and a fresh piece was already handed
    // out.
    if (n == 0) {
        m_chunks.pop_back();
        return;
    }
    // The short last piece gives back what it does not use.
    auto exact = std::make_unique_for_overwrite<uint8_t[]>(n);
    std::memcpy(exact.get(), m_chunks.back().get(), n);
    m_chunks.back() = std::move(exact);
}

namespace {

// A read error ends the data as the end of the file does: what came before it is kept.
size_t ReadPiece(InputFile& file, uint8_t* out, size_t n)
{
    try {
        return file.Read(out, n);
    } catch (const FileError&) {
        return 0;
    }
}

struct InflateStream {
    z_stream z{};
    bool started = false;
    ~InflateStream()
    {
        // Runs on every way out, exceptions included, but only after inflateInit2 has succeeded.
        if (started) inflateEnd(&z);
    }
};

constexpr size_t kReadPiece = 256000;

}  // namespace

ChunkedBytes ReadCompressedFileChunked(const std::wstring& path, uint64_t maxBytes)
{
    std::optional<InputFile> file;
    try {
        // Regular files only: a named pipe or a device would block or never end.
        file.emplace(PathFromWide(path));
    } catch (const FileError&) {
        throw std::runtime_error("Unable to open file.");
    }
    InflateStream stream;
    // The negative window size tells zlib to expect raw deflate data, without a header or
    // checksum.
    if (inflateInit2(&stream.z, -15) != Z_OK) throw std::runtime_error("Unable to initialize.");
    stream.started = true;

    ChunkedBytes out;
    std::unique_ptr<uint8_t[]> input(new uint8_t[kReadPiece]);
    uint8_t* chunk = nullptr;
    size_t filled = 0;
    bool done = false;
    try {
        while (!done) {
            const auto got = static_cast<uInt>(ReadPiece(*file, input.get(), kReadPiece));
            if (got == 0) break;
            stream.z.next_in = input.get();
            stream.z.avail_in = got;
            while (!done) {
                if (!chunk) {
                    chunk = out.AppendChunk();
                    filled = 0;
                }
                stream.z.next_out = chunk + filled;
                stream.z.avail_out = static_cast<uInt>(ChunkedBytes::kChunkSize - filled);
                const int rc = inflate(&stream.z, Z_NO_FLUSH);
                filled = ChunkedBytes::kChunkSize - stream.z.avail_out;
                // The open piece is not yet part of Size, so its filled bytes are added. The limit
                // is checked after each inflate call, so at most one piece is held beyond it.
                if (out.Size() + filled > maxBytes) throw std::runtime_error("File too large.");
                if (rc == Z_MEM_ERROR) throw std::runtime_error("Not enough memory to read the file.");
                // Damaged data keeps what was inflated before it, as the whole-file reader does.
                if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_END) done = true;
                // A full piece is committed and the loop goes on even when the input is used up,
                // because zlib may still hold output that did not fit.
                if (filled == ChunkedBytes::kChunkSize) {
                    out.Commit(filled);
                    chunk = nullptr;
                } else if (stream.z.avail_in == 0 || rc == Z_BUF_ERROR) {
                    break;  // needs more input
                }
            }
        }
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Not enough memory to read the file.");
    }
    // Commits the unfinished last piece, also when the file was cut short or damaged.
    if (chunk) out.Commit(filled);
    return out;
}
