#include "platform/Log.h"

#include <easylogging++.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/FileIo.h"

INITIALIZE_EASYLOGGINGPP

namespace {

el::Configurations BaseConfiguration()
{
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    conf.setGlobally(el::ConfigurationType::ToFile, "false");
    return conf;
}

// Opens the log file for appending, creating it when it is missing, only when it is a regular file:
// the library's own open would wait for ever on a named pipe and write into a device. The name is
// checked first so that a device is not even opened, then opened without waiting and checked
// again, for the name may have become a pipe meanwhile. -1 with the reason otherwise.
int OpenLogFile(const std::filesystem::path& file, std::string& why)
{
    constexpr char kNotRegular[] = "not a regular file";
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = kNotRegular;
        return -1;
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = SystemErrorText(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = kNotRegular;
        return -1;
    }
    return fd;
}

}  // namespace

void ConfigureLogFile(const std::filesystem::path& file)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);

    el::Configurations conf = BaseConfiguration();
    std::string why;
    const int fd = OpenLogFile(file, why);
    if (fd >= 0) {
        // The library opens the file by name itself: it gets the descriptor's own name, which can
        // only be the file checked above. The descriptor stays open for the life of the process,
        // as the library keeps its stream per name: a number used again would give it the old one.
        conf.setGlobally(el::ConfigurationType::ToFile, "true");
        conf.setGlobally(el::ConfigurationType::Filename, "/proc/self/fd/" + std::to_string(fd));
    } else {
        // The program still starts, and says why its records are not in the file.
        conf.setGlobally(el::ConfigurationType::ToStandardOutput, "true");
    }
    conf.set(el::Level::Info, el::ConfigurationType::Format, "%datetime %level %msg");
    el::Loggers::reconfigureAllLoggers(conf);
    LOG(INFO) << "INFO Log initialized.";

    // Every later record, of every level, carries its time and level too.
    conf.setGlobally(el::ConfigurationType::Format, "%datetime %level %msg");
    el::Loggers::reconfigureAllLoggers(conf);
    if (fd < 0) LOG(WARNING) << "Log file " << file.string() << " cannot be used: " << why << "; records go to the standard error.";
}

void LogInfo(std::string_view message) { LOG(INFO) << message; }
void LogWarning(std::string_view message) { LOG(WARNING) << message; }
void LogError(std::string_view message) { LOG(ERROR) << message; }
void LogDebug(std::string_view message) { LOG(DEBUG) << message; }

void LogFailure(std::string_view what, std::string_view reason) noexcept
{
    try {
        LOG(ERROR) << what << " failed: " << reason;
    } catch (...) {
    }
}
