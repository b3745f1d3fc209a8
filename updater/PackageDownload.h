// Downloads one file over https into an open file descriptor with libcurl: https only, also for
// redirects; peer and host verified; HTTP errors fail; a byte limit; connect and low-speed time
// limits; progress reports and cancel through the callback. Blocks the calling thread (the
// Updater's worker); the callback runs on that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct DownloadOptions {
    std::string caFile;                  // trusted CA certificates (PEM); empty: the system's
    uint64_t maxBytes = 0;               // more than this fails the download
    long connectTimeoutSeconds = 20;     // to open the connection
    long lowSpeedBytesPerSecond = 512;   // slower than this ...
    long lowSpeedSeconds = 30;           // ... for this long fails the download
};

// Bytes received so far and the expected total (0 when unknown).
using DownloadProgress = std::function<void(uint64_t received, uint64_t total)>;

enum class DownloadResult {
    Done,       // the whole body is in the file
    Failed,     // refused address, connection, TLS, HTTP error, limit or write failure
    Cancelled,  // cancel was set
};

// Writes the body of url into fd from its current position. Also fails when the address is not
// https. progress may be empty.
DownloadResult DownloadToFile(const std::string& url, int fd, const DownloadOptions& options,
                              const DownloadProgress& progress, const std::atomic<bool>& cancel);
