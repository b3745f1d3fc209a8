// The server group of exports: an error-message list, a callback, message parameters, a list
// of supported devices, a UDP announcement, a device configuration file. None of the objects
// they work on exists in this library, so every call answers a fixed value and sends, reads
// and writes nothing. Any thread.
#pragma once

#include <string>

namespace marl {

// The IPv4 addresses of this machine's interfaces, dotted, joined by commas (no name service).
std::string LocalIPv4Addresses();
// "GIDE" followed by the broadcast address made from the prefix (or the first local address).
std::string ServerAnnouncement(const std::string& prefix);
// The same from the given local address list (as LocalIPv4Addresses gives it), which only an
// empty prefix reads.
std::string ServerAnnouncement(const std::string& prefix, const std::string& localAddresses);

}  // namespace marl
