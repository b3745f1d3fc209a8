/*
 * Keeps the one notifier that receives device warnings, guarded by a mutex, and falls back to a
 * log-only one while none is installed.
 */
#include "output/DeviceWarning.h"

#include <mutex>

#include "platform/Log.h"
#include "platform/Text.h"

namespace {

class LogWarningNotifier : public IDeviceWarningNotifier {
public:
    void Warn(const std::wstring& text, const std::wstring& caption) override { LogWarning(WideToUtf8(caption + L": " + text)); }
};

std::mutex g_mutex;
std::shared_ptr<IDeviceWarningNotifier> g_notifier;

}  // namespace

void SetDeviceWarningNotifier(std::shared_ptr<IDeviceWarningNotifier> notifier)
{
    std::lock_guard lock(g_mutex);
    g_notifier = std::move(notifier);
}

IDeviceWarningNotifier& DeviceWarningNotifier()
{
    // Static, so the returned reference outlives the call.
    static LogWarningNotifier logOnly;
    std::lock_guard lock(g_mutex);
    return g_notifier ? *g_notifier : logOnly;
}
