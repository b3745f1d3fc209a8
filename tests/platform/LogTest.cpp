#include "platform/Log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(Log, EveryRecordCarriesItsTimeAndLevel)
{
    TempDir dir;
    const auto path = dir / "logs" / "korvantel.log";
    ConfigureLogFile(path);
    LogInfo("Projector 1 opened.");
    LogWarning("Ether Dream 0a1b2c did not answer.");
    LogError("Unable to load show.");
    LogDebug("frame 12");

    const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} )";
    const std::vector<std::string> expected = {
        stamp + "INFO INFO Log initialized\\.",
        stamp + "INFO Projector 1 opened\\.",
        stamp + "WARNING Ether Dream 0a1b2c did not answer\\.",
        stamp + "ERROR Unable to load show\\.",
        stamp + "DEBUG frame 12",
    };
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];

    // A second start appends its own first record.
    ConfigureLogFile(path);
    LogInfo("again");
    const std::vector<std::string> more = Lines(path);
    ASSERT_EQ(more.size(), expected.size() + 2);
    EXPECT_TRUE(std::regex_match(more[expected.size()], std::regex(expected[0]))) << more[expected.size()];
    EXPECT_TRUE(std::regex_match(more.back(), std::regex(stamp + "INFO again"))) << more.back();
}

// A log name that is no regular file would stop the program at its start (the open of a named pipe
// waits for a reader for ever) or send the log into a device: it is never opened, the records go to
// standard error after a warning that names the file and the reason, and the name stays as it was.
TEST(Log, ALogThatIsNoRegularFileIsNeverOpenedAndTheRecordsGoToStandardError)
{
    TempDir dir;
    const auto path = dir / "korvantel.log";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {"pipe", [&] { MakeNamedPipe(path); }, "not a regular file"},
        {"link to a device", [&] { std::filesystem::create_symlink("/dev/null", path); }, "not a regular file"},
        {"folder", [&] { std::filesystem::create_directory(path); }, "not a regular file"},
        {"loop of links", [&] { std::filesystem::create_symlink(path.filename(), path); }, std::strerror(ELOOP)},
    };
    // A regression writes into the pipe once the limit has released its open.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.make();
        const auto kind = std::filesystem::symlink_status(path).type();
        testing::internal::CaptureStderr();
        CallBesidePipe(path, [&] {
            ConfigureLogFile(path);
            LogInfo("Projector 1 opened.");
        });
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind);
        EXPECT_NE(shown.find(" INFO INFO Log initialized.\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find(" WARNING Log file " + path.string() + " cannot be used: " + c.reason +
                             "; records go to the standard error.\n"),
                  std::string::npos)
            << shown;
        EXPECT_NE(shown.find(" INFO Projector 1 opened.\n"), std::string::npos) << shown;
    }
    std::signal(SIGPIPE, previous);

    // A regular file again: the records go there, and nothing to standard error.
    std::filesystem::remove_all(path);
    testing::internal::CaptureStderr();
    ConfigureLogFile(path);
    LogInfo("back");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(" INFO back"), std::string::npos) << lines[1];
}
