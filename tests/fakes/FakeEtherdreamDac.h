// A fake Ether Dream DAC on a loopback address (127.0.0.x only): it announces itself by 36-byte
// datagrams to an injected port, serves the DAC protocol on TCP, and does with the commands what
// the DAC's firmware does (FakeEtherdreamFirmware: the playback states, the point buffer played
// at the queued rates, data that overfills the buffer kept in part and answered 'I', the last
// point played held when the DAC stops or runs dry); it records every byte, command and point it
// receives and every point it plays. It plays on the steady clock or on an injected one (a test's fake clock,
// shared with the driver), and its answer delays count on that clock too; announcements keep to
// real time. A command is taken as of when it came (on the steady clock, when the kernel took in
// its last byte) or was due through its way, however late the fake's thread gets to it, and its
// answer carries the DAC's state as of then. One thread of its own; the accessors may be called
// from the test's thread at any time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "output/etherdream/EtherdreamProtocol.h"
#include "platform/Clock.h"
#include "tests/fakes/FakeEtherdreamFirmware.h"
#include "platform/Socket.h"
#include "tests/support/Waits.h"

struct FakeEtherdreamOptions {
    uint32_t address = 0x7F000002;          // 127.0.0.2
    uint16_t tcpPort = 0;                   // 0 = any free port
    uint32_t announceTo = kIpv4Loopback;    // where the broadcasts go
    uint16_t announcePort = 0;              // 0 = no broadcasts
    std::chrono::milliseconds announceEvery{50};
    uint16_t softwareRevision = 2;
    uint16_t capacity = 1799;  // points the DAC buffer holds
    uint8_t macLast = 2;
    bool record = true;  // keep every byte, command and point (long benchmark runs need not)
    IClock* clock = nullptr;  // plays the buffer on this clock (the steady clock when null); outlives the fake
    uint32_t seed = 1;        // draws the delays of SetAnswerDelay and SetCommandDelay
    // When its connection ends (closed by either side, or replaced by a new one) the DAC stops
    // its stream and keeps showing the last point it played; otherwise it plays out what it holds.
    bool stopsWhenClosed = false;
};

struct FakeEtherdreamCommand {
    char code = 0;
    uint32_t rate = 0;                        // 'q' and 'b'
    std::vector<EtherdreamDacPoint> points;  // 'd'
    bool accepted = true;                    // answered 'a'
    EtherdreamPlayback playback = EtherdreamPlayback::Idle;  // the DAC's state when it came
    std::optional<EtherdreamPoint> lastPlayed;               // the point the DAC showed then
};

class FakeEtherdreamDac {
public:
    explicit FakeEtherdreamDac(const FakeEtherdreamOptions& options);
    ~FakeEtherdreamDac();
    FakeEtherdreamDac(const FakeEtherdreamDac&) = delete;
    FakeEtherdreamDac& operator=(const FakeEtherdreamDac&) = delete;

    // Binds and starts announcing and serving; false when the port is taken.
    bool Start();
    uint16_t Port() const { return m_port; }
    uint32_t Address() const { return m_options.address; }
    // Starts (or redirects) the broadcasts to port on announceTo.
    void AnnounceTo(uint16_t port) { m_announcePort = port; }
    // Vanishes: closes every socket and stops announcing.
    void Disappear();
    // Closes the connection from the DAC's side and goes on listening (see stopsWhenClosed).
    void DropConnection();

    std::vector<uint8_t> Bytes() const;
    std::vector<FakeEtherdreamCommand> Commands() const;
    // The command letters in arrival order ("?" for the greeting is not included).
    std::string CommandLetters() const;
    std::vector<EtherdreamDacPoint> ReceivedPoints() const;
    size_t ReceivedPointCount() const;
    // The points played, in order (recorded only).
    std::vector<EtherdreamPoint> PlayedPoints() const;
    int Underflows() const;
    // When the DAC ran dry on a lit point (on the play clock): it showed that point, lit, until
    // begun again.
    std::vector<IClock::TimePoint> DrySpells() const;
    // 'd' commands that did not fit in the buffer: the fake kept what fit, dropped the rest,
    // answered 'I' and played on; and when they came (on the play clock).
    int Overflows() const;
    std::vector<IClock::TimePoint> OverflowTimes() const;
    // Commands answered with anything but 'a' (recorded commands only), less stops of an idle
    // DAC.
    int Refusals() const;
    // The last point played, none before the first one.
    std::optional<EtherdreamPoint> LastPlayedPoint() const;
    // Delays every answer from now on, as a distant network would; commands are still handled
    // as they come.
    void SetAnswerDelay(std::chrono::milliseconds delay) { SetAnswerDelay(delay, delay); }
    // Delays each answer from now on by its own time between shortest and longest, as a relay on
    // the way back would: answers still leave in the order they were given.
    void SetAnswerDelay(std::chrono::milliseconds shortest, std::chrono::milliseconds longest);
    // Delays every command from now on by its own time between shortest and longest, counted
    // from when it came whole, and none overtakes the one before it (FakeEtherdreamWay): as a
    // network that holds packets back and the DAC's own network stack hand them on. The DAC
    // answers each when it takes it, with its state then.
    void SetCommandDelay(std::chrono::milliseconds shortest, std::chrono::milliseconds longest);
    // The next command with this letter, and every command behind it, is handled only once the
    // fake's clock has moved delay past its arrival, as by a DAC that it reached late.
    void HoldNext(char code, std::chrono::milliseconds delay);
    // The next command with this letter is answered with code and not handled, as by a DAC that
    // fails; with hangUp the DAC then ends the connection (see stopsWhenClosed).
    void RefuseNext(char command, char code, bool hangUp);
    // From now on answers leave only when released, one by ReleaseAnswer each, whatever the
    // clock: a test can hand them to the stream at a pace of its own while the DAC plays nothing.
    // Held no more, they leave when due again.
    void HoldAnswers(bool hold = true);
    // Lets the next held answer leave at once; false when none is held.
    bool ReleaseAnswer();
    // Answers given and not yet sent.
    size_t WaitingAnswers() const { return m_waitingAnswers.load(); }
    // Turns of the fake's thread so far: it sleeps between events, however long the answers wait.
    uint64_t Turns() const { return m_turns.load(); }
    int Connections() const;
    // Silent: since WatchForSilence, the DAC has played out all it held while nothing more was
    // waiting to be read from the connection. Whatever was sent before the watch began has
    // arrived by then, however slow the fake's thread was.
    void WatchForSilence();
    bool Silent() const;
    // Both play the buffer up to now first: the DAC plays on between commands.
    EtherdreamPlayback Playback() const;
    // Points in the DAC's buffer now.
    size_t BufferedPoints() const;
    // Bytes (or a new connection) have reached the fake that its thread has not handled yet: a
    // test that moves the clock on meanwhile would have them taken late, as no DAC takes them.
    bool HasUnreadBytes() const;
    // Nothing is left for the fake to do until its clock moves: it has handled every byte sent
    // to it and sent every answer due (or let go), and holds no command whose time has come.
    // Bytes and connections still on their way through the kernel are not seen: on a busy
    // machine loopback delivery can lag the send that a thread then waits after.
    bool Settled() const;
    // Settled, and blocked() (the peer waits on the clock) held while it was: nothing more
    // happens until the clock moves.
    bool QuietWith(const std::function<bool()>& blocked) const;
    // When the fake next has something to do on its clock (a held command to take, a delayed
    // answer to send); none when nothing waits for the clock. A test that moves the clock past it
    // would have the fake do it late, as no DAC does.
    std::optional<IClock::TimePoint> NextEvent() const;
    // Drops what was recorded so far (not the buffer or state).
    void ClearRecords();

    // Waits until pred holds, at most limit; pred may call the accessors.
    bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = kEventLimit) const;

private:
    void Run();
    void Serve(Socket& client);
    void HandleBytes(Socket& client, std::vector<uint8_t>& pending);
    // given: when the DAC gave the answer, on the play clock.
    void Answer(Socket& client, char code, uint8_t command, const EtherdreamStatus& status, IClock::TimePoint given);
    // Sends once the answer delay from given is over: now if it is (behind the answers already
    // waiting).
    void Send(Socket& client, std::span<const uint8_t> bytes, IClock::TimePoint given);
    // The connection ends: it is closed, and the DAC stops when it does so.
    void Hang(Socket& client, std::vector<uint8_t>& pending);
    IClock& PlayClock() const { return m_options.clock ? *m_options.clock : SteadyClock(); }
    // How far the DAC has played: now, but never past a command due and not yet taken, which
    // the DAC took at its due time however late the fake's thread gets to it.
    IClock::TimePoint PlayTime() const;
    void Announce();

    const FakeEtherdreamOptions m_options;
    Socket m_listen;
    Socket m_announce;
    SocketWaker m_waker;
    uint16_t m_port = 0;
    std::atomic<uint16_t> m_announcePort;
    // Answer delays in ms; written together under m_mutex, read by the fake's thread.
    int64_t m_shortestDelay = 0;
    int64_t m_longestDelay = 0;
    std::minstd_rand m_random;  // the fake's thread alone

    struct Outgoing {
        IClock::TimePoint due;  // on the play clock
        std::vector<uint8_t> bytes;
    };
    std::deque<Outgoing> m_outbox;  // the fake's thread alone
    std::atomic<size_t> m_waitingAnswers{0};  // the outbox's size
    bool m_holdAnswers = false;     // under m_mutex
    size_t m_releases = 0;          // under m_mutex: held answers let go and not yet sent
    char m_holdCode = 0;            // under m_mutex
    std::chrono::milliseconds m_holdDelay{0};  // under m_mutex
    char m_refuseCommand = 0;                  // under m_mutex, with the two below
    char m_refuseCode = 0;
    bool m_hangUpAfterRefusal = false;
    std::optional<IClock::TimePoint> m_heldUntil;  // the fake's thread alone; set by NoteHeldUntil
    FakeEtherdreamWay m_way;                       // under m_mutex
    // Where each chunk received ends in the bytes not yet handled, and when it came: the fake's
    // thread alone.
    std::deque<std::pair<size_t, IClock::TimePoint>> m_arrivals;
    // What Settled reads of the fake's thread's state, in ticks of the clock.
    static constexpr IClock::Duration::rep kNever = std::numeric_limits<IClock::Duration::rep>::max();
    std::atomic<IClock::Duration::rep> m_nextDue{kNever};
    std::atomic<IClock::Duration::rep> m_heldUntilTicks{kNever};
    void NoteOutbox();
    void NoteHeldUntil(std::optional<IClock::TimePoint> until);
    std::atomic<uint64_t> m_turns{0};
    std::atomic<int> m_clientFd{-1};      // written by the fake's thread
    std::atomic<int> m_listenFd{-1};      // while started
    std::atomic<bool> m_handling{false};  // bytes read and not yet handled
    std::thread m_thread;
    bool m_stop = false;  // under m_mutex
    std::atomic<bool> m_drop{false};
    std::atomic<uint64_t> m_received{0};  // bytes handled

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<uint8_t> m_bytes;
    std::vector<FakeEtherdreamCommand> m_commands;
    size_t m_pointCount = 0;
    std::vector<EtherdreamDacPoint> m_points;
    int m_connections = 0;
    bool m_watchingForSilence = false;
    bool m_silent = false;
    // Looking plays the buffer up to now, so the accessors change it too.
    mutable FakeEtherdreamFirmware m_firmware;
};
