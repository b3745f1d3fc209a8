// How long a test waits for an event it expects. A healthy run sees the event within
// milliseconds, but CI may run the tests on two busy cores under sanitizers: the limit is
// generous, and since every wait ends as soon as its event comes, only a failing test waits it
// out. Header-only, std only, so that fakes may use it too.
#pragma once

#include <chrono>
#include <thread>

inline constexpr std::chrono::milliseconds kEventLimit{std::chrono::seconds(60)};

// Waits in real time until done() holds, asking every millisecond, at most the event limit;
// false when it never did.
template <typename Done>
bool WaitUntil(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + kEventLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
