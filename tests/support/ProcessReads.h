// How many bytes this process has read through the system (files, pipes, of any thread), from
// /proc/self/io: a test compares it before and after a step to tell whether the step read a
// file whole. Header-only.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

inline uint64_t BytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}
