/*
 * Checks that the application configuration survives being saved as XML and loaded again, that
 * damaged or unusual files lead to defaults or a partial result, and that the process-wide
 * instance behaves as a replaceable snapshot. The file tests work in a temporary folder: they
 * write text or save a configuration, load it, then compare the result through its XML form.
 * Damaged input is also followed to the .bad file beside the original. Several tests change state
 * of the whole process, such as the locale, the umask, the file size limit or the shared instance,
 * so they cannot run beside each other on threads of one process.
 */
#include "core/AppConfiguration.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"

namespace appconfigurationtest {

namespace fs = std::filesystem;

namespace {

// Goes through raw bytes, so comparisons with the golden files are byte for byte, line ends
// included.
std::string ReadText(const fs::path& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const fs::path& path, const std::string& text) { WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())); }

// Serves as the equality test for whole configurations: two are equal if they would be written the
// same. The path is not part of the XML, so tests compare it separately.
std::string XmlOf(const CAppConfiguration& config)
{
    XmlWriter writer;
    config.WriteXml(writer);
    return writer.Finish();
}

// KORVANTEL_TEST_DATA comes from the build and names the folder of expected files. A change to the
// written format or to a default value means changing those files too.
std::string Golden(const char* name) { return ReadText(fs::path(KORVANTEL_TEST_DATA) / name); }

// One record of every kind, each at its defaults.
CAppConfiguration WithDefaultRecords()
{
    CAppConfiguration config;
    CProjectorConfiguration projector;
    projector.Controller = std::make_unique<CProjectorController>();
    config.ProjectorConfigs.push_back(std::move(projector));
    CTtlDeviceConfiguration ttl;
    ttl.controller = std::make_shared<CTtlDeviceController>();
    config.TtlDeviceConfigs.push_back(ttl);
    CDmxDeviceConfiguration dmx;
    dmx.controller = std::make_shared<CDmxDeviceController>();
    config.DmxDeviceConfigs.push_back(dmx);
    // Controllers occur in two places: inside a device record, as above, and in these separate
    // lists at the top level.
    config.ProjectorControllers.emplace_back();
    config.TtlDeviceControllers.emplace_back();
    config.DmxDeviceControllers.emplace_back();
    return config;
}

// Every field away from its default.
CAppConfiguration Unusual()
{
    CAppConfiguration config = WithDefaultRecords();
    config.ProjectorConfigs[0].Name = L"Left";
    // Has no exact binary form, so it shows whether a value written with six decimals reads back
    // as the very same double.
    config.ProjectorConfigs[0].XScale = 0.05;
    config.ProjectorConfigs[0].CenterX = -0.5f;
    config.ProjectorConfigs[0].Controller->data = L"EtherDream 12";
    config.ProjectorConfigs[0].BlindSpots.emplace_back(10.0f, 20.0f, 0.125, 0.375);
    config.ProjectorConfigs.emplace_back();
    // A letter outside ASCII exercises the conversion to UTF-8 and back.
    config.ProjectorConfigs[1].Name = L"Right \u00e9";
    config.TtlDeviceConfigs[0].id = L"B2649552-942C-4d7e-9B4B-3564149C0EBF";
    config.TtlDeviceConfigs[0].instanceName = L"Fog";
    config.TtlDeviceConfigs[0].controller->StartBit = 5;
    config.DmxDeviceConfigs[0].id = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    config.DmxDeviceConfigs[0].controller->StartChannel = 100;
    config.ProjectorControllers[0] = CProjectorController(L"Helios", L"", 1);
    // Appended after the default record, so it is entry 1; the round-trip test looks for it there.
    config.TtlDeviceControllers.emplace_back(L"USBMicro", L"\\\\?\\hid#vid_0de7", 2);
    config.DmxDeviceControllers[0] = CDmxDeviceController(L"Lumax", L"LX", 0);
    // The ampersand has to be escaped when written and restored when read.
    config.ILDAPath = L"/home/show/ILDA & more";
    config.soundCardConfig.x = 7;
    config.soundCardConfig.i = -1;
    config.soundCardConfig.invertedGreen = false;
    config.soundCardConfig.CardName = L"Speakers (Realtek(R) Audio)";
    config.ShowAudioPanel = false;
    config.screenBlackOut = true;
    config.repeatShows = true;
    config.videoDisplay = L"\\\\.\\DISPLAY2";
    config.playlistAutoContinue = false;
    return config;
}

class AppConfigurationFile : public ::testing::Test {
protected:
    fs::path File() const { return m_dir / "Korvantel.Configuration"; }
    fs::path Bad() const { return m_dir / "Korvantel.Configuration.bad"; }
    // Replaces the file with the given text and loads it, so a test can call it repeatedly.
    std::unique_ptr<CAppConfiguration> LoadText(const std::string& text)
    {
        WriteText(File(), text);
        return CAppConfiguration::Load(PathToWide(File()));
    }
    // Load keeps the requested path even when it falls back to defaults, so a later save goes to
    // the place the user named. The path is therefore set on the expected object before comparing.
    void ExpectDefaults(const CAppConfiguration& config)
    {
        CAppConfiguration defaults;
        defaults.path = PathToWide(File());
        EXPECT_EQ(config.path, defaults.path);
        EXPECT_EQ(XmlOf(config), XmlOf(defaults));
    }

    TempDir m_dir;
};

// Leaves the root element open: a case appends its children and the closing tag, or omits the tag
// to make broken XML.
const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<KorvantelConfiguration xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">";

}  // namespace

TEST_F(AppConfigurationFile, SavedDefaultsMatchTheGoldenFiles)
{
    CAppConfiguration config;
    // Neither folder exists yet, so this also checks that Save creates the missing parents.
    config.path = PathToWide(m_dir / "new" / "folder" / "Korvantel.Configuration");
    config.Save();
    EXPECT_EQ(ReadText(m_dir / "new" / "folder" / "Korvantel.Configuration"), Golden("DefaultConfiguration.xml"));

    CAppConfiguration records = WithDefaultRecords();
    records.path = PathToWide(File());
    records.Save();
    EXPECT_EQ(ReadText(File()), Golden("DefaultRecords.xml"));
}

TEST_F(AppConfigurationFile, SaveThenLoadGivesTheSameConfiguration)
{
    // The second pass saves over the file of the first, so replacing an existing file is covered
    // as well.
    for (CAppConfiguration original : {CAppConfiguration(), Unusual()}) {
        original.path = PathToWide(File());
        original.Save();
        const auto loaded = CAppConfiguration::Load(original.path);
        EXPECT_EQ(loaded->path, original.path);
        EXPECT_EQ(XmlOf(*loaded), XmlOf(original));
        EXPECT_FALSE(fs::exists(Bad()));
    }
    // The file still holds the last configuration of the loop, the unusual one. The checks below
    // name single fields, because a field missing from the XML altogether would go unnoticed when
    // two XML texts are compared.
    const auto loaded = CAppConfiguration::Load(PathToWide(File()));
    ASSERT_EQ(loaded->ProjectorConfigs.size(), 2u);
    EXPECT_EQ(loaded->ProjectorConfigs[0].XScale, 0.05);
    EXPECT_EQ(loaded->soundCardConfig.CardName, L"Speakers (Realtek(R) Audio)");
    EXPECT_EQ(loaded->soundCardConfig.i, -1);
    EXPECT_FALSE(loaded->soundCardConfig.invertedGreen);
    // Left at its default of true, it shows that the false stored for green did not reach its
    // neighbour.
    EXPECT_TRUE(loaded->soundCardConfig.invertedBlue);
    EXPECT_EQ(loaded->videoDisplay, L"\\\\.\\DISPLAY2");
    EXPECT_EQ(loaded->TtlDeviceControllers[1].data, L"\\\\?\\hid#vid_0de7");
}

TEST_F(AppConfigurationFile, NumbersIgnoreTheProcessLocale)
{
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no comma-decimal locale on this machine";
    CAppConfiguration config = Unusual();
    config.path = PathToWide(File());
    config.Save();
    const std::string text = ReadText(File());
    const auto loaded = CAppConfiguration::Load(config.path);
    // Put back before the checks, since at() may throw and leave the test early with the comma
    // locale still set for the tests that follow.
    std::setlocale(LC_NUMERIC, old.c_str());

    // With the German locale, printf-style formatting would give 0,050000 here, and a locale-bound
    // reader would stop at the point.
    EXPECT_NE(text.find("<XScale>0.050000</XScale>"), std::string::npos);
    EXPECT_NE(text.find("<X>-0.500000</X>"), std::string::npos);
    EXPECT_NE(text.find("xScale=\"0.125000\""), std::string::npos);
    EXPECT_EQ(loaded->ProjectorConfigs.at(0).XScale, 0.05);
    EXPECT_EQ(loaded->ProjectorConfigs.at(0).CenterX, -0.5f);
    EXPECT_EQ(loaded->ProjectorConfigs.at(0).BlindSpots.at(0).yScale, 0.375);
}

TEST_F(AppConfigurationFile, AMissingFileGivesTheDefaults)
{
    const auto config = CAppConfiguration::Load(PathToWide(File()));
    ExpectDefaults(*config);
    EXPECT_FALSE(fs::exists(Bad()));
    EXPECT_FALSE(fs::exists(File())) << "loading writes nothing";
}

TEST_F(AppConfigurationFile, AFileThatFailsToLoadIsMovedAsideAndDefaultsAreUsed)
{
    // A .bad file is already there, so the first case also shows that moving a damaged file aside
    // overwrites an earlier one.
    WriteText(Bad(), "an older damaged file");
    // The first case has a valid name before the bad number, yet plain defaults are expected: a
    // value that cannot be converted discards everything read so far, unlike XML that breaks off.
    // 9999999999 does not fit in 32 bits. The last case is well-formed, but a document type
    // declaration is enough to refuse it.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"bad number", std::string(kHeader) + "<ProjectorConfigs><ProjectorConfiguration><Name>P</Name><MaxPPS>fast</MaxPPS>"
                                              "</ProjectorConfiguration></ProjectorConfigs></KorvantelConfiguration>"},
        {"number out of range", std::string(kHeader) + "<SoundCardConfig x='9999999999'/></KorvantelConfiguration>"},
        {"not XML", "this is not XML"},
        {"DTD", "<!DOCTYPE KorvantelConfiguration [<!ENTITY e 'x'>]><KorvantelConfiguration repeatShows='true'/>"},
    };
    for (const auto& c : cases) {
        // Writes the file anew on every pass, because the previous load moved it away.
        const auto config = LoadText(c.text);
        ExpectDefaults(*config);
        EXPECT_FALSE(fs::exists(File())) << c.what;
        EXPECT_EQ(ReadText(Bad()), c.text) << c.what << ": the newest damaged file replaces the older one";
    }
}

// A name that is no regular file (a pipe, a link to a device, a folder, a loop of links) is read
// as no file at once, with the reason in the log, and left as it is; the next save puts a file of
// the default mode in its place, never one with the device's rw-rw-rw-.
TEST_F(AppConfigurationFile, ANameThatIsNoRegularFileGivesTheDefaultsAndIsLogged)
{
    const fs::path log = m_dir / "log" / "korvantel.log";
    ConfigureLogFile(log);
    // The reason column is the text expected in the log. The link loop is a link to its own file
    // name, resolved in its own folder, so following it ends in ELOOP and the system's message for
    // that is expected.
    const struct {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"pipe", [&] { MakeNamedPipe(File()); }, "not a regular file"},
        {"link to a device", [&] { fs::create_symlink("/dev/zero", File()); }, "not a regular file"},
        {"folder", [&] { fs::create_directory(File()); }, "not a regular file"},
        {"loop of links", [&] { fs::create_symlink(File().filename(), File()); }, std::strerror(ELOOP)},
    };
    // Fixes the mode of newly created files: 0666 without the bits of 022 is 0644, the value
    // checked at the end of the loop.
    const mode_t saved = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case left, be it a saved file or the folder; a link is removed
        // itself, not its target.
        fs::remove_all(File());
        c.make();
        // Looks at the name without following links, so a link counts as a link and the loop does
        // not fail here.
        const fs::file_type kind = fs::symlink_status(File()).type();
        const auto config = CallBesidePipe(File(), [&] { return CAppConfiguration::Load(PathToWide(File())); });
        ExpectDefaults(*config);
        EXPECT_EQ(fs::symlink_status(File()).type(), kind) << "left as it is";
        EXPECT_FALSE(fs::exists(Bad()));
        const std::string logged = ReadText(log);
        EXPECT_NE(logged.find("WARNING Unable to load configuration " + File().string() + ": " + c.reason + "; using defaults."),
                  std::string::npos)
            << logged;
        if (kind == fs::file_type::directory) continue;  // a folder stays: the save cannot replace it
        CallBesidePipe(File(), [&] { config->Save(); });
        struct stat st {};
        // lstat shows what the name itself is now. With stat, a save that wrote through the link
        // would be judged by the link's target.
        ASSERT_EQ(::lstat(File().c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask keeps the permission bits together with setuid, setgid and sticky, so none of
        // those may be set either.
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    ::umask(saved);
}

TEST_F(AppConfigurationFile, BrokenXmlKeepsWhatCameBeforeTheBreak)
{
    // The text stops inside MaxPPS of the second projector, with four elements still open under
    // the root or including it.
    const std::string text = std::string(kHeader) +
                             "<ILDAPath>/ilda</ILDAPath><ProjectorConfigs><ProjectorConfiguration><Name>First</Name>"
                             "</ProjectorConfiguration><ProjectorConfiguration><Name>Second</Name><MaxPPS>12";
    const auto config = LoadText(text);
    EXPECT_EQ(config->ILDAPath, L"/ilda");
    // The second record counts although it was never closed, with the name that was read before
    // the break.
    ASSERT_EQ(config->ProjectorConfigs.size(), 2u);
    EXPECT_EQ(config->ProjectorConfigs[0].Name, L"First");
    EXPECT_EQ(config->ProjectorConfigs[1].Name, L"Second");
    EXPECT_EQ(ReadText(Bad()), text) << "the whole file is kept for the user";

    // The .bad file from the first half has to go, or the check for its absence below would fail.
    fs::remove(Bad());
    ExpectDefaults(*LoadText(""));
    EXPECT_FALSE(fs::exists(Bad())) << "an empty file holds nothing worth keeping";
}

TEST_F(AppConfigurationFile, RootAttributesAndSwitchesReadExactly)
{
    // A root without attributes leaves the four switches at their defaults, two false and two
    // true.
    auto config = LoadText(std::string(kHeader) + "</KorvantelConfiguration>");
    EXPECT_FALSE(config->repeatShows);
    EXPECT_FALSE(config->screenBlackOut);
    EXPECT_TRUE(config->playlistAutoContinue);
    EXPECT_TRUE(config->ShowAudioPanel);

    // Only the exact lower-case word true switches on. The last two switches default to true, so
    // their false results show that "no" and "TRUE" are applied as false and not skipped as
    // unknown.
    config = LoadText(
        "<KorvantelConfiguration repeatShows='true' screenBlackOut='True' videoDisplay='Monitor 2' playlistAutoContinue='no'>"
        "<ILDAPath>  /a  </ILDAPath><ShowAudioPanel>TRUE</ShowAudioPanel><SoundCardConfig r='9'><CardName>Card</CardName>"
        "</SoundCardConfig></KorvantelConfiguration>");
    EXPECT_TRUE(config->repeatShows);
    EXPECT_FALSE(config->screenBlackOut);
    EXPECT_EQ(config->videoDisplay, L"Monitor 2");
    EXPECT_FALSE(config->playlistAutoContinue);
    // Spaces around element text belong to the value and are kept.
    EXPECT_EQ(config->ILDAPath, L"  /a  ");
    EXPECT_FALSE(config->ShowAudioPanel);
    EXPECT_EQ(config->soundCardConfig.r, 9);
    // Not mentioned in the element, so it keeps its default while r beside it changes.
    EXPECT_EQ(config->soundCardConfig.g, 3);
    EXPECT_EQ(config->soundCardConfig.CardName, L"Card");

    // An empty element applies "" and never the previous element's text.
    config = LoadText("<KorvantelConfiguration><ShowAudioPanel>true</ShowAudioPanel><ILDAPath/><SoundCardConfig/>"
                      "<ShowAudioPanel></ShowAudioPanel></KorvantelConfiguration>");
    EXPECT_EQ(config->ILDAPath, L"");
    // The element occurs twice and the later one wins: its empty text is not "true", so the
    // earlier true is replaced.
    EXPECT_FALSE(config->ShowAudioPanel);
    EXPECT_EQ(config->soundCardConfig.CardName, L"");
}

TEST_F(AppConfigurationFile, ControllersInsideDevicesStayWithTheirDevices)
{
    // The same element names appear inside devices and in the top-level list, so the reader has to
    // go by nesting. The two TTL controllers differ in StartBit, 4 inside the device and 0 in the
    // list, which shows where each one ended up.
    const auto config = LoadText(
        "<KorvantelConfiguration><TtlDeviceConfigs><TtlDeviceConfiguration id='t' instanceName='Fog'>"
        "<TtlDeviceController name='USBMicro' data=''><StartBit>4</StartBit></TtlDeviceController></TtlDeviceConfiguration>"
        "</TtlDeviceConfigs><DmxDeviceConfigs><DmxDeviceConfiguration id='d' instanceName='Head'/></DmxDeviceConfigs>"
        "<ProjectorConfigs><ProjectorConfiguration><ProjectorController name='Helios'/></ProjectorConfiguration></ProjectorConfigs>"
        "<TtlDeviceControllers><TtlDeviceController name='USBMicro' instanceNumber='1'><StartBit>0</StartBit></TtlDeviceController>"
        "</TtlDeviceControllers></KorvantelConfiguration>");
    ASSERT_EQ(config->TtlDeviceConfigs.size(), 1u);
    ASSERT_TRUE(config->TtlDeviceConfigs[0].controller);
    EXPECT_EQ(config->TtlDeviceConfigs[0].controller->StartBit, 4);
    ASSERT_EQ(config->DmxDeviceConfigs.size(), 1u);
    EXPECT_EQ(config->DmxDeviceConfigs[0].instanceName, L"Head");
    ASSERT_EQ(config->ProjectorConfigs.size(), 1u);
    EXPECT_EQ(config->ProjectorConfigs[0].Controller->name, L"Helios");
    // The projector's nested controller must not appear in the top-level list as well.
    EXPECT_TRUE(config->ProjectorControllers.empty());
    ASSERT_EQ(config->TtlDeviceControllers.size(), 1u);
    EXPECT_EQ(config->TtlDeviceControllers[0].instanceNumber, 1);
}

TEST(AppConfiguration, FindsTheFirstProjectorOfExactlyThatName)
{
    CAppConfiguration config;
    // Entries 1 and 2 keep the default name Projector, so the lookup has two candidates and must
    // return the earlier one.
    config.ProjectorConfigs.resize(3);
    config.ProjectorConfigs[0].Name = L"Left";
    config.ProjectorConfigs[0].MaxPPS = 1;
    config.ProjectorConfigs[2].MaxPPS = 2;
    // The result points into the vector, so it holds only until the list of projectors is resized
    // or replaced.
    EXPECT_EQ(config.FindProjectorConfiguration(L"Projector"), &config.ProjectorConfigs[1]);
    EXPECT_EQ(config.FindProjectorConfiguration(L"projector"), nullptr);
    EXPECT_EQ(config.FindProjectorConfiguration(L"Left")->MaxPPS, 1);
    EXPECT_EQ(config.FindProjectorConfiguration(L"Left "), nullptr);
    // The const reference selects the const overload, which must find the same element.
    const CAppConfiguration& constant = config;
    EXPECT_EQ(constant.FindProjectorConfiguration(L"Left"), &config.ProjectorConfigs[0]);
}

TEST_F(AppConfigurationFile, FailedSavesReportAndKeepTheOldFile)
{
    CAppConfiguration old = Unusual();
    old.path = PathToWide(File());
    old.Save();
    const std::string before = ReadText(File());

    // A folder that cannot be created: the file-system error.
    WriteText(m_dir / "plain", "x");
    // The parent path runs through a regular file, so creating the folder fails before there is a
    // file to write.
    CAppConfiguration blocked;
    blocked.path = PathToWide(m_dir / "plain" / "sub" / "Korvantel.Configuration");
    EXPECT_THROW(blocked.Save(), fs::filesystem_error);

    // A file that cannot be created.
    CAppConfiguration nowhere;
    // This folder exists, but procfs lets nobody create files in it, so the failure comes from
    // opening the file. filesystem_error is a runtime_error too, so the message is what tells the
    // two failures apart.
    nowhere.path = L"/proc/self/Korvantel.Configuration";
    try {
        nowhere.Save();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error creating file writer.");
    }

    // A write that fails half-way (file size limit): the old file stays as it was.
    CAppConfiguration bigger = Unusual();
    bigger.path = old.path;
    // Fifty more projectors make the text far longer than the 100 bytes the limit allows beyond
    // the old file.
    for (int i = 0; i < 50; ++i) bigger.ProjectorConfigs.emplace_back();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that Save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers only the soft limit; the hard limit stays, so the old value can be set again without
    // privileges.
    small.rlim_cur = before.size() + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Records the outcome in a flag, so that checks and their output wait until the limit is
    // lifted; it applies to every file this process writes.
    bool threw = false;
    try {
        bigger.Save();
    } catch (const std::exception&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadText(File()), before);
    // The two entries are the old configuration and the file named plain.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path()), fs::directory_iterator()), 2) << "no temporary file is left";
}

TEST(AppConfiguration, TheProcessWideInstanceMustBeSetBeforeUse)
{
    // Clears what an earlier test in the same process may have left, so the outcome does not
    // depend on test order.
    CAppConfiguration::SetInstance(nullptr);
    EXPECT_EQ(CAppConfiguration::InstanceOrNull(), nullptr);
    try {
        CAppConfiguration::Instance();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Instance not set.");
    }
    EXPECT_THROW(CAppConfiguration::Instance(), InstanceNotSetError);

    auto config = std::make_unique<CAppConfiguration>();
    config->ILDAPath = L"/x";
    // Noted before ownership moves, to prove that the instance is the object handed over and not a
    // copy.
    CAppConfiguration* raw = config.get();
    CAppConfiguration::SetInstance(std::move(config));
    EXPECT_EQ(CAppConfiguration::Instance().get(), raw);
    EXPECT_EQ(CAppConfiguration::Instance()->ILDAPath, L"/x");
    CAppConfiguration::SetInstance(nullptr);
    EXPECT_EQ(CAppConfiguration::InstanceOrNull(), nullptr);
    EXPECT_THROW(CAppConfiguration::Edit([](CAppConfiguration&) {}), InstanceNotSetError);
}

TEST(AppConfiguration, AnEditPublishesACopyAndLeavesHeldSnapshotsAlone)
{
    auto config = std::make_unique<CAppConfiguration>();
    config->ILDAPath = L"/old";
    config->ProjectorConfigs.emplace_back().Name = L"Left";
    CAppConfiguration::SetInstance(std::move(config));
    // Stands for a thread in the middle of its work: it holds shared ownership, so the old
    // configuration outlives the edit.
    const std::shared_ptr<const CAppConfiguration> held = CAppConfiguration::Instance();

    const auto published = CAppConfiguration::Edit([](CAppConfiguration& c) {
        c.ILDAPath = L"/new";
        c.ProjectorConfigs[0].XScale = 0.5;
    });
    // Compares pointers, so Edit must return the very object it published.
    EXPECT_EQ(CAppConfiguration::Instance(), published);
    EXPECT_EQ(published->ILDAPath, L"/new");
    EXPECT_EQ(published->ProjectorConfigs[0].XScale, 0.5);
    EXPECT_EQ(held->ILDAPath, L"/old") << "a thread holding the old snapshot keeps it whole";
    EXPECT_EQ(held->ProjectorConfigs[0].XScale, 0.25);

    // The editor changes its copy and then throws. The half-changed copy is dropped, the exception
    // reaches the caller, and the path stays /new from the edit before.
    EXPECT_THROW(CAppConfiguration::Edit([](CAppConfiguration& c) {
        c.ILDAPath = L"/half";
        throw std::runtime_error("editor failed");
    }), std::runtime_error);
    EXPECT_EQ(CAppConfiguration::Instance()->ILDAPath, L"/new") << "a failed edit publishes nothing";
    // Leaves no instance behind for tests that run later in this process.
    CAppConfiguration::SetInstance(nullptr);
}

}  // namespace appconfigurationtest
