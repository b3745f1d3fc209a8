/*
 * Exercises the update check from end to end: parsing a four-part version, comparing it with the
 * running one, fetching the text over HTTP, choosing the path to launch and starting the updater.
 * Network cases create a TinyHttpServer with a fixed status and body and pass its address to the
 * code under test. FetchVersionText hands back the reply's text, while CheckForUpdate also parses
 * and compares it, so a reply that is no usable version gives text from the first and nothing from
 * the second.
 */
#include "app/UpdateCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/Folders.h"
#include "platform/Text.h"
#include "tests/app/TinyHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace {

std::vector<uint8_t> ToBytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

namespace {

TEST(UpdateCheck, ParsesOnlyFourNumbersAndThreeDots)
{
    struct Case {
        const wchar_t* text;
        bool valid;
    };
    // The last number of 2.9.1.99999999999 does not fit in 32 bits, so it must be refused rather
    // than wrapped into a smaller, plausible version.
    const Case cases[] = {
        {L"2.9.1.0", true},    {L"10.0.0.123", true}, {L"2.10.0", false},   {L".9.1.0", false},
        {L"2..1.0", false},    {L"2.9.1.", false},    {L"2.9.1.0\n", false}, {L"2.9.1.0 ", false},
        {L" 2.9.1.0", false},  {L"+2.9.1.0", false},  {L"2.9.1.0.5", false}, {L"2.9.-1.0", false},
        {L"2.9.1.99999999999", false}, {L"", false},  {L"a.b.c.d", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseVersionText(c.text).has_value(), c.valid) << c.text;
    // Validity alone would not reveal swapped parts, so this pins the order of the numbers.
    EXPECT_EQ(*ParseVersionText(L"10.0.0.123"), (VersionNumbers{10, 0, 0, 123}));
}

TEST(UpdateCheck, OffersOnlyNewerVersions)
{
    // The cases below are placed around this version; when the program's version changes, they
    // have to be chosen anew.
    EXPECT_EQ(RunningVersion(), (VersionNumbers{2, 9, 1, 0}));
    struct Case {
        const wchar_t* text;
        bool newer;
    };
    const Case cases[] = {{L"2.9.1.0", false}, {L"2.9.1.1", true}, {L"2.10.0.0", true},
                          {L"3.0.0.0", true},  {L"2.8.9.9", false}, {L"1.99.99.99", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(*ParseVersionText(c.text), RunningVersion()), c.newer) << c.text;
}

TEST(UpdateCheck, FetchesTheVersionTextFromTheServer)
{
    TinyHttpServer server(200, "3.0.0.0");
    std::atomic<bool> cancel{false};
    EXPECT_EQ(CheckForUpdate(server.Address(), cancel), std::optional<std::wstring>(L"3.0.0.0"));
    // Stops the test if no request arrived, because the next line indexes the first one.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /documents/dversion.txt HTTP/1.1");
}

TEST(UpdateCheck, RepliesThatAreNotANewerVersionOfferNothing)
{
    struct Case {
        int status;
        std::string body;
    };
    const Case cases[] = {{200, "2.9.1.0"}, {200, "3.0.0.0\r\n"}, {404, "3.0.0.0"},
                          {200, "<html>error</html>"}, {200, "2.10.0"}};
    for (const Case& c : cases) {
        TinyHttpServer server(c.status, c.body);
        std::atomic<bool> cancel{false};
        EXPECT_FALSE(CheckForUpdate(server.Address(), cancel).has_value()) << c.status << " " << c.body;
    }
}

TEST(UpdateCheck, ReadsAtMost1024BytesUpToTheFirstZeroByte)
{
    {
        // The body holds no zero byte, so only the size limit can end the text.
        TinyHttpServer server(200, std::string(5000, '7'));
        std::atomic<bool> cancel{false};
        const auto text = FetchVersionText(server.Address(), cancel);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->size(), kUpdateReplyLimit);
    }
    {
        // The explicit length keeps the zero byte: 7 characters, the zero and 4 of junk make 12.
        // Without it the string would end at the zero and the case would test nothing.
        TinyHttpServer server(200, std::string("3.0.0.0\0junk", 12));
        std::atomic<bool> cancel{false};
        EXPECT_EQ(CheckForUpdate(server.Address(), cancel), std::optional<std::wstring>(L"3.0.0.0"));
    }
}

TEST(UpdateCheck, NoServerOrACancelledCheckOffersNothing)
{
    std::atomic<bool> cancel{false};
    EXPECT_FALSE(FetchVersionText("http://127.0.0.1:1", cancel).has_value());
    EXPECT_FALSE(FetchVersionText("file:///etc", cancel).has_value());  // only http and https
    TinyHttpServer server(200, "3.0.0.0");
    // The server would answer with a newer version, so the flag, set before the call, is what
    // makes the fetch come back empty.
    cancel = true;
    EXPECT_FALSE(FetchVersionText(server.Address(), cancel).has_value());
}

TEST(UpdateCheck, InstalledProgramsAreStartedThroughTheCurrentLink)
{
    TempDir dir;
    const auto root = dir.Path();
    std::filesystem::create_directories(root / "versions/2.9.1.0");
    const auto installed = root / "versions/2.9.1.0/Korvantel";
    EXPECT_EQ(LaunchPath(installed), installed);  // no link yet
    // The relative target is resolved from the folder holding the link. The same argument as above
    // now gives a different path, so the link's presence decides.
    std::filesystem::create_directory_symlink("versions/2.9.1.0", root / "current");
    EXPECT_EQ(LaunchPath(installed), root / "current/Korvantel");
    // Outside the version layout the program's own path holds.
    EXPECT_EQ(LaunchPath(root / "bin/Korvantel"), root / "bin/Korvantel");
    // The folder lies under versions but its name is not a version number, so the existing link is
    // not used.
    EXPECT_EQ(LaunchPath(root / "versions/latest/Korvantel"), root / "versions/latest/Korvantel");
}

TEST(UpdateCheck, UpdaterGetsTheVersionAndProgramPathAsArguments)
{
    TempDir dir;
    const std::wstring folder = PathToWide(dir.Path()) + L"/";
    EXPECT_FALSE(StartUpdater(L"3.0.0.0", folder));  // no Updater there

    // A stand-in Updater that records its arguments, one a line.
    const auto script = dir / "Updater";
    // The arguments go to a temporary name first and are then renamed, so Updater.args appears
    // only once complete. The wait below tests just for existence and would otherwise risk reading
    // half a file.
    WriteBytes(script, ToBytes("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n"));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::wstring version = L"3.0.0.0 \"; touch x";  // handed over as one argument, never to a shell
    ASSERT_TRUE(StartUpdater(version, folder));
    const auto args = dir / "Updater.args";
    // The script may still be running when StartUpdater returns; the deadline keeps a script that
    // never writes from hanging the test.
    const auto end = std::chrono::steady_clock::now() + kEventLimit;
    while (!std::filesystem::exists(args) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<uint8_t> bytes = ReadBytes(args);
    // Exactly two lines are expected, so a version split at its spaces would show up as extra
    // lines.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              WideToUtf8(version) + "\n" + WideToUtf8(GetProgramFolder(true)) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

}  // namespace
