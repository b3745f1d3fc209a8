/*
 * Checks how a file on disk becomes a document object. A CDocumentKinds table is filled first;
 * CreateDocumentFromFile then reads the file, picks the kind, for XML by the root's xsi:type, and
 * returns the document with its path and folder set. Failures come as exceptions, and the tests
 * compare their exact texts. Each test writes its own files into a temporary folder.
 */
#include "model/DocumentFactory.h"

#include <gtest/gtest.h>

#include <string>

#include "model/ModelDocumentKinds.h"
#include "model/ShowFile.h"
#include "platform/Text.h"
#include "playback/InteractiveFile.h"
#include "playback/PlaybackDocumentKinds.h"
#include "playback/Playlist.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

// Holds what the two register functions add and nothing else. Drawing and Vision are not among
// them, which the failure cases below count on.
CDocumentKinds ProgramKinds()
{
    CDocumentKinds kinds;
    RegisterModelDocumentKinds(kinds);
    RegisterPlaybackDocumentKinds(kinds);
    return kinds;
}

// The root tag is left open before rest, so a caller's own rest must start with a blank for more
// attributes or with > for content, and must close the element itself. The default closes it at
// once.
std::string Root(const std::string& type, const std::string& rest = "/>")
{
    return "<?xml version=\"1.0\"?>\n<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:type=\"" + type + "\" korvantelVersion=\"2.9.1.0\"" + rest;
}

// Writes exactly the characters of text, so an empty string gives a file of zero bytes.
void Write(const TempDir& dir, const std::string& name, const std::string& text)
{
    WriteBytes(dir / name, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

TEST(CreateDocumentFromFile, EachRegisteredKindGivesItsDocumentWithPathAndFolder)
{
    TempDir dir;
    const CDocumentKinds kinds = ProgramKinds();
    Write(dir, "a.kvls", Root("Show", " frameRate=\"25\"><Name>S</Name></KorvantelFile>"));
    Write(dir, "b.kvll", Root("Playlist", "><Shows><string>/x.kvls</string></Shows></KorvantelFile>"));
    // The type decides here, not the name: PlayList is a second accepted spelling, and the file
    // ends in plain .xml.
    Write(dir, "c.xml", Root("PlayList", "><Shows><string>/y.kvls</string></Shows></KorvantelFile>"));
    // This kind is not XML, and the capital letters show that the case of the extension does not
    // matter.
    WriteBytes(dir / "d.KVLI", {1, 40, 2, 'P', 0});

    const auto show = CreateDocumentFromFile(dir.Wide("a.kvls"), kinds);
    // The cast shows which class the table created. A wrong class gives null, so the assertion has
    // to stop the test before the pointer is used.
    const auto* asShow = dynamic_cast<CShowFile*>(show.get());
    ASSERT_NE(asShow, nullptr);
    EXPECT_EQ(asShow->frameRate, 25);
    EXPECT_EQ(asShow->name, L"S");
    EXPECT_EQ(asShow->version, L"2.9.1.0");
    EXPECT_EQ(asShow->filePath, dir.Wide("a.kvls"));
    EXPECT_EQ(asShow->folder, PathToWide(dir.Path()));

    for (auto [file, path] : {std::pair{"b.kvll", L"/x.kvls"}, {"c.xml", L"/y.kvls"}}) {
        const auto doc = CreateDocumentFromFile(dir.Wide(file), kinds);
        const auto* playlist = dynamic_cast<CPlaylist*>(doc.get());
        ASSERT_NE(playlist, nullptr) << file;
        EXPECT_EQ(playlist->showPaths, std::vector<std::wstring>{path});
    }

    const auto desk = CreateDocumentFromFile(dir.Wide("d.KVLI"), kinds);
    const auto* asDesk = dynamic_cast<CInteractiveFile*>(desk.get());
    ASSERT_NE(asDesk, nullptr);
    // Stops the test before pages[0] is touched if the page was not read.
    ASSERT_EQ(asDesk->pages.size(), 1u);
    EXPECT_EQ(asDesk->pages[0].name, L"P");
    EXPECT_EQ(asDesk->filePath, dir.Wide("d.KVLI"));
}

TEST(CreateDocumentFromFile, FilesThatAreNoDocumentFailWithTheFactoryMessages)
{
    TempDir dir;
    const CDocumentKinds kinds = ProgramKinds();
    // The two main texts split the cases. "Invalid file." means no readable KorvantelFile root was
    // found; "Invalid Korvantel file type." means the root is there but its type is unknown,
    // missing, in the wrong case or outside the xsi namespace. Errors raised while a known kind
    // reads its content, such as a bad number, keep their own text.
    struct Case {
        const char* name;
        std::string content;
        const char* error;
    } cases[] = {
        {"empty.kvls", "", "Invalid file."},
        {"blank.kvls", "   \n", "Invalid file."},
        {"root.kvls", "<Show xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Show\"/>", "Invalid file."},
        {"lower.kvlp", Root("project"), "Invalid Korvantel file type."},
        {"other.kvls", Root("Movie"), "Invalid Korvantel file type."},
        {"untyped.kvls", "<KorvantelFile korvantelVersion=\"2.9.1.0\"/>", "Invalid Korvantel file type."},
        {"plaintype.kvls", "<KorvantelFile type=\"Show\"/>", "Invalid Korvantel file type."},
        {"doctype.kvls", "<!DOCTYPE KorvantelFile [<!ENTITY e SYSTEM \"/etc/passwd\">]>" + Root("Show", "><Name>&e;</Name></KorvantelFile>"),
         "Invalid file."},
        {"broken.kvls", "<KorvantelFile", "Invalid file."},
        {"badnumber.kvls", Root("Show", " frameRate=\"fast\"/>"), "invalid stoi argument"},
        {"gone.kvlp", Root("Project", "><IldaFileCache><string>gone.ild</string></IldaFileCache></KorvantelFile>"),
         "The following files are corrupt or missing.\r\ngone.ild\r\n"},
        // Kinds these tables do not hold are no documents to them, whatever the program knows.
        {"d.kvld", Root("Drawing"), "Invalid Korvantel file type."},
        {"v.kvlv", Root("Vision"), "Invalid Korvantel file type."},
        {"frames.ILD", "ILDA", "Invalid file."},
    };
    for (const Case& c : cases) {
        Write(dir, c.name, c.content);
        EXPECT_EQ(ErrorText([&] { CreateDocumentFromFile(dir.Wide(c.name), kinds); }), c.error) << c.name;
    }
    // A missing file gives the same text for an XML kind and for the binary one.
    EXPECT_EQ(ErrorText([&] { CreateDocumentFromFile(dir.Wide("missing.kvls"), kinds); }), "Unable to open file.");
    EXPECT_EQ(ErrorText([&] { CreateDocumentFromFile(dir.Wide("missing.kvli"), kinds); }), "Unable to open file.");
    // Uses empty.kvls as written by the loop above, so it has to come after it. Even without any
    // registered kind the empty content is what gets reported.
    EXPECT_EQ(ErrorText([&] { CreateDocumentFromFile(dir.Wide("empty.kvls"), CDocumentKinds()); }), "Invalid file.");
}

TEST(CreateDocumentFromFile, TheOpenedStepRunsOnceThePathIsSet)
{
    TempDir dir;
    CDocumentKinds kinds;
    std::wstring seenFolder;
    // The third argument is the opened step. It copies the folder as it is at that moment, so
    // seenFolder would stay empty if the step ran before the path was set. Any document class
    // would do for this.
    kinds.RegisterXmlType(
        L"Project", [](XmlReader& reader) { return std::make_unique<CShowFile>(reader); },
        [&](CKorvantelFile& document) { seenFolder = document.folder; });
    Write(dir, "p.kvlp", Root("Project"));
    // The returned document is dropped; only what the opened step saw counts.
    CreateDocumentFromFile(dir.Wide("p.kvlp"), kinds);
    EXPECT_EQ(seenFolder, PathToWide(dir.Path()));
}
