/*
 * Drives the real updater window on an X display and checks its labels, gauge, messages and the
 * files it leaves behind. One global environment starts wx before the tests and publishes a single
 * event loop, which the tests pump by hand until a condition holds. The fixture puts an https
 * server, a signing key and a small installation under one temporary folder and points the dialog
 * at them. Tests hold the dialog through a weak reference, since it destroys itself, and take the
 * reference turning null as the end of the run.
 */
#include "updater/ui/UpdaterDialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "platform/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"
#include "tests/support/Waits.h"
#include "tests/support/WxPump.h"
#include "tests/support/XDisplayProbe.h"
#include "tests/updater/UpdaterFixtures.h"

namespace fs = std::filesystem;
using Kind = TarEntry::Kind;

namespace {

// Set in WxEnvironment::SetUp and deleted in its TearDown; PumpUntil dereferences it unchecked, so
// pump only inside a test.
wxGUIEventLoop* g_loop = nullptr;

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Static, because wx may go on using the argument array after SetUp has returned.
        static int argc = 1;
        static char name[] = "updater-gui-test";
        static char* argv[] = {name, nullptr};
        ::setenv("NO_AT_BRIDGE", "1", 1);
        // Installed before wxEntryStart, which then uses this object; wxEntryCleanup deletes it,
        // so TearDown does not.
        wxApp::SetInstance(new wxApp());
        // Before the start, so that wx's own word on a failed one reaches the test output.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        // Open until GTK has a connection of its own.
        const XDisplayProbe display;
        // A failed ASSERT returns from SetUp here, so GTK is not started without a display.
        ASSERT_TRUE(display.Connected()) << display.Problem();
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "GTK did not start on " << display.Name()
                                              << ", although its X server takes connections";
        g_loop = new wxGUIEventLoop;
        // Makes g_loop the active loop although nobody calls Run() on it, so wx code that asks for
        // the active loop finds one.
        m_activator = new wxEventLoopActivator(g_loop);
    }
    void TearDown() override
    {
        // Handles what is still queued while wx is alive. Then the activator goes before the loop
        // it refers to, and wx itself goes last.
        PumpPendingEvents(*g_loop);
        delete m_activator;
        delete g_loop;
        wxEntryCleanup();
    }

private:
    wxEventLoopActivator* m_activator = nullptr;
};

// Registered during static initialisation, before main; googletest owns the object and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

bool PumpUntil(const std::function<bool()>& done) { return PumpLoopUntil(*g_loop, done, kEventLimit); }

class UpdaterDialogTest : public ::testing::Test {
protected:
    UpdaterDialogTest()
        : pki(dir.Path()), server(pki), installation(dir / "inst", "2.9.1.0"),
          tmp("TMPDIR", (dir / "tmp").c_str()), record("UPDATER_TEST_RECORD", (dir / "restarted").c_str())
    {
        // TMPDIR points here, so a test can list exactly what the updater left in its temporary
        // folder.
        fs::create_directory(dir / "tmp");
        settings.server = server.Address();
        settings.key = key.Public();
        settings.caFile = pki.CaFile();
        settings.installRoot = installation.root;
        arguments.version = "3.0.0.0";
        arguments.programPath = installation.LaunchPath();
    }

    // Passes on arguments and settings as they stand at the call, so a test changes them first.
    // The callback records each message in place of a message box, so nothing waits for a user to
    // press OK.
    CUpdaterDialog* Open()
    {
        auto* dialog = new CUpdaterDialog(arguments, settings, [this](wxWindow* owner, const std::wstring& text) {
            messages.push_back(text);
            EXPECT_TRUE(owner && owner->IsShown());
            // An owner of another type records an empty label, which then fails the comparison
            // with the expected one.
            auto* shown = dynamic_cast<CUpdaterDialog*>(owner);
            labelsAtMessage.push_back(shown ? shown->Label()->GetLabel().ToStdWstring() : std::wstring());
        });
        dialog->Show();
        return dialog;
    }

    // Declaration order matters: pki writes its CA file into dir, server loads the certificate
    // from pki, and the later members take paths under dir. Destruction runs in reverse, so dir
    // outlives its users.
    TempDir dir;
    TestPki pki;
    TlsTestServer server;
    SigningKey key;
    TestInstallation installation;
    ScopedEnv tmp;
    ScopedEnv record;
    UpdateSettings settings;
    UpdaterArguments arguments;
    std::vector<std::wstring> messages;
    std::vector<std::wstring> labelsAtMessage;  // what the window read while each message was shown
};

TEST_F(UpdaterDialogTest, ShowsDownloadProgressAndCancelClosesItLeavingNoFiles)
{
    // 2,097,152 bytes go out as 2048 chunks with a pause of 20 ms after each, about 41 seconds in
    // all, which leaves ample time to cancel midway.
    const uint64_t length = 2 << 20;
    server.Serve("/documents/KorvantelInstaller_3.0.0.0.manifest",
                 {200, SignedManifest(key, "3.0.0.0", length, Sha256Of(""))});
    TlsTestServer::Reply slow;
    slow.slow = true;
    slow.slowLength = length;
    server.Serve("/documents/KorvantelInstaller_3.0.0.0.tar.gz", slow);

    wxWeakRef<CUpdaterDialog> dialog(Open());
    EXPECT_EQ(dialog->GetTitle(), "Korvantel Laser Show Updater");
    EXPECT_EQ(dialog->Label()->GetLabel(), "Downloading version 3.0.0.0...");
    ASSERT_TRUE(PumpUntil([&] { return dialog->Gauge()->GetValue() > 0; }));
    EXPECT_LT(dialog->Gauge()->GetValue(), CUpdaterDialog::kGaugeRange);
    EXPECT_EQ(FolderEntries(dir / "tmp").size(), 1u);

    auto* cancel = wxDynamicCast(dialog->FindWindow(wxID_CANCEL), wxButton);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->GetLabel(), "Cancel");
    // The click is handled synchronously, so the check that the window is hidden needs no pumping
    // in between.
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->ProcessWindowEvent(click);
    EXPECT_FALSE(dialog->IsShown());  // hidden at once

    // Hiding comes first and destruction later; the file checks wait for the latter.
    ASSERT_TRUE(PumpUntil([&] { return !dialog; }));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(FolderEntries(dir / "tmp"), std::vector<std::string>{});
    EXPECT_EQ(fs::read_symlink(installation.root / "current"), "versions/2.9.1.0");
    EXPECT_FALSE(fs::exists(dir / "restarted"));
}

TEST_F(UpdaterDialogTest, AFailedDownloadShowsItsMessageAndCloses)
{
    wxWeakRef<CUpdaterDialog> dialog(Open());  // the server has no package of this version
    ASSERT_TRUE(PumpUntil([&] { return !dialog; }));
    EXPECT_EQ(messages, std::vector<std::wstring>{
                            L"Unable to download the new installer.\r\n\r\nTry again later or report this propblem to Ostrel Kamb."});
    EXPECT_EQ(FolderEntries(dir / "tmp"), std::vector<std::string>{});
}

// Behind a refusal or a failure the window says what became of the version, not the step it was
// at: nothing is downloaded while a version that is not newer is refused.
TEST_F(UpdaterDialogTest, BehindItsMessageTheWindowTellsWhatBecameOfTheVersion)
{
    struct Case {
        const char* version;
        std::wstring message, label;
    } cases[] = {
        {"2.9.1.0", L"Unable to run installer.",
         L"Version 2.9.1.0 is not newer than the installed version " + Utf8ToWide(settings.runningVersion) + L"."},
        {"2.0.0.0", L"Unable to run installer.",
         L"Version 2.0.0.0 is not newer than the installed version " + Utf8ToWide(settings.runningVersion) + L"."},
        {"3.0.0.0", L"Unable to download the new installer.\r\n\r\nTry again later or report this propblem to Ostrel Kamb.",
         L"Version 3.0.0.0 could not be downloaded."},  // the server has no package of it
    };
    // The cases are chosen around this version: one equal, one older, one newer. Another default
    // would change what they test.
    ASSERT_EQ(settings.runningVersion, "2.9.1.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        messages.clear();
        labelsAtMessage.clear();
        arguments.version = c.version;
        wxWeakRef<CUpdaterDialog> dialog(Open());
        ASSERT_TRUE(PumpUntil([&] { return !dialog; }));
        EXPECT_EQ(messages, std::vector<std::wstring>{c.message});
        EXPECT_EQ(labelsAtMessage, std::vector<std::wstring>{c.label});
    }
    // The server's list is not cleared between cases, so one entry means that the two refusals
    // sent nothing.
    EXPECT_EQ(server.RequestedPaths().size(), 1u) << "only the newer version was asked for";
}

TEST_F(UpdaterDialogTest, ShowsInstallingWhileTheElevatedHelperRunsThenStartsTheNewVersion)
{
    const std::string package = TarGz({{"Korvantel", Kind::File, ProgramStub("3.0.0.0"), "", 0755}});
    server.Serve("/documents/KorvantelInstaller_3.0.0.0.tar.gz", {200, package});
    server.Serve("/documents/KorvantelInstaller_3.0.0.0.manifest", {200, SignedManifestFor(key, "3.0.0.0", package)});
    // Denies write access for every path, so the install takes the pkexec route even though the
    // test could write there itself.
    settings.canWrite = [](const fs::path&) { return false; };
    settings.helper = installation.AddHelper("2.9.1.0", key.PublicHex());
    // The stand-in pkexec waits for the test's go before it runs the helper.
    fs::create_directory(dir / "bin");
    // While the go file is missing the script loops, which holds the window at its installing
    // label long enough to be seen.
    std::ofstream(dir / "bin/pkexec") << "#!/bin/sh\nwhile [ ! -e '" << (dir / "go").string()
                                      << "' ]; do sleep 0.02; done\nexec \"$@\"\n";
    fs::permissions(dir / "bin/pkexec", fs::perms(0755));
    const std::string path = (dir / "bin").string() + ":" + std::getenv("PATH");
    ScopedEnv env("PATH", path.c_str());

    wxWeakRef<CUpdaterDialog> dialog(Open());
    ASSERT_TRUE(PumpUntil([&] { return dialog->Label()->GetLabel() == "Installing version 3.0.0.0..."; }));
    EXPECT_EQ(dialog->Gauge()->GetValue(), CUpdaterDialog::kGaugeRange);
    std::ofstream(dir / "go") << "go";
    ASSERT_TRUE(PumpUntil([&] { return !dialog; }));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(fs::read_symlink(installation.root / "current"), "versions/3.0.0.0");
    // The stub writes its version, then $0 and its arguments. A single line after the version
    // shows a start through the current link with no arguments.
    EXPECT_EQ(WaitForFile(dir / "restarted"), "3.0.0.0\n" + installation.LaunchPath().string() + "\n");
    EXPECT_EQ(FolderEntries(dir / "tmp"), std::vector<std::string>{});
}

}  // namespace
