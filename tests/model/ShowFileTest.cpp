/*
 * Checks how a show document is saved, read back, upgraded from an old release's form and led to
 * its frame file. Reading goes through ReadShow, which stops the XML reader on the root's type
 * attribute before it builds the show, and saved documents are read from disk by the same path.
 * The conversion tests share OldShow, a temporary folder with a show and a compressed ILDA file,
 * and compare the folder's files before and after. Failures are checked by their exact text,
 * because those texts are part of the expected behaviour.
 */
#include "model/ShowFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/CompressedFile.h"
#include "core/IldaFile.h"
#include "model/ShowFrameData.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

// The start tag is left open, with no closing bracket, so each test can append its own attributes
// before ending it with "/>" or ">" and content.
constexpr const char* kRoot =
    "<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Show\"";

// A show read as the document factory hands it over: the reader on the root's xsi:type.
std::unique_ptr<CShowFile> ReadShow(const std::string& xml)
{
    // The reader is given a pointer into the caller's string, so that string has to live until the
    // show is built. The loop passes over whatever precedes the root element, such as an XML
    // declaration. A missing type is reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    auto reader = XmlReader::FromMemory({reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
    while (reader->ReadOrThrow() && reader->NodeType() != XmlNodeType::Element) {
    }
    EXPECT_TRUE(reader->MoveToAttribute(L"type", kXsiNamespace));
    return std::make_unique<CShowFile>(*reader);
}

std::unique_ptr<CShowFile> ReadShowFile(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return ReadShow(std::string(bytes.begin(), bytes.end()));
}

void FillShow(CShowFile& show)
{
    // The values are picked to be easy to lose on the way through XML: markup characters and
    // accents in the name, empty strings between filled ones, a negative offset, and two TTL
    // devices of one id of which only the first has a controller.
    show.name = L"Opening <night> & \u00e9t\u00e9";
    show.comments = {L"first", L"", L"third"};
    show.id = L"0F8FAD5B-D9CB-469F-A165-70867728950E";
    show.audioFile = L"music.mp3";
    show.frameFile = L"show.kvlf";
    show.frameRate = 24;
    show.duration = 185000;
    show.offset = -250;
    show.ProjectorNames = {L"Left", L"", L"Right"};
    auto ttl = std::make_unique<CTtlDeviceConfiguration>();
    ttl->id = L"ttl-type";
    ttl->instanceName = L"Smoke";
    ttl->controller = std::make_shared<CTtlDeviceController>(L"USBMicro", L"U401", 2);
    ttl->controller->StartBit = 3;
    show.TtlDeviceConfigurations.push_back(std::move(ttl));
    auto second = std::make_unique<CTtlDeviceConfiguration>();
    second->id = L"ttl-type";
    second->instanceName = L"Shutter";
    show.TtlDeviceConfigurations.push_back(std::move(second));
    CDmxDeviceConfiguration dmx;
    dmx.id = L"dmx-def";
    dmx.instanceName = L"Mover";
    show.DmxDeviceConfigurations.push_back(dmx);
}

}  // namespace

TEST(ShowFile, SavedShowReadsBackEveryField)
{
    TempDir dir;
    CShowFile show;
    FillShow(show);
    SaveDocument(show, dir.Wide("a.kvls"));
    const auto back = ReadShowFile(dir / "a.kvls");
    // FillShow sets no version; the saved document is expected to carry that of the running
    // application.
    EXPECT_EQ(back->version, Utf8ToWide(AppVersion));
    EXPECT_EQ(back->name, show.name);
    EXPECT_EQ(back->comments, show.comments);
    EXPECT_EQ(back->id, show.id);
    EXPECT_EQ(back->audioFile, show.audioFile);
    EXPECT_EQ(back->frameFile, show.frameFile);
    EXPECT_EQ(back->frameRate, 24);
    EXPECT_EQ(back->duration, 185000);
    EXPECT_EQ(back->offset, -250);
    EXPECT_EQ(back->ProjectorNames, show.ProjectorNames);
    ASSERT_EQ(back->TtlDeviceConfigurations.size(), 2u);
    // The list holds pointers, so both sides are dereferenced to compare the devices' contents
    // instead of their addresses.
    EXPECT_EQ(*back->TtlDeviceConfigurations[0], *show.TtlDeviceConfigurations[0]);
    EXPECT_EQ(*back->TtlDeviceConfigurations[1], *show.TtlDeviceConfigurations[1]);
    ASSERT_TRUE(back->TtlDeviceConfigurations[0]->controller);
    EXPECT_EQ(back->TtlDeviceConfigurations[0]->controller->StartBit, 3);
    EXPECT_FALSE(back->TtlDeviceConfigurations[1]->controller);
    ASSERT_EQ(back->DmxDeviceConfigurations.size(), 1u);
    EXPECT_EQ(back->DmxDeviceConfigurations[0], show.DmxDeviceConfigurations[0]);
}

TEST(ShowFile, ReadsWhatOlderWritersLeaveOut)
{
    // No device lists, a device outside its list, a rate with trailing text, broken XML at the end.
    const auto show = ReadShow(std::string(kRoot) +
                               " korvantelVersion=\"1.8.2.0\" frameRate=\"30fps\" duration=\" 1200\">"
                               "<Name>N</Name><ProjectorNames><string>P</string></ProjectorNames>"
                               "<TtlDeviceConfiguration id=\"t\" instanceName=\"loose\"/>"
                               "<Comments><string>c</string></Comments><Name>broken");
    // Numbers are read as stoi reads them: leading blanks are skipped and reading stops at the
    // first character that is no digit, so "30fps" gives 30 and " 1200" gives 1200. The unfinished
    // second Name must neither throw nor replace the N read before it.
    EXPECT_EQ(show->version, L"1.8.2.0");
    EXPECT_EQ(show->frameRate, 30);
    EXPECT_EQ(show->duration, 1200);
    EXPECT_EQ(show->name, L"N");
    EXPECT_EQ(show->ProjectorNames, std::vector<std::wstring>{L"P"});
    EXPECT_EQ(show->comments, std::vector<std::wstring>{L"c"});
    ASSERT_EQ(show->TtlDeviceConfigurations.size(), 1u);
    EXPECT_EQ(show->TtlDeviceConfigurations[0]->instanceName, L"loose");
    EXPECT_TRUE(show->DmxDeviceConfigurations.empty());
}

TEST(ShowFile, BadNumbersFailWithTheConversionTexts)
{
    // Each text sits alone in an otherwise plain root. "x30" has no digit at its start, while
    // 99999999999 has digits but exceeds the 32-bit limit of 2147483647, hence the two different
    // messages.
    struct Case {
        const char* attribute;
        const char* error;
    } cases[] = {
        {"frameRate=\"x30\"", "invalid stoi argument"},
        {"duration=\"\"", "invalid stoi argument"},
        {"offset=\"99999999999\"", "stoi argument out of range"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorText([&] { ReadShow(std::string(kRoot) + " " + c.attribute + "/>"); }), c.error) << c.attribute;
    }
}

namespace {

// An old show: a compressed ILDA frame file of three frames beside the show document.
struct OldShow {
    TempDir dir;
    CShowFile show;
    std::vector<uint8_t> oldBytes;

    OldShow()
    {
        show.frameFile = L"frames.kvlf";
        show.frameRate = 25;
        show.version = L"1.8.0.0";
        show.filePath = dir.Wide("old.kvls");
        show.folder = PathToWide(dir.Path());
        {
            // The inner block ends the writer's life before the file is read. The plain file stays
            // beside the compressed one, so a test can later decode it as the reference for the
            // converted frames.
            CIldaFileWriter writer(dir.Wide("plain.ild"), 5, 3);
            for (int f = 0; f < 3; ++f) {
                LaserFrame frame;
                frame.isEmpty = false;
                frame.points = {P(f, 10, 0, Rgb(255, 0, 0)), P(-f, -10, 0, Rgb(0, 0, 9))};
                writer.WriteFrame(frame);
            }
            writer.Close();
        }
        WriteCompressedFile(ReadBytes(dir / "plain.ild"), dir.Wide("frames.kvlf"));
        oldBytes = ReadBytes(dir / "frames.kvlf");
    }
};

}  // namespace

TEST(ShowFile, ConvertingAnOldShowRewritesItsFrameFileAndSavesTheShow)
{
    OldShow old;
    ConvertOldShow(old.show);
    EXPECT_EQ(ReadBytes(old.dir / "frames.old"), old.oldBytes);
    EXPECT_EQ(old.show.ProjectorNames, std::vector<std::wstring>{L"Main Projector"});
    EXPECT_FALSE(old.show.id.empty());

    const auto saved = ReadShowFile(old.dir / "old.kvls");
    EXPECT_EQ(saved->version, Utf8ToWide(AppVersion)) << "the next open must not convert again";
    EXPECT_EQ(saved->id, old.show.id);
    // A show read from bytes alone has not been told its folder, which is needed to find the frame
    // file by its bare name.
    saved->folder = old.show.folder;
    const auto data = LoadShowFrameData(*saved);
    const IldaFile ilda = ReadIldaFile(old.dir.Wide("plain.ild"));
    ASSERT_EQ(ilda.frames.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        // At 25 frames a second frame f lies at f x 40 ms: 0, 40 and 80. Loaded frames repeat a
        // dark first point, so the expected points get the same extra point when their first
        // colour is 0.
        std::vector<LaserPoint> expected = ilda.frames[size_t(f)].points;
        if (expected.at(0).colour == 0) expected.insert(expected.begin(), expected[0]);
        EXPECT_EQ(data->GetFrameAt(f * 40, 0).points, expected) << f;
    }
}

TEST(ShowFile, ConversionWritesNothingOutsideTheShowFolder)
{
    OldShow old;
    const std::filesystem::path outside = old.dir / "elsewhere";
    std::filesystem::create_directory(outside);
    std::filesystem::rename(old.dir / "frames.kvlf", outside / "frames.kvlf");
    struct Case {
        const char* frameFile;
        bool link;  // frames.kvlf in the folder is a link to the file outside
    } cases[] = {{"elsewhere/frames.kvlf", false}, {"..\\frames.kvlf", false}, {"frames.kvlf", true}};
    // A path into a subfolder, a path to the parent and a link leading out all have to fail before
    // anything is written. The file outside keeps its bytes, no backup appears beside it, and
    // old.kvls, which OldShow never creates, must still be absent.
    for (const Case& c : cases) {
        std::filesystem::remove(old.dir / "frames.kvlf");
        if (c.link) std::filesystem::create_symlink(outside / "frames.kvlf", old.dir / "frames.kvlf");
        old.show.frameFile = Utf8ToWide(c.frameFile);
        EXPECT_EQ(ErrorText([&] { ConvertOldShow(old.show); }), "Unable to open file.") << c.frameFile;
        EXPECT_EQ(ReadBytes(outside / "frames.kvlf"), old.oldBytes) << c.frameFile;
        EXPECT_FALSE(std::filesystem::exists(outside / "frames.old")) << c.frameFile;
        EXPECT_FALSE(std::filesystem::exists(old.dir / "old.kvls")) << c.frameFile;
    }
}

TEST(ShowFile, ConversionRefusesAFrameRateOfZeroOrLess)
{
    OldShow old;
    // The whole conversion and the frame file step are called separately, since each has to refuse
    // the rate itself. The checks after the loop show that the refusal comes before the backup or
    // the rewrite.
    for (int32_t rate : {0, -30}) {
        old.show.frameRate = rate;
        EXPECT_EQ(ErrorText([&] { ConvertOldShow(old.show); }), "Invalid frame rate.");
        EXPECT_EQ(ErrorText([&] { ConvertOldShowFrameFile(old.dir.Wide("frames.kvlf"), rate); }), "Invalid frame rate.");
    }
    EXPECT_EQ(ReadBytes(old.dir / "frames.kvlf"), old.oldBytes);
    EXPECT_FALSE(std::filesystem::exists(old.dir / "frames.old"));
}

TEST(ShowFile, FrameFileNamesWrittenOnWindowsAreFound)
{
    TempDir dir;
    // One byte is enough, as only the path is resolved and the content is not read. The result has
    // to carry the spelling found on disk, not the one in the show, or a file system that tells
    // case apart would not open it.
    WriteBytes(dir / "Show Frames.KVLF", {1});
    CShowFile show;
    show.folder = PathToWide(dir.Path());
    show.frameFile = L"show frames.kvlf";
    EXPECT_EQ(ShowFrameFilePath(show), dir.Wide("Show Frames.KVLF"));
    // The frame file has to be a plain name within the show's folder, so names with either kind of
    // separator and the parent folder itself are refused.
    for (const wchar_t* bad : {L"a\\b.kvlf", L"../b.kvlf", L"", L".."}) {
        show.frameFile = bad;
        EXPECT_EQ(ErrorText([&] { ShowFrameFilePath(show); }), "Unable to open file.") << WideToUtf8(bad);
    }
}
