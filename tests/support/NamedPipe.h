// Named pipes as hostile files. A call that opens one must give up at once instead of waiting
// for a writer: CallBesidePipe runs the call on a thread of its own and waits for it with a
// generous limit; a call still blocked then fails the test and is released by opening and
// closing the pipe's writing end, so that its open returns and its reads meet the end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>

inline std::filesystem::path MakeNamedPipe(const std::filesystem::path& path)
{
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    return path;
}

template <typename Call>
auto CallBesidePipe(const std::filesystem::path& pipe, Call call) -> decltype(call())
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waits on the named pipe " << pipe;
        while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    return done.get();
}
