// Checked reading and writing of binary data with explicit byte order.
// ByteReader reads from a span it does not own; every read is bounds-checked and a read past
// the end throws TruncatedData, so callers check Remaining() before allocating from a count.
// ByteWriter appends to a growing byte vector. Plain values, one thread at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class TruncatedData : public std::runtime_error {
public:
    TruncatedData() : std::runtime_error("Unexpected end of data.") {}
};

// Every read passes through Need before it touches the data or moves on, so a read that throws
// leaves the position where that check found it.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : m_data(data) {}

    size_t Remaining() const { return m_data.size() - m_pos; }
    size_t Position() const { return m_pos; }
    bool Has(size_t n) const { return n <= Remaining(); }

    void Skip(size_t n) { Need(n); m_pos += n; }
    // The result is a view into the reader's data, not a copy: it is valid only as long as the
    // underlying buffer.
    std::span<const uint8_t> Bytes(size_t n)
    {
        Need(n);
        auto out = m_data.subspan(m_pos, n);
        m_pos += n;
        return out;
    }

    uint8_t U8() { Need(1); return m_data[m_pos++]; }
    int8_t I8() { return static_cast<int8_t>(U8()); }
    // The bytes 0x12 0x34 give 0x1234 here and 0x3412 in U16LE.
    uint16_t U16BE() { Need(2); uint16_t v = uint16_t(m_data[m_pos] << 8 | m_data[m_pos + 1]); m_pos += 2; return v; }
    uint16_t U16LE() { Need(2); uint16_t v = uint16_t(m_data[m_pos + 1] << 8 | m_data[m_pos]); m_pos += 2; return v; }
    int16_t I16BE() { return static_cast<int16_t>(U16BE()); }
    int16_t I16LE() { return static_cast<int16_t>(U16LE()); }
    uint32_t U32BE()
    {
        Need(4);
        const uint8_t* p = m_data.data() + m_pos;
        m_pos += 4;
        // Each byte is widened before the shift: as a promoted int, 0xFF << 24 would reach the
        // sign bit.
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    uint32_t U32LE()
    {
        Need(4);
        const uint8_t* p = m_data.data() + m_pos;
        m_pos += 4;
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
    }
    // The conversion keeps the bit pattern: 0xFFFFFFFF becomes -1.
    int32_t I32BE() { return static_cast<int32_t>(U32BE()); }
    int32_t I32LE() { return static_cast<int32_t>(U32LE()); }
    // Two statements fix the order of the reads; as operands of one expression they could run in
    // either order and swap the halves.
    uint64_t U64LE() { uint64_t lo = U32LE(); uint64_t hi = U32LE(); return hi << 32 | lo; }
    // Copies the bits instead of converting the number: 0x3F800000 gives 1.0f, not 1065353216.
    float F32LE() { uint32_t bits = U32LE(); float f; std::memcpy(&f, &bits, 4); return f; }
    double F64LE() { uint64_t bits = U64LE(); double d; std::memcpy(&d, &bits, 8); return d; }

private:
    void Need(size_t n) const
    {
        // Compared with what is left, because m_pos + n could wrap round for a huge n and pass.
        if (n > Remaining()) throw TruncatedData();
    }

    std::span<const uint8_t> m_data;
    // Never exceeds m_data.size(), so the subtraction in Remaining cannot wrap.
    size_t m_pos = 0;
};

class ByteWriter {
public:
    const std::vector<uint8_t>& Data() const { return m_data; }
    std::vector<uint8_t>& Data() { return m_data; }
    // Moves the buffer out without copying and leaves the writer empty.
    std::vector<uint8_t> Take() { return std::move(m_data); }
    size_t Size() const { return m_data.size(); }
    void Clear() { m_data.clear(); }
    void Reserve(size_t n) { m_data.reserve(n); }

    void U8(uint8_t v) { m_data.push_back(v); }
    // The cast keeps the low 8 bits: 0x1234 is appended as 0x12, 0x34. The wider writers build on
    // these two.
    void U16BE(uint16_t v) { U8(uint8_t(v >> 8)); U8(uint8_t(v)); }
    void U16LE(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
    void I16BE(int16_t v) { U16BE(static_cast<uint16_t>(v)); }
    void I16LE(int16_t v) { U16LE(static_cast<uint16_t>(v)); }
    void U32BE(uint32_t v) { U16BE(uint16_t(v >> 16)); U16BE(uint16_t(v)); }
    void U32LE(uint32_t v) { U16LE(uint16_t(v)); U16LE(uint16_t(v >> 16)); }
    void I32BE(int32_t v) { U32BE(static_cast<uint32_t>(v)); }
    void I32LE(int32_t v) { U32LE(static_cast<uint32_t>(v)); }
    void U64LE(uint64_t v) { U32LE(uint32_t(v)); U32LE(uint32_t(v >> 32)); }
    void F32LE(float f) { uint32_t bits; std::memcpy(&bits, &f, 4); U32LE(bits); }
    void F64LE(double d) { uint64_t bits; std::memcpy(&bits, &d, 8); U64LE(bits); }
    // The span must not point into this writer's own buffer, which may move as it grows.
    void Bytes(std::span<const uint8_t> bytes) { m_data.insert(m_data.end(), bytes.begin(), bytes.end()); }
    // Appends the characters alone, with neither a length nor a terminating zero.
    void Text(std::string_view text) { m_data.insert(m_data.end(), text.begin(), text.end()); }

private:
    std::vector<uint8_t> m_data;
};
