#include "platform/Log.h"

#include <easylogging++.h>

#include <system_error>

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

}  // namespace

void ConfigureLogFile(const std::filesystem::path& file)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);

    el::Configurations conf = BaseConfiguration();
    conf.setGlobally(el::ConfigurationType::ToFile, "true");
    conf.setGlobally(el::ConfigurationType::Filename, file.string());
    conf.set(el::Level::Info, el::ConfigurationType::Format, "%datetime %level %msg");
    el::Loggers::reconfigureAllLoggers(conf);
    LOG(INFO) << "INFO Log initialized.";

    // Every later record, of every level, carries its time and level too.
    conf.setGlobally(el::ConfigurationType::Format, "%datetime %level %msg");
    el::Loggers::reconfigureAllLoggers(conf);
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
