/*
 * Keeps TCP connections to controllers, one per slot, and moves whole requests and answers over
 * them. Send and Receive both get their socket from Connect, which uses the injected connector
 * only when the slot is closed. When either fails it closes the slot and throws, so the next call
 * starts on a fresh connection.
 */
#include "marlnetserver/ControllerLink.h"

#include <sys/socket.h>
#include <sys/time.h>

#include "marlnetserver/MarlError.h"

namespace marl {

Connector TcpConnector(uint16_t port, std::chrono::milliseconds connectLimit)
{
    return [port, connectLimit](const std::string& address) {
        const auto ip = ParseIpv4(address);
        // Failures here answer a closed socket; ControllerLinks::Connect turns that into a
        // MarlError.
        if (!ip) return Socket();
        Socket socket = Socket::Tcp();
        if (!socket.Connect({*ip, port}, connectLimit)) return Socket();
        socket.SetNoDelay();
        // A controller that stops reading must not hold a large frame send for ever.
        const timeval sendLimit{1, 0};
        ::setsockopt(socket.Fd(), SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        return socket;
    };
}

bool ReceiveExactly(Socket& socket, std::span<uint8_t> buffer, std::chrono::milliseconds limit)
{
    // One deadline covers all the partial reads: if the first part takes 300 of 500 ms, the rest
    // has 200 ms left.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    size_t have = 0;
    while (have < buffer.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || socket.WaitReadable(left) != WaitResult::Ready) return false;
        const long n = socket.Receive(buffer.subspan(have));
        // Zero means the peer closed the connection, so the missing bytes will not come.
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

static void CheckSlot(int slot)
{
    if (slot < 0 || slot >= 6) throw MarlError("slot out of range");
}

Socket& ControllerLinks::Connect(int slot, const std::string& address)
{
    CheckSlot(slot);
    Socket& socket = m_sockets[static_cast<size_t>(slot)];
    // The address matters only while the slot is closed. An open slot keeps its connection
    // whatever address is passed, so Drop it before moving to another controller.
    if (!socket.IsOpen()) {
        socket = m_connector(address);
        if (!socket.IsOpen()) throw MarlError("Error in connection");
    }
    return socket;
}

void ControllerLinks::Send(int slot, const std::string& address, std::span<const uint8_t> data)
{
    Socket& socket = Connect(slot, address);
    if (!socket.SendAll(data, m_replyLimit)) {
        // Part of the data may already be out, and a new request on this connection would then
        // follow a broken one.
        Drop(slot);
        throw MarlError("send failed");
    }
}

void ControllerLinks::Receive(int slot, const std::string& address, std::span<uint8_t> answer)
{
    Socket& socket = Connect(slot, address);
    if (!ReceiveExactly(socket, answer, m_replyLimit)) {
        Drop(slot);
        throw MarlError("no complete answer");
    }
}

// Ignores a slot out of range, where Connect throws.
void ControllerLinks::Drop(int slot)
{
    if (slot >= 0 && slot < 6) m_sockets[static_cast<size_t>(slot)].Close();
}

void ControllerLinks::DropAll()
{
    for (Socket& socket : m_sockets) socket.Close();
}

bool ControllerLinks::IsConnected(int slot) const
{
    return slot >= 0 && slot < 6 && m_sockets[static_cast<size_t>(slot)].IsOpen();
}

}  // namespace marl
