#include "platform/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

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
