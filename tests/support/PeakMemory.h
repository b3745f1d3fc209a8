// The most memory a piece of work takes beyond what the process held when it began, for tests
// that bound it. With AddressSanitizer: the bytes the heap handed out and did not get back yet,
// counted by the sanitizer's malloc and free hooks, in this process (its shadow memory and
// quarantine would swamp a resident size). Elsewhere: the work runs in a child process of its own
// (fork), whose peak resident size is set back to its size when the work begins; the child
// tells its parent the work's outcome and the peak. Header-only; one work at a time, from a
// process without other threads at work.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <exception>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANTEL_PEAK_BY_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANTEL_PEAK_BY_HOOKS 1
#endif
#endif

#ifdef KORVANTEL_PEAK_BY_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

struct PeakMemory {
    std::string outcome;  // what the work returned, what it threw, or how its process ended
    uint64_t bytes = 0;   // the most it held at once beyond what was held before
};

namespace peakmemory {

inline std::string OutcomeOf(const std::function<std::string()>& work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        return std::string("threw: ") + e.what();
    }
}

#ifdef KORVANTEL_PEAK_BY_HOOKS

inline std::atomic<int64_t> held{0}, peak{0};

inline void Allocated(const volatile void*, size_t size)
{
    const int64_t now = held.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t highest = peak.load();
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {
    }
}
inline void Freed(const volatile void* pointer)
{
    held.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

#else

// A field of /proc/self/status in bytes.
inline uint64_t StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size())) * 1024;
    return 0;
}

#endif

}  // namespace peakmemory

inline PeakMemory MeasurePeakMemory(const std::function<std::string()>& work)
{
#ifdef KORVANTEL_PEAK_BY_HOOKS
    // The hooks stay for the rest of the process (they cannot be taken out): they count from the
    // first measurement on, which is what matters.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(peakmemory::Allocated, peakmemory::Freed) != 0;
    if (!installed) return {"the sanitizer's hooks could not be installed", 0};
    const int64_t before = peakmemory::held.load();
    peakmemory::peak.store(before);
    PeakMemory result;
    result.outcome = peakmemory::OutcomeOf(work);
    result.bytes = static_cast<uint64_t>(std::max<int64_t>(0, peakmemory::peak.load() - before));
    return result;
#else
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {"no pipe", 0};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return {"no child process", 0};
    if (child == 0) {
        close(pipeEnds[0]);
        // The kernel sets the peak back to what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const uint64_t before = peakmemory::StatusBytes("VmRSS:");
        const std::string outcome = peakmemory::OutcomeOf(work);
        const uint64_t peak = peakmemory::StatusBytes("VmHWM:");
        const std::string message = std::to_string(peak > before ? peak - before : 0) + "\n" + outcome;
        for (size_t at = 0; at < message.size();) {
            const ssize_t n = write(pipeEnds[1], message.data() + at, message.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) message.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"the work's process ended " + (WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status)) : std::string("with an error")), 0};
    const size_t newline = message.find('\n');
    if (newline == std::string::npos) return {"the work's process said nothing", 0};
    return {message.substr(newline + 1), std::stoull(message.substr(0, newline))};
#endif
}
