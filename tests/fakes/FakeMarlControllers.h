// Loopback and pseudo-terminal fakes of MARL controllers around the emulators: a TCP
// controller (first or second generation) listening on one 127.x address at a given port, and
// a Light USB controller behind a pseudo-terminal pair whose device path the library opens.
// Each runs one thread; the accessors copy the emulator's records under the fake's lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"
#include "tests/fakes/MarlControllerEmulator.h"
#include "tests/support/Waits.h"

// How the fake answers: all at once, after a delay, a byte at a time, or never.
struct MarlReplyStyle {
    std::chrono::milliseconds delay{0};
    bool split = false;
    bool silent = false;
};

class FakeMarlNetController {
public:
    enum class Generation { First, Second, Foreign };
    // Listens on address:port (127.x only). A Foreign controller answers the identification
    // with "ABCD".
    FakeMarlNetController(const std::string& address, uint16_t port, Generation generation);
    ~FakeMarlNetController();
    FakeMarlNetController(const FakeMarlNetController&) = delete;
    FakeMarlNetController& operator=(const FakeMarlNetController&) = delete;

    bool Listening() const { return m_listener.IsOpen(); }
    void SetReplyStyle(MarlReplyStyle style);
    // Runs f on the emulator under the lock.
    void WithFirst(const std::function<void(MarlRegisterEmulator&)>& f);
    void WithSecond(const std::function<void(MarlSecondGenEmulator&)>& f);
    // Waits until at least count bytes arrived in all (false on time-out).
    bool WaitReceived(size_t count, std::chrono::milliseconds limit = kEventLimit);
    std::vector<uint8_t> Received();
    void ClearReceived();
    int Connections();
    int OpenConnections();
    // Waits until exactly count connections are open (false on time-out).
    bool WaitOpenConnections(int count, std::chrono::milliseconds limit = kEventLimit);

private:
    void Run();
    void Serve(Socket client);

    Generation m_generation;
    Socket m_listener;
    SocketWaker m_waker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    MarlRegisterEmulator m_first;
    MarlSecondGenEmulator m_second;
    MarlReplyStyle m_style;
    std::vector<uint8_t> m_received;
    int m_connections = 0;
    int m_open = 0;
    bool m_stop = false;
    std::thread m_thread;
    std::vector<std::thread> m_clients;  // one per connection, so a stale one never blocks a new one
};

class FakeMarlLightUsb {
public:
    // probeAnswers: false makes the port a foreign device that answers nothing.
    explicit FakeMarlLightUsb(bool marl = true);
    ~FakeMarlLightUsb();
    FakeMarlLightUsb(const FakeMarlLightUsb&) = delete;
    FakeMarlLightUsb& operator=(const FakeMarlLightUsb&) = delete;

    const std::string& Path() const { return m_path; }
    // The terminal settings as they are now (read through the fake's own end).
    bool Settings(struct termios& out) const;
    void SetReplyStyle(MarlReplyStyle style);
    void WithEmulator(const std::function<void(MarlSecondGenEmulator&)>& f);
    bool WaitReceived(size_t count, std::chrono::milliseconds limit = kEventLimit);
    std::vector<uint8_t> Received();
    void ClearReceived();

private:
    void Run();

    bool m_marl;
    int m_master = -1;
    int m_slave = -1;  // kept open so the terminal outlives the library's closes
    std::string m_path;
    SocketWaker m_waker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    MarlSecondGenEmulator m_emulator{true};
    MarlReplyStyle m_style;
    std::vector<uint8_t> m_received;
    bool m_stop = false;
    std::thread m_thread;
};
