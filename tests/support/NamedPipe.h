// Named pipes as hostile files. A call that opens one must give up at once instead of waiting
// for the other end: CallBesidePipe runs the call on a thread of its own and waits for it with a
// generous limit; a call still blocked then fails the test and is released by opening and
// closing both ends of the pipe, so that its open returns, its reads meet the end and its writes
// fail (a test that writes ignores SIGPIPE).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

inline std::filesystem::path MakeNamedPipe(const std::filesystem::path& path)
{
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    return path;
}

// Opens and closes both ends without waiting: a reader blocked in its open returns and meets the
// end, a writer blocked in its open returns.
inline void ReleasePipe(const std::filesystem::path& pipe)
{
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    if (reader >= 0) ::close(reader);
}

template <typename Call>
auto CallBesidePipe(const std::filesystem::path& pipe, Call call) -> decltype(call())
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waits on the named pipe " << pipe;
        while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) ReleasePipe(pipe);
    }
    return done.get();
}

// For a call that must stay on the test's thread (windows): while the guard lives, a call still
// blocked on the pipe after the same generous limit is released as above, and the test fails.
class PipeGuard {
public:
    explicit PipeGuard(std::filesystem::path pipe) : m_pipe(std::move(pipe)), m_watch([this] { Watch(); }) {}
    ~PipeGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_watch.join();
        if (m_released) ADD_FAILURE() << "the call waits on the named pipe " << m_pipe;
    }
    PipeGuard(const PipeGuard&) = delete;
    PipeGuard& operator=(const PipeGuard&) = delete;

private:
    void Watch()
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(60), [this] { return m_done; })) return;
        m_released = true;
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; })) ReleasePipe(m_pipe);
    }

    const std::filesystem::path m_pipe;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_released = false;
    std::thread m_watch;
};
