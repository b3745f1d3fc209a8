// Live controls that can be dragged within this process, known by a token text
// "<process id>:<serial>". Drag data carries the token, never an address: any process can
// offer a drag in the same format, so a token from another process, a stale one or malformed
// text finds nothing. Any thread (guarded by a mutex).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class DropTokenRegistry {
public:
    // The token of a control; registering it again gives the same token.
    std::string Register(void* control);
    void Unregister(void* control);
    // The live control of a token, or nullptr.
    void* Find(std::string_view token) const;

private:
    mutable std::mutex m_mutex;
    uint64_t m_nextSerial = 1;
    std::map<uint64_t, void*> m_controls;      // guarded by m_mutex
    std::map<void*, uint64_t> m_serials;       // guarded by m_mutex
};

// The registry of this process.
DropTokenRegistry& DropTokens();
