// How long a test waits for an event it expects. A healthy run sees the event within
// milliseconds, but CI may run the tests on two busy cores under sanitizers: the limit is
// generous, and since every wait ends as soon as its event comes, only a failing test waits it
// out. Header-only, std only, so that fakes may use it too.
#pragma once

#include <chrono>

inline constexpr std::chrono::milliseconds kEventLimit{std::chrono::seconds(60)};
