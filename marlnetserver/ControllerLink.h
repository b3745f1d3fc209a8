// TCP links to MARL network controllers: one kept connection per slot, opened by the slot's
// first operation with a 1 s connect limit, TCP_NODELAY, and every reply read whole within a
// time limit. Any failure drops the slot's connection (so a late reply can never be taken for
// the answer to a later request) and throws MarlError; the next operation connects again.
// Calls for the slots of one link must not overlap; the device classes hold the network lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/Socket.h"

namespace marl {

constexpr uint16_t kControllerPort = 21324;
constexpr std::chrono::milliseconds kConnectLimit{1000};
constexpr std::chrono::milliseconds kReplyLimit{500};

// Makes a connected socket to the controller at address, or a closed one. Tests and fuzz
// targets inject their own.
using Connector = std::function<Socket(const std::string& address)>;
// The real connector: the dotted IPv4 address at kControllerPort (no name look-up).
Connector TcpConnector(uint16_t port = kControllerPort, std::chrono::milliseconds connectLimit = kConnectLimit);

// Reads exactly buffer.size() bytes within limit; false on time-out, error or a closed peer.
bool ReceiveExactly(Socket& socket, std::span<uint8_t> buffer, std::chrono::milliseconds limit);

class ControllerLinks {
public:
    explicit ControllerLinks(Connector connector, std::chrono::milliseconds replyLimit = kReplyLimit)
        : m_connector(std::move(connector)), m_replyLimit(replyLimit)
    {
    }

    // The slot's connection, made now when there is none; throws when the connect fails.
    Socket& Connect(int slot, const std::string& address);
    void Send(int slot, const std::string& address, std::span<const uint8_t> data);
    void Receive(int slot, const std::string& address, std::span<uint8_t> answer);
    void Drop(int slot);
    void DropAll();
    bool IsConnected(int slot) const;

private:
    Connector m_connector;
    std::chrono::milliseconds m_replyLimit;
    std::array<Socket, 6> m_sockets;
};

}  // namespace marl
