/*
 * Saves documents derived from CKorvantelFile with SaveDocument and reads them back through an
 * XmlReader. A small document class supplies WriteXml for saving and a reader constructor for
 * loading. One test follows name and comments to disk and back; another makes a save fail and
 * checks that the document's path and modified flag and the earlier file stay as they were.
 */
#include "model/KorvantelFile.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/Xml.h"
#include "tests/support/TempDir.h"

namespace {

// The smallest document: a name and comment lines, as the document classes write theirs.
class NoteDocument : public CKorvantelFile {
public:
    NoteDocument() = default;
    // From a reader on the root element, as the document factory hands it over.
    explicit NoteDocument(XmlReader& reader)
    {
        // Must come before the loop: the reader still stands on the root's start tag here, and
        // reading on leaves its attributes behind.
        if (auto v = reader.Attribute(L"korvantelVersion")) version = *v;
        std::vector<std::wstring> lines;
        while (reader.ReadOrThrow()) {
            if (reader.IsEnd(L"Name")) name = reader.CurrentText();
            if (reader.IsEnd(L"string")) lines.push_back(reader.CurrentText());
            if (reader.IsEnd(L"Comments")) comments = lines;
        }
    }

    void WriteXml(XmlWriter& writer) const override
    {
        // Attributes have to precede the first child, since they go into the root start tag that
        // SaveDocument has already opened.
        writer.XsiTypeAttribute(L"Playlist");
        writer.AttributeInt(L"count", 3);
        writer.ElementString(L"Name", name);
        writer.StartElement(L"Comments");
        for (const std::wstring& line : comments) writer.ElementString(L"string", line);
        writer.EndElement();
    }
};

}  // namespace

TEST(KorvantelFile, NewDocumentHasNoVersionPathOrFolder)
{
    NoteDocument doc;
    EXPECT_FALSE(doc.modified);
    EXPECT_TRUE(doc.version.empty());
    EXPECT_TRUE(doc.filePath.empty());
    EXPECT_TRUE(doc.folder.empty());
    EXPECT_TRUE(doc.views.empty());
}

TEST(KorvantelFile, SavedDocumentHasTheRootConventionAndReadsBack)
{
    TempDir dir;
    NoteDocument doc;
    // The accented letter, the angle brackets and the ampersand below need encoding or escaping,
    // and must come back unchanged.
    doc.name = L"Sh\u00f6w <1>";
    doc.comments = {L"first & line", L""};
    doc.modified = true;
    SaveDocument(doc, dir.Wide("a.kvll"));

    EXPECT_EQ(doc.filePath, dir.Wide("a.kvll"));
    EXPECT_EQ(doc.folder, PathToWide(dir.Path()));
    EXPECT_FALSE(doc.modified);

    const std::vector<uint8_t> bytes = ReadWholeFile(dir / "a.kvll");
    const std::string text(bytes.begin(), bytes.end());
    // With position 0, rfind can match only at the very start, so the declaration must open the
    // file.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << text;
    EXPECT_NE(text.find("<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" korvantelVersion=\"2.9.1.0\" "
                        "xsi:type=\"Playlist\" count=\"3\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  <Name>"), std::string::npos) << "indented: " << text;

    auto reader = XmlReader::FromFile(dir / "a.kvll");
    // Skips the declaration; if no element turns up, the loop ends and the assertion below stops
    // the test.
    while (reader->ReadOrThrow() && reader->NodeType() != XmlNodeType::Element) {
    }
    ASSERT_TRUE(reader->IsStart(L"KorvantelFile"));
    EXPECT_EQ(reader->XsiType(), L"Playlist");
    NoteDocument back(*reader);
    EXPECT_EQ(back.version, L"2.9.1.0");
    EXPECT_EQ(back.name, doc.name);
    EXPECT_EQ(back.comments, doc.comments);
}

TEST(KorvantelFile, FailedSaveKeepsTheOldFileAndThePath)
{
    TempDir dir;
    NoteDocument doc;
    doc.name = L"old";
    SaveDocument(doc, dir.Wide("a.kvll"));
    const std::vector<uint8_t> before = ReadWholeFile(dir / "a.kvll");

    doc.name = L"new";
    doc.modified = true;
    // Nothing has created the folder "missing" in the temporary directory, so the save has to
    // throw.
    EXPECT_ANY_THROW(SaveDocument(doc, dir.Wide("missing/b.kvll")));
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.filePath, dir.Wide("a.kvll"));
    EXPECT_EQ(ReadWholeFile(dir / "a.kvll"), before);
}
