// A one-thread HTTP server on 127.0.0.1 for the update-check tests: answers every request with
// a fixed status and body and records the request lines it saw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The constructor binds, listens and then starts the thread, so the port is known and a client can
// connect as soon as it returns. The thread takes one connection at a time, and m_requests is the
// state it shares with the test under m_mutex.
class TinyHttpServer {
public:
    TinyHttpServer(int status, std::string body) : m_status(status), m_body(std::move(body))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // sin_port stays 0 from the zero initialisation, so the kernel picks a free port and
        // getsockname below reads it back.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TinyHttpServer()
    {
        // The order matters: the thread uses m_listener until it sees m_stop, so the socket is
        // closed after the join.
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::string> Requests()
    {
        // Returns a copy, so the caller can inspect it while the thread goes on recording.
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // The 20 ms timeout lets an idle loop look at m_stop again.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[1024];
            // TCP may split the header over several reads, so bytes are gathered up to the blank
            // line.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(m_mutex);
                // With no line end, find gives npos and substr keeps all that arrived.
                m_requests.push_back(request.substr(0, request.find("\r\n")));
            }
            const std::string reply = "HTTP/1.1 " + std::to_string(m_status) + " X\r\nContent-Length: " +
                                      std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int m_status;
    std::string m_body;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};
