// Asks a sound server that speaks PulseAudio's protocol what it is: PulseAudio itself, or
// PipeWire's PulseAudio server, which keeps to the same protocol but times its sink by the
// streams that play only. Any thread; each call connects afresh and waits at most its limit.
// PulseServerWatch notes when a server goes away (its user restarted it), for the connections
// of others that learn it late or never: a sink that waits corked posts no error.
#pragma once

#include <chrono>
#include <memory>
#include <string>

// The server's name for itself ("pulseaudio", "PulseAudio (on PipeWire 0.3.65)"); server as
// PulseAudio's clients take it, null for the default one. Empty when it gave no answer within
// limit (none running, or one that stopped answering).
std::string PulseServerName(const char* server, std::chrono::milliseconds limit);

// name is a server name PipeWire's PulseAudio server gives.
bool IsPipeWireServerName(const std::string& name);

// The default server (PULSE_SERVER's, else the user's) is PipeWire's. Each address is asked
// once; one that gave no answer within limit is taken for PulseAudio and asked again next time.
bool DefaultPulseServerIsPipeWire(std::chrono::milliseconds limit);

// A connection of its own to a server (null: the default), made without waiting, that notes its
// end. Any thread.
class PulseServerWatch {
public:
    explicit PulseServerWatch(const char* server);
    ~PulseServerWatch();
    PulseServerWatch(const PulseServerWatch&) = delete;
    PulseServerWatch& operator=(const PulseServerWatch&) = delete;

    // The server could not be reached, or went away since: a connection made to it before now
    // is gone. False while the connection is being made (a server that does not answer yet).
    bool Lost() const;

    struct Connection;

private:
    std::unique_ptr<Connection> m_connection;
};
