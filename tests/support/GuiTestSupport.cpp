#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/uiaction.h>

#include <cstdlib>

#include "app/KorvantelApp.h"
#include "app/ShellRules.h"
#include "core/AppConfiguration.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/WxPump.h"
#include "tests/support/XDisplayProbe.h"
#include "ui/rules/ShellConfiguration.h"

namespace {

std::filesystem::path g_root;
wxGUIEventLoop* g_loop = nullptr;
wxEventLoopActivator* g_activator = nullptr;

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvantel-gui-XXXXXX";
        g_root = ::mkdtemp(pattern);
        // Nothing of the test may reach the real home folder: GTK, the profile and the
        // application data all live below the temporary root.
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "share"},
            {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"}, {"KORVANTEL_DATA_DIR", "data"}};
        for (const auto& [name, sub] : folders) {
            std::filesystem::create_directories(g_root / sub);
            ::setenv(name, (g_root / sub).c_str(), 1);
        }
        std::filesystem::permissions(g_root / "runtime", std::filesystem::perms::owner_all);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::setenv("NO_AT_BRIDGE", "1", 1);

        wxApp::SetInstance(new CKorvantelApp());
        static int argc = 1;
        static char name[] = "gui-test";
        static char* argv[] = {name, nullptr};
        // Logged errors go to the test output, never into a modal log window; set first, so
        // that wx's own word on a failed start reaches it too.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        // Open until GTK has a connection of its own.
        const XDisplayProbe display;
        ASSERT_TRUE(display.Connected()) << display.Problem();
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "GTK did not start on " << display.Name()
                                              << ", although its X server takes connections";
        // A failed toolkit assertion fails the test instead of waiting on a dialog nobody sees.
        wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
            ADD_FAILURE() << "wx assertion " << cond.utf8_string() << " failed in " << func.utf8_string() << " ("
                          << file.utf8_string() << ":" << line << "): " << msg.utf8_string();
        });
        g_loop = new wxGUIEventLoop;
        g_activator = new wxEventLoopActivator(g_loop);
    }
    void TearDown() override
    {
        // Without a display the toolkit never started: there is nothing of it to end.
        if (g_loop) {
            for (wxWindow* window : wxTopLevelWindows) window->Destroy();
            PumpPending();
            wxTheApp->OnExit();
            delete g_activator;
            delete g_loop;
            wxEntryCleanup();
        }
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Every test starts from a clean state, whatever ran before it in this process.
class CleanStateListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { StartFromCleanState(); }
};

[[maybe_unused]] const bool g_cleanStateListener = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanStateListener);
    return true;
}();

}  // namespace

const std::filesystem::path& TestRoot() { return g_root; }

CKorvantelApp& TestApp() { return *static_cast<CKorvantelApp*>(wxTheApp); }

void StartFromCleanState()
{
    if (!wxTheApp || !g_loop) return;
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    PumpPending();
    // A test's own fakes die with it; until the next one sets its own, quiet fakes of this
    // process answer (a real message box would wait for a click that never comes).
    static FakePrompts prompts;
    static FakeDisplays displays;
    prompts = FakePrompts();
    displays = FakeDisplays();
    TestApp().SetPrompts(&prompts);
    TestApp().SetDisplays(&displays);
    // Dropped without writing: what a test left in memory must not reach the next one.
    CAppConfiguration::SetInstance(nullptr);
    if (auto* profile = dynamic_cast<wxFileConfig*>(wxConfigBase::Get(false))) profile->DeleteAll();
    delete wxConfigBase::Set(nullptr);
    std::error_code ec;
    std::filesystem::remove(PathFromWide(shellconfig::ConfigurationFilePath()), ec);
    std::filesystem::remove(ProfileFilePath(), ec);
    // The profile wx makes on demand when none was set.
    std::filesystem::remove(PathFromWide(wxFileConfig::GetLocalFileName(wxTheApp->GetAppName()).ToStdWstring()), ec);
    // Emptied, not removed: once logging has started the log stays open for appending.
    const std::filesystem::path log = PathFromWide(GetAppDataFolder()) / "korvantel.log";
    if (std::filesystem::exists(log, ec)) std::filesystem::resize_file(log, 0, ec);
}

void LoadProgramSettings(FakePrompts& prompts, FakeDisplays& displays, const std::function<void()>& beforeConfiguration)
{
    CKorvantelApp& app = TestApp();
    app.SetPrompts(&prompts);
    app.SetDisplays(&displays);
    app.LoadProfile();
    wxConfigBase::Get()->Write(kUpdateServerKey, "");
    if (beforeConfiguration) beforeConfiguration();
    app.LoadConfiguration();
}

void PumpPending() { PumpPendingEvents(*g_loop); }

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return PumpLoopUntil(*g_loop, done, limit);
}

::testing::AssertionResult MovePointerOnto(wxUIActionSimulator& pointer, wxWindow& window,
                                           const std::function<wxPoint()>& screenPoint)
{
    if (::testing::AssertionResult ready = ReadyForInput(window); !ready) return ready;
    bool seen = false;
    auto onMotion = [&](wxMouseEvent& event) {
        event.Skip();
        const wxPoint target = window.ScreenToClient(screenPoint());
        seen = seen || (std::abs(event.GetX() - target.x) <= 1 && std::abs(event.GetY() - target.y) <= 1);
    };
    window.Bind(wxEVT_MOTION, onMotion);
    int moves = 0;
    const bool arrived = PumpUntil([&] {
        // A pointer that stands still reports nothing: it moves by a pixel each time.
        if (!seen) pointer.MouseMove(screenPoint() + wxPoint(0, moves++ % 2));
        return seen;
    });
    window.Unbind(wxEVT_MOTION, onMotion);
    if (arrived) return ::testing::AssertionSuccess();
    const wxPoint point = screenPoint();
    return ::testing::AssertionFailure() << "the window never saw the pointer at (" << point.x << ", " << point.y
                                         << "); " << DisplayInputReport();
}

bool TreeRowFullyShown(const wxTreeCtrl& tree, const wxTreeItemId& item)
{
    wxRect row;
    if (!item.IsOk() || !tree.GetBoundingRect(item, row)) return false;
    return row.GetTop() >= 0 && row.GetBottom() < tree.GetClientSize().y;
}

void SaveScreenshot(wxWindow& window, const std::string& name)
{
    const char* dir = std::getenv("KORVANTEL_SCREENSHOT_DIR");
    if (!dir) return;
    window.Raise();
    const wxRect rect = window.GetScreenRect();
    wxBitmap bitmap(rect.GetSize());
    // The server may show the window a little later: wait until its corner is drawn.
    for (int attempt = 0; attempt < 20; ++attempt) {
        window.Refresh();
        window.Update();
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        wxColour corner;
        memory.GetPixel(2, 2, &corner);
        if (corner != *wxBLACK) break;
    }
    bitmap.SaveFile(wxString(PathToWide(std::filesystem::path(dir) / (name + ".png"))), wxBITMAP_TYPE_PNG);
}
