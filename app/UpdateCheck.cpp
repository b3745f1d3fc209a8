/*
 * Asks a server for a version text, decides whether it is newer than the running program, and
 * starts the separate Updater process. CheckForUpdate drives the first half: fetch, strict parse,
 * numeric comparison. The transfer blocks its caller, and libcurl calls back into two functions
 * here that share one Reply, one collecting bytes and one watching the cancel flag. StartUpdater
 * is a separate step that takes the offered text and hands over the path for starting the program
 * again.
 */
#include "app/UpdateCheck.h"

#include <curl/curl.h>
#include <spawn.h>
#include <unistd.h>

#include <charconv>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"

extern char** environ;

namespace {

constexpr long kConnectTimeoutSeconds = 10;

// Shared by both curl callbacks. cancel must be set before the transfer starts, because
// CheckCancel dereferences it without a test.
struct Reply {
    std::string body;
    const std::atomic<bool>* cancel = nullptr;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user)
{
    auto* reply = static_cast<Reply*>(user);
    const size_t bytes = size * count;
    // Cannot wrap below zero: the body never grows past the limit, and the transfer stops on
    // reaching it. With 1000 bytes held and 100 offered, 24 are appended and 0 is returned.
    const size_t room = kUpdateReplyLimit - reply->body.size();
    reply->body.append(data, std::min(bytes, room));
    // Returning less than offered ends the transfer once the limit is reached.
    return reply->body.size() >= kUpdateReplyLimit ? 0 : bytes;
}

// A nonzero result makes libcurl abort the transfer, which then ends with an error code.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Reply*>(user)->cancel->load() ? 1 : 0;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<VersionNumbers> ParseVersionText(std::wstring_view text)
{
    VersionNumbers numbers{};
    size_t pos = 0;
    for (size_t part = 0; part < numbers.size(); ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != L'.') return std::nullopt;
            ++pos;
        }
        std::string digits;
        while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9')
            digits.push_back(static_cast<char>(text[pos++]));
        if (digits.empty()) return std::nullopt;
        // from_chars reports a value too large for int as an error instead of wrapping it.
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), numbers[part]);
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    return numbers;
}

VersionNumbers RunningVersion()
{
    const auto running = ParseVersionText(Utf8ToWide(AppVersion));
    return running ? *running : VersionNumbers{};
}

bool IsNewerVersion(const VersionNumbers& offered, const VersionNumbers& running)
{
    return offered > running;
}

std::optional<std::wstring> FetchVersionText(const std::string& serverAddress, const std::atomic<bool>& cancel,
                                             std::chrono::seconds limit)
{
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;

    Reply reply;
    reply.cancel = &cancel;
    const std::string url = serverAddress + kUpdateRequestPath;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect therefore arrives as a 3xx status and fails the status check below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Korvantel");
    // Keeps libcurl from using signals for its timeouts, which matters when it runs outside the
    // main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // libcurl takes 0 as no total limit, so a limit of zero seconds would not mean an immediate
    // timeout.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(limit.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &reply);
    // The progress callback is called only when this is off; without it, cancel would not
    // interrupt the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    // Filling the body makes CollectBody stop the transfer, which libcurl reports as a write
    // error. That case counts as success with a cut-off body.
    const bool limitReached = result == CURLE_WRITE_ERROR && reply.body.size() >= kUpdateReplyLimit;
    // The flag is read again because it may be set after the last progress callback.
    if ((result != CURLE_OK && !limitReached) || cancel.load()) return std::nullopt;
    if (status < 200 || status > 299) return std::nullopt;

    std::wstring text;
    for (const char c : reply.body) {
        if (c == '\0') break;
        // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9
        // becomes U+00E9.
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return text;
}

std::optional<std::wstring> CheckForUpdate(const std::string& serverAddress, const std::atomic<bool>& cancel,
                                           std::chrono::seconds limit)
{
    auto text = FetchVersionText(serverAddress, cancel, limit);
    if (!text) return std::nullopt;
    const auto offered = ParseVersionText(*text);
    if (!offered || !IsNewerVersion(*offered, RunningVersion())) return std::nullopt;
    // Having passed the parser, the text consists of digits and three dots only.
    return text;
}

std::filesystem::path LaunchPath(const std::filesystem::path& programFile)
{
    const std::filesystem::path versionFolder = programFile.parent_path();
    const std::filesystem::path root = versionFolder.parent_path().parent_path();
    // Both the "versions" folder and a parsable version name are required; any other layout keeps
    // the file's own path.
    if (versionFolder.parent_path().filename() != "versions" ||
        !ParseVersionText(PathToWide(versionFolder.filename())))
        return programFile;
    std::error_code ec;
    // Tests the link itself, not its target. An error also gives false and so falls back to
    // programFile.
    if (!std::filesystem::is_symlink(root / "current", ec)) return programFile;
    return root / "current" / programFile.filename();
}

bool StartUpdater(const std::wstring& offeredVersion, const std::wstring& programFolder)
{
    const std::string program = WideToUtf8(programFolder) + "Updater";
    const std::string version = WideToUtf8(offeredVersion);
    const std::string self = PathToUtf8(LaunchPath(PathFromWide(GetProgramFolder(true))));
    // Holds pointers into version and self, which must live until posix_spawn returns. The closing
    // nullptr ends the list.
    std::vector<char*> argv = {const_cast<char*>("Updater"), const_cast<char*>(version.c_str()),
                               const_cast<char*>(self.c_str()), nullptr};
    pid_t pid = 0;
    // The error number comes back as the result, not in errno. Zero means the process was started,
    // not that the update succeeded.
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        LogWarning("Updater could not be started: " + program);
        return false;
    }
    return true;
}
