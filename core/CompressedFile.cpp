/*
 * Reads and writes whole files of raw deflate data through zlib. ReadCompressedFile inflates into
 * one growing vector and stops at the end of the stream, at damage or at the size limit.
 * CompressedFileWriter deflates each Write into an AtomicFileWriter, and Commit has to follow the
 * last Write: it ends the deflate stream and then commits the file. WriteCompressedFile is that
 * sequence for a single buffer.
 */
#include "core/CompressedFile.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/FileIo.h"
#include "platform/Text.h"

namespace {

constexpr size_t kReadPiece = 256000;
constexpr size_t kWritePiece = 131072;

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
        if (started) inflateEnd(&z);
    }
};

struct DeflateStream {
    z_stream z{};
    bool started = false;
    ~DeflateStream()
    {
        if (started) deflateEnd(&z);
    }
};

}  // namespace

std::vector<uint8_t> ReadCompressedFile(const std::wstring& path, uint64_t maxBytes)
{
    std::optional<InputFile> file;
    try {
        // Regular files only: a named pipe or a device would block or never end.
        file.emplace(PathFromWide(path));
    } catch (const FileError&) {
        throw std::runtime_error("Unable to open file.");
    }

    InflateStream stream;
    if (inflateInit2(&stream.z, -15) != Z_OK) throw std::runtime_error("Unable to initialize.");
    stream.started = true;

    // Keeps maxBytes + 1 from wrapping to zero when a caller passes the largest 64-bit value as
    // "no limit".
    maxBytes = std::min<uint64_t>(maxBytes, uint64_t(1) << 62);
    std::vector<uint8_t> result;
    std::unique_ptr<uint8_t[]> input(new uint8_t[kReadPiece]);
    bool done = false;
    while (!done) {
        const auto got = static_cast<uInt>(ReadPiece(*file, input.get(), kReadPiece));
        if (got == 0) break;
        stream.z.next_in = input.get();
        stream.z.avail_in = got;
        do {
            // Room for one byte beyond the limit tells a file of exactly maxBytes from a larger one.
            const size_t before = result.size();
            // With maxBytes 1000 the first room is 1001: a content of 1000 bytes passes, while a
            // 1001st byte makes the size exceed the limit and throws. The size never passes the
            // limit without a throw, so room is at least 1.
            const uint64_t room = maxBytes + 1 - before;
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(kReadPiece, room));
            result.resize(before + piece);
            stream.z.next_out = result.data() + before;
            stream.z.avail_out = static_cast<uInt>(piece);
            const int rc = inflate(&stream.z, Z_NO_FLUSH);
            // Cuts off the part of the new space that inflate left unused, so that the vector
            // again holds only real data.
            result.resize(result.size() - stream.z.avail_out);
            if (result.size() > maxBytes) throw std::runtime_error("File too large.");
            if (rc == Z_MEM_ERROR) throw std::runtime_error("Not enough memory to read the file.");
            // Damaged data keeps what was inflated before it: older files rely on that.
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_END) {
                done = true;
                break;
            }
            // Z_BUF_ERROR means that no progress was possible, not that the data is bad; the next
            // piece of input lets inflate go on.
            if (rc == Z_BUF_ERROR && stream.z.avail_out != 0) break;  // needs more input
        } while (stream.z.avail_out == 0);
    }
    return result;
}

struct CompressedFileWriter::State {
    DeflateStream stream;
    std::unique_ptr<AtomicFileWriter> file;
    std::unique_ptr<uint8_t[]> output{new uint8_t[kWritePiece]};
    bool committed = false;

    // Deflates input (all of it) with flush, writing every full output piece.
    int Deflate(std::span<const uint8_t> input, int flush)
    {
        // The outer loop runs once even for empty input, which Commit relies on to finish the
        // stream without new data.
        int rc = Z_OK;
        size_t offset = 0;
        do {
            // zlib counts input in 32-bit pieces; feed larger buffers in slices.
            const size_t slice = std::min<size_t>(input.size() - offset, 1u << 30);
            stream.z.next_in = const_cast<Bytef*>(input.data() + offset);
            stream.z.avail_in = static_cast<uInt>(slice);
            offset += slice;
            // Only the last slice carries the caller's flush. For 2.5 GiB the slices are 1, 1 and
            // 0.5 GiB; Z_FINISH on the first would end the stream too early.
            const int sliceFlush = offset == input.size() ? flush : Z_NO_FLUSH;
            do {
                stream.z.next_out = output.get();
                stream.z.avail_out = static_cast<uInt>(kWritePiece);
                rc = deflate(&stream.z, sliceFlush);
                // Z_BUF_ERROR is let through on purpose: it comes up harmlessly when the previous
                // call filled the output exactly and nothing is left to write.
                if (rc == Z_STREAM_ERROR) throw std::runtime_error("Unable to compress the data.");
                file->Write(std::span<const uint8_t>(output.get(), kWritePiece - stream.z.avail_out));
            } while (stream.z.avail_out == 0);
        } while (offset < input.size());
        return rc;
    }
};

CompressedFileWriter::CompressedFileWriter(const std::wstring& path) : m_state(std::make_unique<State>())
{
    if (deflateInit2(&m_state->stream.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Unable to initialize.");
    m_state->stream.started = true;
    try {
        m_state->file = std::make_unique<AtomicFileWriter>(PathFromWide(path));
    } catch (const FileError&) {
        throw std::runtime_error("Unable to open file.");
    }
}

CompressedFileWriter::~CompressedFileWriter() = default;

void CompressedFileWriter::Write(std::span<const uint8_t> bytes)
{
    if (m_state->committed) throw std::logic_error("The compressed file is already written.");
    if (bytes.empty()) return;
    try {
        m_state->Deflate(bytes, Z_NO_FLUSH);
    } catch (const FileError& e) {
        throw std::runtime_error(std::string("Unable to write file: ") + e.what());
    }
}

void CompressedFileWriter::Commit()
{
    if (m_state->committed) return;
    try {
        if (m_state->Deflate({}, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("Unable to compress the data.");
        m_state->file->Commit();
    } catch (const FileError& e) {
        throw std::runtime_error(std::string("Unable to write file: ") + e.what());
    }
    m_state->committed = true;
}

void WriteCompressedFile(const std::vector<uint8_t>& bytes, const std::wstring& path)
{
    CompressedFileWriter writer(path);
    writer.Write(bytes);
    writer.Commit();
}
