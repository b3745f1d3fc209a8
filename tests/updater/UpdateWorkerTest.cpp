/*
 * Runs the whole update from download to restart against a local https server, with real files and
 * processes. DownloadAndInstall first compares versions, then fetches the manifest and the package
 * into a private temporary folder, checks them, and installs either directly or through a helper
 * started by pkexec. The tests judge a run by its outcome, the target of the current link, the
 * version folders, the temporary folder and a record that the started program stub writes. The
 * second fixture switches to the helper by declaring the installation not writable. One test
 * starts the helper by itself to check its exit codes.
 */
#include "updater/UpdateWorker.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"
#include "tests/updater/UpdaterFixtures.h"

namespace fs = std::filesystem;
using Kind = TarEntry::Kind;

namespace {

// The fields are atomic because the cancel test polls them from a second thread while the download
// reports progress. They are not reset between runs, so in a loop of cases a set flag stays
// visible to the later ones.
class RecordingView : public IUpdateView {
public:
    std::atomic<uint64_t> lastReceived{0};
    std::atomic<int> progressCalls{0};
    std::atomic<bool> installing{false};
    void OnDownloadProgress(uint64_t received, uint64_t) override
    {
        lastReceived = received;
        ++progressCalls;
    }
    void OnInstalling() override { installing = true; }
};

// One update run against a loopback https server: a test CA, a signing key, an installation of
// 2.9.1.0 and a temporary folder (with a space in its name) whose emptiness after the run shows
// that nothing stayed.
class UpdateWorkerTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list: dir has to come
    // before the paths and pki made from it, and pki before the server that uses it.
    UpdateWorkerTest()
        : m_tmp(dir / "temp folder"), m_record(dir / "restarted"), pki(dir.Path()), server(pki),
          installation(dir / "inst", "2.9.1.0")
    {
        fs::create_directory(m_tmp);
        settings.server = server.Address();
        settings.key = key.Public();
        settings.caFile = pki.CaFile();
        settings.installRoot = installation.root;
        settings.lowSpeedSeconds = 5;
        arguments.version = "3.0.0.0";
        // This path leads through the current link, so once the link has moved, the same path
        // starts the new version.
        arguments.programPath = installation.LaunchPath();
    }

    void Publish(const std::string& version, const std::string& package, const std::string& manifest)
    {
        // The file names are the ones the updater asks for; a name built differently here would
        // look like a missing file to it.
        server.Serve("/documents/KorvantelInstaller_" + version + ".tar.gz", {200, package});
        server.Serve("/documents/KorvantelInstaller_" + version + ".manifest", {200, manifest});
    }
    void PublishGood(const std::string& version = "3.0.0.0")
    {
        package = TarGz({{"Korvantel", Kind::File, ProgramStub(version), "", 0755}});
        Publish(version, package, SignedManifestFor(key, version, package));
    }

    UpdateOutcome Run(const std::atomic<bool>& cancel)
    {
        // Both variables are set for the length of the run. A process started during it inherits
        // them, which is how the stub learns where to write its record.
        ScopedEnv tmp("TMPDIR", m_tmp.c_str());
        ScopedEnv record("UPDATER_TEST_RECORD", m_record.c_str());
        return DownloadAndInstall(arguments, settings, view, cancel);
    }
    UpdateOutcome Run()
    {
        const std::atomic<bool> cancel{false};
        return Run(cancel);
    }

    std::string CurrentTarget() const { return fs::read_symlink(installation.root / "current").string(); }
    std::vector<std::string> TempLeft() const { return FolderEntries(m_tmp); }

    TempDir dir;
    fs::path m_tmp;
    fs::path m_record;
    TestPki pki;
    TlsTestServer server;
    SigningKey key;
    TestInstallation installation;
    UpdateSettings settings;
    UpdaterArguments arguments;
    RecordingView view;
    std::string package;
};

TEST_F(UpdateWorkerTest, VerifiedPackageIsInstalledAndTheNewVersionStartedThroughTheCurrentLink)
{
    PublishGood();
    EXPECT_EQ(Run(), UpdateOutcome::Done);
    EXPECT_EQ(CurrentTarget(), "versions/3.0.0.0");
    EXPECT_TRUE(view.installing);
    // The last progress report must cover the whole package, not just the last full block.
    EXPECT_EQ(view.lastReceived, package.size());
    // The stub of the new version ran, by the path through the link, with no other argument.
    EXPECT_EQ(WaitForFile(m_record), "3.0.0.0\n" + installation.LaunchPath().string() + "\n");
    EXPECT_EQ(TempLeft(), std::vector<std::string>{});
    // The manifest is fetched first, so the expected size and hash are known before the package
    // arrives. The list also shows that nothing else was requested.
    EXPECT_EQ(server.RequestedPaths(), (std::vector<std::string>{"/documents/KorvantelInstaller_3.0.0.0.manifest",
                                                                 "/documents/KorvantelInstaller_3.0.0.0.tar.gz"}));
}

TEST_F(UpdateWorkerTest, WhatFailsTheChecksIsNeitherUnpackedNorStarted)
{
    SigningKey stranger;
    const std::string good = TarGz({{"Korvantel", Kind::File, ProgramStub("3.0.0.0"), "", 0755}});
    std::string tampered = good;
    // One changed bit in the middle keeps the length, so the size check passes and the hash has to
    // catch it.
    tampered[tampered.size() / 2] ^= 0x20;
    struct Case {
        const char* what;
        std::string package;
        std::string manifest;
    };
    const Case cases[] = {
        {"tampered package", tampered, SignedManifestFor(key, "3.0.0.0", good)},
        {"manifest of another version", good, SignedManifestFor(key, "3.0.0.1", good)},
        {"manifest signed by a stranger", good, SignedManifestFor(stranger, "3.0.0.0", good)},
        {"oversized package", good + std::string(4096, 'x'), SignedManifestFor(key, "3.0.0.0", good)},
        {"shorter package", good.substr(0, good.size() - 1), SignedManifestFor(key, "3.0.0.0", good)},
        {"no manifest", good, ""},
    };
    for (const Case& c : cases) {
        Publish("3.0.0.0", c.package, c.manifest);
        // Replaces the empty reply that Publish has just set up with an error status.
        if (c.manifest.empty()) server.Serve("/documents/KorvantelInstaller_3.0.0.0.manifest", {404, "missing"});
        EXPECT_EQ(Run(), UpdateOutcome::DownloadFailed) << c.what;
        // Since the flag is not reset, this also covers the cases before.
        EXPECT_FALSE(view.installing) << c.what;
        EXPECT_EQ(CurrentTarget(), "versions/2.9.1.0") << c.what;
        EXPECT_EQ(FolderEntries(installation.root / "versions"), std::vector<std::string>{"2.9.1.0"}) << c.what;
        EXPECT_EQ(TempLeft(), std::vector<std::string>{}) << c.what;
    }
    // The stub would have made this file, so its absence shows that no new program was started.
    EXPECT_FALSE(fs::exists(m_record));
    EXPECT_EQ(OutcomeMessage(UpdateOutcome::DownloadFailed),
              L"Unable to download the new installer.\r\n\r\nTry again later or report this propblem to Ostrel Kamb.");
}

TEST_F(UpdateWorkerTest, OnlyVerifiedHttpsIsUsed)
{
    // A good package is on offer, so the connection is what stands in the way in the cases below.
    PublishGood();
    struct Case {
        const char* what;
        std::string server;
        std::string caFile;
    };
    // The server's address ends in its port, and the text after the last colon is reused to reach
    // the same server by another scheme or host name. The file nothing.pem does not exist yet;
    // only its path is needed here.
    const Case cases[] = {
        {"plain http", "http://127.0.0.1:" + server.Address().substr(server.Address().rfind(':') + 1), pki.CaFile()},
        {"certificate of an unknown authority", server.Address(), (dir / "nothing.pem").string()},
        {"host name not in the certificate", "https://localhost:" + server.Address().substr(server.Address().rfind(':') + 1),
         pki.CaFile()},
        {"nobody listening", "https://127.0.0.1:1", pki.CaFile()},
    };
    // Makes a second, unrelated authority, so the check fails on a usable certificate file that
    // did not sign the server's certificate, not on a missing file. Moving the file out of m_tmp
    // also leaves that folder empty for the TempLeft checks.
    TestPki otherCa(m_tmp);
    fs::rename(otherCa.CaFile(), dir / "nothing.pem");
    for (const Case& c : cases) {
        settings.server = c.server;
        settings.caFile = c.caFile;
        EXPECT_EQ(Run(), UpdateOutcome::DownloadFailed) << c.what;
        EXPECT_EQ(TempLeft(), std::vector<std::string>{}) << c.what;
    }

    // A redirect may lead to https only.
    settings.server = server.Address();
    settings.caFile = pki.CaFile();
    server.Serve("/documents/KorvantelInstaller_3.0.0.0.manifest",
                 {302, "", "http://127.0.0.1:1/documents/KorvantelInstaller_3.0.0.0.manifest"});
    EXPECT_EQ(Run(), UpdateOutcome::DownloadFailed);
    EXPECT_EQ(CurrentTarget(), "versions/2.9.1.0");
}

TEST_F(UpdateWorkerTest, CancelDuringTheDownloadLeavesNoFilesAndStartsNothing)
{
    PublishGood();
    // 2 << 20 is 2097152 bytes. The manifest announces just this length, so the size gives no
    // reason to stop early. The hash fits no such package, but the download is cancelled before it
    // would be compared.
    const uint64_t length = 2 << 20;
    const std::string manifest = SignedManifest(key, "3.0.0.0", length, Sha256Of(""));
    server.Serve("/documents/KorvantelInstaller_3.0.0.0.manifest", {200, manifest});
    TlsTestServer::Reply slow;
    slow.slow = true;
    slow.slowLength = length;
    server.Serve("/documents/KorvantelInstaller_3.0.0.0.tar.gz", slow);

    std::atomic<bool> cancel{false};
    // Waiting for two progress calls makes sure that the cancel comes in the middle of the
    // download and not before it. The thread refers to local variables, so it has to be joined
    // before they go out of scope.
    std::thread canceller([&] {
        while (view.progressCalls < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(FolderEntries(m_tmp).size(), 1u);  // the private folder exists meanwhile
        cancel = true;
    });
    EXPECT_EQ(Run(cancel), UpdateOutcome::Cancelled);
    canceller.join();
    EXPECT_GT(view.lastReceived, 0u);
    // Less than the full length shows that the transfer was broken off and not merely ignored at
    // the end.
    EXPECT_LT(view.lastReceived, length);
    EXPECT_EQ(TempLeft(), std::vector<std::string>{});
    EXPECT_EQ(CurrentTarget(), "versions/2.9.1.0");
    EXPECT_EQ(OutcomeMessage(UpdateOutcome::Cancelled), L"");
}

TEST_F(UpdateWorkerTest, WithoutAnInstallationNothingIsInstalled)
{
    PublishGood();
    settings.installRoot.clear();
    EXPECT_EQ(Run(), UpdateOutcome::InstallFailed);
    // The view was told about installing, so the download and its checks had succeeded and the
    // failure lies in the install step.
    EXPECT_TRUE(view.installing);
    EXPECT_EQ(TempLeft(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(m_record));
    EXPECT_EQ(OutcomeMessage(UpdateOutcome::InstallFailed), L"Unable to run installer.");
}

// A correctly signed package of the running version or an older one is neither fetched nor
// installed nor started, whether Updater installs directly or through the helper.
TEST_F(UpdateWorkerTest, OnlyANewerVersionThanTheRunningOneIsInstalled)
{
    // The fixture does not set runningVersion. This pins the value that the versions below were
    // chosen against.
    ASSERT_EQ(settings.runningVersion, "2.9.1.0");
    for (const std::string version : {"2.9.1.0", "2.9.0.0", "1.0.0.0", "2.9.0.99"}) {
        PublishGood(version);
        arguments.version = version;
        EXPECT_EQ(Run(), UpdateOutcome::NotNewer) << version;
        EXPECT_EQ(CurrentTarget(), "versions/2.9.1.0") << version;
        EXPECT_EQ(FolderEntries(installation.root / "versions"), std::vector<std::string>{"2.9.1.0"}) << version;
        EXPECT_EQ(TempLeft(), std::vector<std::string>{}) << version;
    }
    // The versions are compared before the network is used, so the server has seen no request.
    EXPECT_EQ(server.RequestedPaths(), std::vector<std::string>{});
    // The user sees the installer's failure; the window says why.
    EXPECT_EQ(OutcomeMessage(UpdateOutcome::NotNewer), L"Unable to run installer.");
    // The offered version comes first and the running one second; both are text, so swapping them
    // would still compile.
    EXPECT_EQ(OutcomeStatus(UpdateOutcome::NotNewer, "2.9.0.0", "2.9.1.0"),
              L"Version 2.9.0.0 is not newer than the installed version 2.9.1.0.");
    EXPECT_FALSE(fs::exists(m_record));
}

// The installation is not writable by the user: the helper beside the old version runs under a
// stand-in pkexec found on PATH, which records its arguments and then accepts, refuses or
// cancels the elevation.
class ElevatedUpdateTest : public UpdateWorkerTest {
protected:
    ElevatedUpdateTest()
    {
        // Reports the installation as not writable whatever its real mode is, so the test gives
        // the same result for users who could write there.
        settings.canWrite = [](const fs::path&) { return false; };
        // The helper gets its own copy of the public key, apart from the one in settings.key.
        settings.helper = installation.AddHelper("2.9.1.0", key.PublicHex());
        fs::create_directory(dir / "bin");
    }
    void StubPkexec(const std::string& behaviour)
    {
        // The script writes one argument per line, which keeps a path with a space in one piece,
        // and then goes on with the given behaviour. The stream is a temporary that closes at the
        // end of the statement, so the script is complete before it is made executable and run.
        std::ofstream(dir / "bin/pkexec") << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
                                                 (dir / "pkexec.args").string() + "\"\n" + behaviour + "\n";
        fs::permissions(dir / "bin/pkexec", fs::perms(0755));
    }
    UpdateOutcome RunElevated()
    {
        // The stub's folder goes first so that it is found before a real pkexec. The rest of PATH
        // stays, as the scripts need ordinary tools such as base64.
        const std::string path = (dir / "bin").string() + ":" + std::getenv("PATH");
        ScopedEnv env("PATH", path.c_str());
        return Run();
    }
    std::vector<std::string> PkexecArguments() const
    {
        // If pkexec was not run there is no file, and the list comes back empty.
        std::ifstream in(dir / "pkexec.args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(ElevatedUpdateTest, AcceptedElevationRunsTheHelperWhichInstalls)
{
    PublishGood();
    // exec puts the helper in place of the shell, so the helper's exit code reaches the updater as
    // that of pkexec.
    StubPkexec("exec \"$@\"");
    EXPECT_EQ(RunElevated(), UpdateOutcome::Done);
    EXPECT_EQ(CurrentTarget(), "versions/3.0.0.0");
    EXPECT_EQ(WaitForFile(m_record), "3.0.0.0\n" + installation.LaunchPath().string() + "\n");
    const auto args = PkexecArguments();
    // The order is helper, version, package, manifest. For the two files only the names are
    // compared, because the private folder they lie in is named anew for each run.
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], settings.helper.string());
    EXPECT_EQ(args[1], "3.0.0.0");
    EXPECT_EQ(fs::path(args[2]).filename(), "KorvantelInstaller_3.0.0.0.tar.gz");
    EXPECT_EQ(fs::path(args[3]).filename(), "KorvantelInstaller_3.0.0.0.manifest");
    EXPECT_EQ(TempLeft(), std::vector<std::string>{});  // neither Updater's nor the helper's folder stays
}

TEST_F(ElevatedUpdateTest, TheRunningVersionOrAnOlderOneIsNotOfferedToTheHelper)
{
    // The stub would accept, so a refusal can't come from the elevation.
    StubPkexec("exec \"$@\"");
    for (const std::string version : {"2.9.1.0", "2.8.9.9"}) {
        PublishGood(version);
        arguments.version = version;
        EXPECT_EQ(RunElevated(), UpdateOutcome::NotNewer) << version;
        EXPECT_EQ(CurrentTarget(), "versions/2.9.1.0") << version;
    }
    EXPECT_FALSE(fs::exists(dir / "pkexec.args")) << "the helper was not run";
    EXPECT_FALSE(fs::exists(m_record));
}

TEST_F(ElevatedUpdateTest, RefusedOrCancelledElevationShowsTheInstallerFailure)
{
    PublishGood();
    // pkexec itself ends with 127 when it is not authorised and with 126 when the user closes the
    // dialog. Both have to look like a failed install.
    for (const char* behaviour : {"exit 127", "exit 126"}) {
        StubPkexec(behaviour);
        EXPECT_EQ(RunElevated(), UpdateOutcome::InstallFailed) << behaviour;
        EXPECT_EQ(CurrentTarget(), "versions/2.9.1.0") << behaviour;
        EXPECT_EQ(TempLeft(), std::vector<std::string>{}) << behaviour;
    }
    EXPECT_FALSE(fs::exists(m_record));
}

TEST_F(ElevatedUpdateTest, TheHelperVerifiesAgainAndTrustsOnlyItsOwnKey)
{
    PublishGood();
    // Between Updater's check and the helper's the package is swapped for one that a stranger
    // signed: the helper refuses it.
    SigningKey stranger;
    const std::string evil = TarGz({{"Korvantel", Kind::File, ProgramStub("6.6.6.6"), "", 0755}});
    const std::string evilManifest = SignedManifestFor(stranger, "3.0.0.0", evil);
    // In the script $1 is the helper, $2 the version, $3 the package and $4 the manifest. The
    // package is binary and travels through the shell as base64, while the manifest is plain text
    // and is written with '%s' to keep its line breaks as they are.
    StubPkexec("printf '%s' '" + Base64(std::vector<uint8_t>(evil.begin(), evil.end())) +
               "' | base64 -d > \"$3\"\nprintf '%s' '" + evilManifest + "' > \"$4\"\nexec \"$@\"");
    EXPECT_EQ(RunElevated(), UpdateOutcome::InstallFailed);
    EXPECT_EQ(CurrentTarget(), "versions/2.9.1.0");
    EXPECT_EQ(TempLeft(), std::vector<std::string>{});
}

TEST_F(ElevatedUpdateTest, TheHelperRefusesBadArgumentsOlderVersionsAndLinks)
{
    const auto write = [&](const std::string& name, const std::string& bytes) {
        WriteBytes(dir / name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return (dir / name).string();
    };
    const std::string older = TarGz({{"Korvantel", Kind::File, ProgramStub("2.0.0.0"), "", 0755}});
    const std::string newer = TarGz({{"Korvantel", Kind::File, ProgramStub("3.0.0.0"), "", 0755}});
    const std::string p2 = write("p2", older);
    const std::string m2 = write("m2", SignedManifestFor(key, "2.0.0.0", older));
    const std::string p3 = write("p3", newer);
    const std::string m3 = write("m3", SignedManifestFor(key, "3.0.0.0", newer));
    fs::create_symlink(p3, dir / "p3-link");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 1 stands for wrong arguments, here a wrong count or a version with three parts, 2
    // for a package that was refused and 0 for an installed one. The accepted case comes last
    // because it moves the current link, which the cases before it expect at 2.9.1.0.
    const Case cases[] = {
        {{}, 1},
        {{"3.0.0.0", p3}, 1},
        {{"3.0.0", p3, m3}, 1},
        {{"2.0.0.0", p2, m2}, 2},                          // not newer than the helper's own version
        {{"3.0.0.0", p2, m2}, 2},                          // manifest of another version
        {{"3.0.0.0", p2, m3}, 2},                          // package not the manifest's
        {{"3.0.0.0", (dir / "p3-link").string(), m3}, 2},  // not through a link
        {{"3.0.0.0", p3, m3}, 0},
    };
    for (const Case& c : cases) {
        // The quotes keep paths with spaces together, since system passes the text to a shell.
        std::string command = "'" + settings.helper.string() + "'";
        for (const std::string& a : c.args) command += " '" + a + "'";
        ScopedEnv tmp("TMPDIR", m_tmp.c_str());
        const int status = std::system(command.c_str());
        // system returns a wait status and not the exit code itself, so a helper ended by a signal
        // is told apart here before the code is taken out.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << command;
        EXPECT_EQ(CurrentTarget(), c.exitCode == 0 ? "versions/3.0.0.0" : "versions/2.9.1.0") << command;
    }
    // TMPDIR pointed at m_tmp during the runs, so a folder left by the helper in a refused or
    // accepted case would show up here.
    EXPECT_EQ(TempLeft(), std::vector<std::string>{});
}

}  // namespace
