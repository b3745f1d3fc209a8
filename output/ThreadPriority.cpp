#include "output/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Log.h"

namespace {

// A moderate boost: above ordinary work, far from the real-time classes that could starve the
// machine if a driver misbehaved.
constexpr int kAboveNormalNice = -5;

std::atomic<bool> g_refusalLogged{false};

}  // namespace

bool RaiseThreadPriority()
{
    // On Linux setpriority with a thread id changes that thread only.
    const id_t thread = static_cast<id_t>(::gettid());
    if (::setpriority(PRIO_PROCESS, thread, kAboveNormalNice) == 0) return true;
    const int error = errno;
    if (!g_refusalLogged.exchange(true))
        LogWarning(std::string("Output threads run at normal priority: raising it was refused (") + std::strerror(error) + ").");
    return false;
}
