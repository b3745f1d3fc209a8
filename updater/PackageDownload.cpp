/*
 * Streams the body of one https address through libcurl into a descriptor that the caller keeps.
 * DownloadToFile sets up a handle and blocks in curl_easy_perform, which calls WriteBody with
 * pieces of the body and OnProgress in between; both work on one Transfer on its stack. Either
 * callback can end the transfer, and the cancel flag is read again afterwards to tell a cancel
 * from a failure. After a failure, bytes already written stay in the file.
 */
#include "updater/PackageDownload.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/Log.h"

namespace {

constexpr long kMaxRedirects = 3;

struct Transfer {
    int fd = -1;
    uint64_t received = 0;
    uint64_t maxBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    const DownloadProgress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

// libcurl takes a return value other than the offered byte count as an error, so both failures
// return 0. The limit is tested before writing: with maxBytes 100 and received 90, a piece of 11
// bytes is refused whole.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->received + bytes > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    size_t done = 0;
    while (done < bytes) {
        // write may take only part of the piece, so the loop goes on from done until all of it is
        // stored.
        const ssize_t n = ::write(transfer->fd, data + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            transfer->writeFailed = true;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    transfer->received += bytes;
    return bytes;
}

// A nonzero return makes libcurl abort. It also calls this while no data arrives, so a stalled
// transfer can still be cancelled.
int OnProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->cancel->load()) return 1;
    if (*transfer->progress)
        (*transfer->progress)(transfer->received, total > 0 ? static_cast<uint64_t>(total) : 0);
    return 0;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHttpsAddress(const std::string& url)
{
    // The prefix is 8 characters, so something must follow it; the comparison is case-sensitive.
    return url.size() > 8 && url.compare(0, 8, "https://") == 0;
}

}  // namespace

DownloadResult DownloadToFile(const std::string& url, int fd, const DownloadOptions& options,
                              const DownloadProgress& progress, const std::atomic<bool>& cancel)
{
    if (cancel) return DownloadResult::Cancelled;
    if (!IsHttpsAddress(url) || fd < 0) return DownloadResult::Failed;
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) return DownloadResult::Failed;

    Transfer transfer;
    transfer.fd = fd;
    transfer.maxBytes = options.maxBytes;
    transfer.progress = &progress;
    transfer.cancel = &cancel;

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Korvantel");
    // Without this, the body of a 404 page would be written to fd as if it were the file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Refuses early when the server announces the size; WriteBody enforces the limit when it does
    // not.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);

    // Comes before the code check because an abort from OnProgress also shows up as a libcurl
    // error.
    if (cancel) return DownloadResult::Cancelled;
    if (code != CURLE_OK) {
        LogWarning(std::string("Download of ") + url + " failed: " + curl_easy_strerror(code) +
                   (transfer.tooLarge ? " (larger than allowed)" : ""));
        return DownloadResult::Failed;
    }
    if (progress) progress(transfer.received, transfer.received);
    return DownloadResult::Done;
}
