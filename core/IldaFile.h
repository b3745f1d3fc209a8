// Reading and writing ILDA Image Data Transfer Format files. The reader takes formats 0-5 from
// a plain file or from a raw-deflate compressed one; the writer writes formats 0, 1, 4 and 5.
// Coordinates are int16 with +y up, colours 0x00BBGGRR (0 = blanked). A reader or writer
// belongs to one thread at a time; failures throw std::runtime_error with the system's texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "core/LaserFrame.h"
#include "platform/Bytes.h"

class InputFile;
class OutputFile;

struct IldaHeader {
    std::wstring name;     // left empty
    std::wstring company;  // left empty
    int32_t recordCount = 0;
    uint16_t frameNumber = 0;  // palette number for format 2
    int32_t totalFrames = 0;
    uint8_t formatCode = 0;
};

struct IldaFile {
    std::vector<LaserFrame> frames;
    std::wstring path;
    int32_t pointCount = 0;  // record counts of every section read, palettes included
    int32_t frameCount = 0;
};

class CIldaFileReader {
public:
    // Read-only stream buffer owning decompressed bytes, so they are read by the same code as a file.
    class membuf : public std::streambuf {
    public:
        explicit membuf(std::vector<uint8_t> bytes);
        size_t size() const { return m_bytes.size(); }

    private:
        std::vector<uint8_t> m_bytes;
    };

    class memstream : public std::istream {
    public:
        explicit memstream(std::vector<uint8_t> bytes);

    private:
        membuf m_buf;
    };

    CIldaFileReader();
    ~CIldaFileReader();
    CIldaFileReader(const CIldaFileReader&) = delete;
    CIldaFileReader& operator=(const CIldaFileReader&) = delete;

    void Open(const std::wstring& path, bool compressed);
    // A plain (uncompressed) file by the path the system gave, whatever bytes its name holds.
    void Open(const std::filesystem::path& path);
    // The next frame; a frame with isEmpty true at the end of the file.
    LaserFrame ReadFrame();
    // Up to 100 frames; sets AtEnd() when the end of the file was met.
    std::vector<LaserFrame> ReadFrames();
    // Every remaining section (path left empty); closes the reader.
    IldaFile ReadAll();
    bool ReadHeader(IldaHeader& out);
    std::vector<LaserPoint> ReadPoints(int count, uint8_t formatCode);
    std::vector<uint32_t> ReadColourTable(int count);
    void Close();

    bool AtEnd() const { return m_atEnd; }

    static constexpr int kBatchFrames = 100;

private:
    size_t ReadBytes(uint8_t* out, size_t n);
    // n bytes in a row: in place where the bytes read hold them, else copied into m_buffer;
    // got is how many there were (fewer at the end of the data).
    const uint8_t* TakeBytes(size_t n, size_t& got);
    // Reads the next piece of a plain file; false at its end or on a read error.
    bool Refill();
    uint64_t BytesLeft() const { return m_size > m_consumed ? m_size - m_consumed : 0; }
    // Reads the records of a palette or colour-table section; nullopt when they run past the data.
    std::optional<std::vector<uint32_t>> ReadColourSection(int32_t count);
    // The points of a section's records into points (empty); formatCode is 0, 1, 4 or 5.
    void ReadPointsInto(std::vector<LaserPoint>& points, int count, uint8_t formatCode);
    // The points of a section of count records of which whole are at records; formatCode is 0, 1,
    // 4 or 5.
    void DecodeSection(const uint8_t* records, size_t whole, size_t count, uint8_t formatCode, std::vector<LaserPoint>& points);
    template <int Format>
    void DecodeRecords(const uint8_t* records, size_t whole, size_t count, std::vector<LaserPoint>& points);
    void ApplyColourTable(std::vector<LaserPoint>& points, int32_t count);

    // The bytes come from a plain file piece by piece, or from a compressed file inflated whole;
    // m_next ... m_end is what has been read from them and not yet taken.
    std::unique_ptr<InputFile> m_file;  // a plain file while it is read
    std::vector<uint8_t> m_bytes;       // the inflated file, or the piece of the plain file read last
    const uint8_t* m_next = nullptr;
    const uint8_t* m_end = nullptr;
    bool m_open = false;
    bool m_failed = false;    // a read came short: the data has ended
    uint64_t m_size = 0;      // bytes in the file or buffer
    uint64_t m_consumed = 0;  // bytes read so far
    bool m_ended = false;     // a section ran past the data: nothing more is read
    bool m_atEnd = false;
    std::vector<uint32_t> m_palette;
    std::optional<std::vector<uint32_t>> m_colourTable;
    std::vector<uint8_t> m_buffer;  // reused between sections
    // Small sections are decoded here first; kept from the first such section until destruction.
    static constexpr size_t kScratchPoints = 4096;
    std::vector<LaserPoint> m_scratch;
};

IldaFile ReadIldaFile(const std::wstring& path);
LaserFrame ReadFirstIldaFrame(const std::wstring& path);
LaserFrame ReadFirstIldaFrame(const std::filesystem::path& path);

class CIldaFileWriter {
public:
    // Formats 0, 1, 4 and 5; anything else fails with "Unsupported format.".
    CIldaFileWriter(const std::wstring& path, int formatCode, int totalFrames);
    // Without Close the file is closed without its closing section.
    ~CIldaFileWriter();
    CIldaFileWriter(const CIldaFileWriter&) = delete;
    CIldaFileWriter& operator=(const CIldaFileWriter&) = delete;

    void WriteFrame(const LaserFrame& frame);
    void Close();

    static constexpr size_t kMaxPoints = 65535;

private:
    void PutHeader(uint16_t recordCount, uint16_t frameNumber);

    int m_formatCode;
    int m_totalFrames;
    int m_framesWritten = 0;
    std::wstring m_path;
    std::unique_ptr<OutputFile> m_file;
    ByteWriter m_buffer;  // reused between frames
};
