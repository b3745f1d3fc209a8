#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"
#include "tests/updater/UpdaterFixtures.h"

namespace {

// Wrong arguments end the program before any window (there is no display here) and before
// the configured server is asked anything.
TEST(UpdaterProgram, WrongArgumentsEndAtOnceWithExitCodeZero)
{
    TempDir dir;
    TestPki pki(dir.Path());
    TlsTestServer server(pki);
    std::filesystem::create_directories(dir / "config/Ostrel Kamb");
    std::ofstream(dir / "config/Ostrel Kamb/Korvantel.conf") << "UpdateServer=" << server.Address() << "\n";
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    ScopedEnv data("KORVANTEL_DATA_DIR", (dir / "data").c_str());
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);

    const std::string program = "'" + std::string(UPDATER_BINARY) + "'";
    const std::string cases[] = {
        "",
        " 3.0.0.0",
        " 3.0.0 /opt/korvantel/current/Korvantel",
        " '3.0.0.0;touch x' /opt/korvantel/current/Korvantel",
        " 3.0.0.0 relative/Korvantel",
        " 3.0.0.0 /opt/korvantel/current/Korvantel extra",
    };
    for (const std::string& args : cases) {
        const int status = std::system((program + args + " >/dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 0) << args;
    }
    EXPECT_TRUE(server.RequestedPaths().empty());
    // With good arguments it goes on to open its window, which fails without a display.
    const int status = std::system((program + " 3.0.0.0 /opt/korvantel/current/Korvantel >/dev/null 2>&1").c_str());
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
