/*
 * Checks the shell's window-free parts: play time texts, the monitor menu's items, merging ILDA
 * files, folder lookups and the crash report. Most tests compare return values directly; those
 * that touch the disk work in a temporary folder of their own. The crash tests fork, because the
 * signal under test must end a process: the child raises SIGABRT, and the parent reads its wait
 * status and then looks at what is left in the folder. The child's pid links the two sides, since
 * it is part of the report's file name.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "app/CrashReportSender.h"
#include "app/PlayTime.h"
#include "app/ShellRules.h"
#include "core/IldaFile.h"
#include "platform/Text.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

TEST(PlayTime, ShowsHoursMinutesAndSeconds)
{
    struct Case {
        int32_t ms;
        const wchar_t* text;
    };
    // Milliseconds are cut off, not rounded: 3599999 stays at 00:59:59. Hours may outgrow two
    // digits, as 360000000 ms is 100 h, and a negative time gives the short 00:00 without an hours
    // part.
    const Case cases[] = {{0, L"00:00:00"},         {65000, L"00:01:05"},     {3725000, L"01:02:05"},
                          {3599999, L"00:59:59"},   {-1, L"00:00"},          {360000000, L"100:00:00"}};
    for (const Case& c : cases) EXPECT_EQ(FormatPlayTime(c.ms), c.text) << c.ms;
    EXPECT_EQ(ShowTimeText(65000, 3725000), L"Show Time: 00:01:05 / 01:02:05");
    EXPECT_EQ(ShowTimeText(-5, 3725000), L"Show Time: 00:00 / 01:02:05");
}

TEST(VideoOutput, ListsAtMostFiveMonitorsWithTheChosenOneTicked)
{
    // Ids count up from 40109 in monitor order, so the fifth and last possible item has 40113.
    auto two = BuildMonitorItems(2, L"Monitor 2");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].id, 40109);
    EXPECT_EQ(two[0].name, L"Monitor 1");
    EXPECT_FALSE(two[0].checked);
    EXPECT_TRUE(two[1].checked);
    auto seven = BuildMonitorItems(7, L"");
    ASSERT_EQ(seven.size(), 5u);
    EXPECT_EQ(seven[4].id, 40113);
    EXPECT_EQ(seven[4].name, L"Monitor 5");

    // The current choice comes first, the clicked monitor second: clicking the current one clears
    // the choice, any other click replaces it.
    EXPECT_EQ(ToggleVideoDisplay(L"Monitor 2", L"Monitor 2"), L"");
    EXPECT_EQ(ToggleVideoDisplay(L"Monitor 2", L"Monitor 1"), L"Monitor 1");
    EXPECT_EQ(ToggleVideoDisplay(L"", L"Monitor 1"), L"Monitor 1");
}

LaserFrame FrameAt(int16_t x)
{
    LaserFrame frame;
    frame.isEmpty = false;
    // Both points carry x, so a frame can be recognised by any of its points after merging.
    frame.points = {LaserPoint{x, 1, 2, 0x0000FF}, LaserPoint{x, -5, 0, 0x00FF00}};
    return frame;
}

TEST(MergeIlda, MergesFilesInPathOrder)
{
    TempDir dir;
    // Written and passed with b first, so only sorting by path can give the x values 1, 2, 3.
    WriteIldaFrames(dir.Wide("b.ild"), {FrameAt(3)});
    WriteIldaFrames(dir.Wide("A.ild"), {FrameAt(1), FrameAt(2)});
    const auto merged = ReadMergedIldaFrames({dir.Wide("b.ild"), dir.Wide("A.ild")});
    std::vector<LaserFrame> expected = ReadIldaFile(dir.Wide("A.ild")).frames;
    expected.push_back(ReadIldaFile(dir.Wide("b.ild")).frames.at(0));
    ASSERT_EQ(merged.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(merged[i].points, expected[i].points);
        EXPECT_EQ(merged[i].points.back().x, static_cast<int16_t>(i + 1));
    }

    WriteIldaFrames(dir.Wide("out.ild"), merged);
    const IldaFile back = ReadIldaFile(dir.Wide("out.ild"));
    ASSERT_EQ(back.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back.frames[i].points, merged[i].points);

    // One missing file fails the whole merge; the frames of the readable one are not returned.
    EXPECT_ANY_THROW(ReadMergedIldaFrames({dir.Wide("A.ild"), dir.Wide("missing.ild")}));
}

TEST(ShellRules, FolderStatesAndPlaces)
{
    TempDir dir;
    WriteBytes(dir / "file", {1});
    EXPECT_EQ(CheckFolder(PathToWide(dir.Path())), FolderState::Directory);
    EXPECT_EQ(CheckFolder(dir.Wide("nothing")), FolderState::Missing);
    // A regular file is no folder, so it counts as Missing although the path exists.
    EXPECT_EQ(CheckFolder(dir.Wide("file")), FolderState::Missing);
    EXPECT_EQ(CheckFolder(L""), FolderState::Missing);
    // A name the system refuses to look at: its state is unknown, not missing.
    EXPECT_EQ(CheckFolder(dir.Wide(std::string(5000, 'n'))), FolderState::Unknown);

    ScopedEnv config("XDG_CONFIG_HOME", PathToUtf8(dir.Path()).c_str());
    EXPECT_EQ(ProfileFilePath(), dir.Path() / "Ostrel Kamb" / "Korvantel.conf");
    ScopedEnv home("HOME", PathToUtf8(dir.Path()).c_str());
    ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
    // Without a Documents folder the home folder itself is the answer; the same call notices the
    // folder once it has been created.
    EXPECT_EQ(DocumentsFolder(), PathToWide(dir.Path()));
    std::filesystem::create_directory(dir / "Documents");
    EXPECT_EQ(DocumentsFolder(), PathToWide(dir.Path() / "Documents"));
}

TEST(CrashReportSender, WritesAReportOnAFatalSignal)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The sender must be alive when the signal comes. The _exit below is reached only if the
        // signal did not kill the child; the parent then sees a normal exit and fails, and the
        // child never runs on into the remaining tests.
        CrashReportSender sender(dir.Path(), "Korvantel_2_9", "Korvantel", "2.9.1.0");
        ::raise(SIGABRT);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const auto report = dir / ("crash-" + std::to_string(child) + ".txt");
    const std::vector<uint8_t> bytes = ReadBytes(report);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("Database: Korvantel_2_9\nApplication: Korvantel\nVersion: 2.9.1.0\n"), std::string::npos);
    EXPECT_NE(text.find("Signal: " + std::to_string(SIGABRT)), std::string::npos);
    EXPECT_NE(text.find("Backtrace:"), std::string::npos);
}

// A named pipe under the report's name would keep the dying program waiting for a reader for
// ever: the program ends by its signal all the same, without a report, and the pipe stays.
TEST(CrashReportSender, APipeUnderTheReportsNameDoesNotHoldTheEnd)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Made in the child, because the name needs its pid, and before the signal, so that the
        // report's path is already taken. Exit code 2 marks a failed mkfifo and appears in the
        // parent's message.
        const auto pipe = dir / ("crash-" + std::to_string(::getpid()) + ".txt");
        if (::mkfifo(pipe.c_str(), 0600) != 0) ::_exit(2);
        CrashReportSender sender(dir.Path(), "Korvantel_2_9", "Korvantel", "2.9.1.0");
        ::raise(SIGABRT);
        ::_exit(0);
    }
    const auto pipe = dir / ("crash-" + std::to_string(child) + ".txt");
    int status = 0;
    // The child's end, waited for on its pidfd with the event limit.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidfd, 0);
    pollfd end{pidfd, POLLIN, 0};
    // A pidfd becomes readable when its process ends. An interrupted poll starts again with the
    // full 60 s; a timeout returns 0 and leaves the loop too.
    while (::poll(&end, 1, 60'000) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    // WNOHANG tells the two outcomes apart: 0 means the child still runs after the limit, its pid
    // means it has ended and is reaped.
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == 0) {
        ADD_FAILURE() << "the dying program waits on the named pipe";
        ReleasePipe(pipe);
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        // The status now holds the SIGKILL sent here, so the checks below would say nothing about
        // the child's own end.
        return;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    // symlink_status only looks at the entry; opening the pipe to check it could block this test
    // as well.
    EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);
}

TEST(CrashReportSender, GoneSenderLeavesSignalsAlone)
{
    TempDir dir;
    { CrashReportSender sender(dir.Path(), "d", "a", "v"); }
    // Forked after the sender's scope has closed, so the child inherits the signal handling the
    // destructor left behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::raise(SIGABRT);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
