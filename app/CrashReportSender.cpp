#include "app/CrashReportSender.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Prepared at construction so that the handler only writes.
char g_reportPath[4096];
char g_header[1024];
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
char g_altStack[64 * 1024];
const CrashReportSender* g_owner = nullptr;  // the sender whose handler is installed

void WriteText(int fd, const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

void WriteNumber(int fd, int value)
{
    char digits[16];
    int n = 0;
    unsigned v = value < 0 ? static_cast<unsigned>(-value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 15);
    char text[18];
    int k = 0;
    if (value < 0) text[k++] = '-';
    while (n > 0) text[k++] = digits[--n];
    text[k] = '\0';
    WriteText(fd, text);
}

// The report's file, only when it is (or is made as) a regular file: a named pipe under its name
// would hold the dying program for ever instead of letting it end. -1 otherwise.
int OpenReport()
{
    struct stat st {};
    if (::lstat(g_reportPath, &st) == 0 && !S_ISREG(st.st_mode)) return -1;
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void OnFatalSignal(int signalNumber)
{
    const int fd = OpenReport();
    if (fd >= 0) {
        WriteText(fd, g_header);
        WriteText(fd, "Signal: ");
        WriteNumber(fd, signalNumber);
        WriteText(fd, "\nBacktrace:\n");
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // Let the default action end the process (and leave a core dump where enabled).
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

}  // namespace

CrashReportSender::CrashReportSender(const std::filesystem::path& folder, std::string database,
                                     std::string application, std::string version)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    m_reportPath = folder / ("crash-" + std::to_string(::getpid()) + ".txt");
    const std::string path = m_reportPath.string();
    const std::string header = "Crash report\nDatabase: " + database + "\nApplication: " +
                               application + "\nVersion: " + version + "\n";
    if (path.size() >= sizeof g_reportPath || header.size() >= sizeof g_header || g_owner) return;
    std::memcpy(g_reportPath, path.c_str(), path.size() + 1);
    std::memcpy(g_header, header.c_str(), header.size() + 1);

    // The handler also runs after a stack overflow.
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);

    // A backtrace loads libgcc on first use; load it now, not inside the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    g_owner = this;
}

CrashReportSender::~CrashReportSender()
{
    if (g_owner != this) return;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_owner = nullptr;
}
