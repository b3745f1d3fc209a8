/*
 * Turns controls into text tokens and tokens back into pointers. Two maps mirror each other and
 * change together under one mutex: Register and Unregister search by pointer, Find by serial.
 * Serials are not handed out again after Unregister, so an old token cannot reach a new control
 * that happens to have the same address.
 */
#include "ui/rules/DropTokenRegistry.h"

#include <unistd.h>

#include <charconv>

namespace {

bool ParseNumber(std::string_view text, uint64_t& out)
{
    // The largest uint64_t has 20 digits; a larger 20-digit number passes here and is refused by
    // from_chars as out of range.
    if (text.empty() || text.size() > 20) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string DropTokenRegistry::Register(void* control)
{
    std::lock_guard lock(m_mutex);
    auto it = m_serials.find(control);
    uint64_t serial = 0;
    if (it != m_serials.end()) {
        serial = it->second;
    } else {
        serial = m_nextSerial++;
        m_serials.emplace(control, serial);
        m_controls.emplace(serial, control);
    }
    return std::to_string(::getpid()) + ":" + std::to_string(serial);
}

void DropTokenRegistry::Unregister(void* control)
{
    std::lock_guard lock(m_mutex);
    auto it = m_serials.find(control);
    if (it == m_serials.end()) return;
    m_controls.erase(it->second);
    m_serials.erase(it);
}

void* DropTokenRegistry::Find(std::string_view token) const
{
    const size_t colon = token.find(':');
    if (colon == std::string_view::npos) return nullptr;
    uint64_t pid = 0, serial = 0;
    if (!ParseNumber(token.substr(0, colon), pid) || !ParseNumber(token.substr(colon + 1), serial))
        return nullptr;
    // Serials start at 1 in each process, so the serial alone could match an unrelated control
    // here.
    if (pid != static_cast<uint64_t>(::getpid())) return nullptr;
    std::lock_guard lock(m_mutex);
    auto it = m_controls.find(serial);
    return it == m_controls.end() ? nullptr : it->second;
}

DropTokenRegistry& DropTokens()
{
    static DropTokenRegistry registry;
    return registry;
}
