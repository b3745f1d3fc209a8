// A serial port of a MARL Light USB controller: opened exclusively, set to raw 115200 baud,
// 8 data bits, no parity, one stop bit; the settings it had are put back when it is closed.
// Every answer is read whole within a time limit; stale input is dropped before each request
// and after a time-out, so a late answer is never taken for the next one. One thread at a time.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace marl {

constexpr std::chrono::milliseconds kSerialReplyLimit{500};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort() { Close(); }
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Only a character device under /dev/; not open when it cannot be opened, locked or set up.
    static SerialPort Open(const std::string& path, std::chrono::milliseconds replyLimit = kSerialReplyLimit);
    // Takes over a descriptor that is no terminal (fuzz targets); settings are left alone.
    static SerialPort Adopt(int fd, std::chrono::milliseconds replyLimit = kSerialReplyLimit);

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    bool Write(std::span<const uint8_t> data);
    // Writes the request and reads exactly answer.size() bytes; false on a failed write or when
    // the answer did not come whole in time.
    bool Transact(std::span<const uint8_t> request, std::span<uint8_t> answer);
    // One byte out, one answer byte read and dropped.
    bool SendCommand(uint8_t byte);
    // Lets pending output drain (bounded), restores the saved settings and closes.
    void Close();

private:
    void FlushInput();

    int m_fd = -1;
    bool m_terminal = false;
    termios m_saved{};  // the port's settings before we opened it
    std::string m_path;
    std::chrono::milliseconds m_replyLimit = kSerialReplyLimit;
};

}  // namespace marl
