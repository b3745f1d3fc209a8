/*
 * Checks the XML reader and writer, both against literal text and against each other. Read steps
 * one node forward and reports Node, End or Error, and the other calls speak of the node the
 * reader then stands on, so the tests read strictly in document order. ReadOrThrow and SkipElement
 * report bad input as XmlError instead. The writer builds a document from nested start and end
 * calls and gives it out as a string through Finish or as a file through SaveAtomically.
 */
#include "platform/Xml.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

// Views the characters of xml as bytes, without needing a terminator. The callers pass string
// literals, which outlive the reader.
std::unique_ptr<XmlReader> ReaderOf(std::string_view xml)
{
    return XmlReader::FromMemory(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
}

// Every element's name with the current text at its end tag.
std::vector<std::pair<std::wstring, std::wstring>> TextsAtEndTags(std::string_view xml)
{
    auto reader = ReaderOf(xml);
    std::vector<std::pair<std::wstring, std::wstring>> out;
    // End and Error both finish the loop, so a document that breaks off just gives a shorter list.
    // Callers should check its size before they index it.
    while (reader->Read() == XmlReader::Status::Node)
        if (reader->NodeType() == XmlNodeType::EndElement) out.emplace_back(reader->LocalName(), reader->CurrentText());
    return out;
}

}  // namespace

TEST(XmlReader, CurrentTextIsClearedAtEveryStartTag)
{
    // The end tags come in the order A, B, C, D, R, which makes five entries with the root last. C
    // also shows that outer blanks are kept and entities decoded, and D that CDATA comes through
    // as plain text.
    const auto texts = TextsAtEndTags("<R><A>first</A><B></B><C>  x &amp; y </C><D><![CDATA[<raw>]]></D></R>");
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].second, L"first");
    EXPECT_EQ(texts[1].second, L"") << "an empty element must not take the previous element's text";
    EXPECT_EQ(texts[2].second, L"  x & y ");
    EXPECT_EQ(texts[3].second, L"<raw>");
}

TEST(XmlReader, ReadsAttributesByNameAndNamespace)
{
    auto reader = ReaderOf(
        "<KorvantelFile xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type='Project' "
        "version='\xC3\xA9 1'><Empty/></KorvantelFile>");
    ASSERT_EQ(reader->Read(), XmlReader::Status::Node);
    EXPECT_TRUE(reader->IsStart(L"KorvantelFile"));
    // Goes by the namespace-qualified type attribute, the same one that is looked up by hand
    // further down.
    EXPECT_EQ(reader->XsiType(), L"Project");
    EXPECT_EQ(reader->Attribute(L"version"), L"\u00e9 1");
    EXPECT_FALSE(reader->Attribute(L"missing").has_value());
    EXPECT_FALSE(reader->IsEmptyElement());

    // Moves the reader onto the attribute, so Prefix and Value now describe it and not the
    // element. MoveToElement is needed to get back before the element is asked about again.
    ASSERT_TRUE(reader->MoveToAttribute(L"type", kXsiNamespace));
    EXPECT_EQ(reader->Prefix(), L"xsi");
    EXPECT_EQ(reader->Value(), L"Project");
    ASSERT_TRUE(reader->MoveToElement());
    EXPECT_EQ(reader->NodeType(), XmlNodeType::Element);

    ASSERT_EQ(reader->Read(), XmlReader::Status::Node);
    EXPECT_TRUE(reader->IsStart(L"Empty"));
    EXPECT_TRUE(reader->IsEmptyElement());
    // A self-closed element has no end tag node of its own, so the next node after Empty is
    // already the end of the root. Code that waits for IsEnd must ask IsEmptyElement first.
    ASSERT_EQ(reader->Read(), XmlReader::Status::Node);
    EXPECT_TRUE(reader->IsEnd(L"KorvantelFile"));
    EXPECT_EQ(reader->Read(), XmlReader::Status::End);
}

TEST(XmlReader, RefusesDtdsAndEntities)
{
    // An external entity, an entity built from another (8 times 10 characters) and an external
    // DTD: all of them are refused for having a doctype, before any entity matters.
    const char* hostile[] = {
        "<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><r>&e;</r>",
        "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]><r>&b;</r>",
        "<!DOCTYPE r SYSTEM 'http://127.0.0.1:1/x.dtd'><r/>",
    };
    for (const char* xml : hostile) {
        auto reader = ReaderOf(xml);
        XmlReader::Status status;
        // Gathers the text of every node delivered before the error, to show that no content of
        // the named file came through.
        std::wstring seen;
        while ((status = reader->Read()) == XmlReader::Status::Node) seen += reader->CurrentText();
        EXPECT_EQ(status, XmlReader::Status::Error) << xml;
        EXPECT_EQ(reader->ErrorText(), "DTD is prohibited.");
        EXPECT_EQ(seen.find(L"root:"), std::wstring::npos);
    }
}

TEST(XmlReader, MalformedXmlKeepsWhatCameBefore)
{
    auto reader = ReaderOf("<R><A>1</A><B>2</B><C>");
    std::vector<std::wstring> names;
    XmlReader::Status status;
    // The input ends with C and R still open. The nodes before that point are delivered normally,
    // and the error comes only when the reader gets there.
    while ((status = reader->Read()) == XmlReader::Status::Node)
        if (reader->NodeType() == XmlNodeType::EndElement) names.push_back(reader->LocalName());
    EXPECT_EQ(status, XmlReader::Status::Error);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A", L"B"}));
    auto cut = ReaderOf("<R><A>");
    // Puts the reader on R; SkipElement then looks for an end tag that the input does not have.
    cut->Read();
    EXPECT_THROW(cut->SkipElement(), XmlError);
    auto again = ReaderOf("not xml");
    // A plain end of the document would finish the loop without an exception and fail this check.
    EXPECT_THROW(while (again->ReadOrThrow()) {}, XmlError);
}

TEST(XmlReader, SkipElementLeavesTheReaderOnItsEndTag)
{
    auto reader = ReaderOf("<R><Skip a='1'><X><Y/></X>text</Skip><Next/></R>");
    // The first Read lands on R, the second on Skip.
    reader->Read();
    reader->Read();
    ASSERT_TRUE(reader->IsStart(L"Skip"));
    // Stops on the end tag and not behind it, so a loop that calls Read at its top goes on with
    // Next and loses no sibling. The nested X and Y and the text are passed over.
    reader->SkipElement();
    EXPECT_TRUE(reader->IsEnd(L"Skip"));
    reader->Read();
    EXPECT_TRUE(reader->IsStart(L"Next"));
}

TEST(XmlReader, FileThatCannotBeOpened)
{
    TempDir dir;
    try {
        // The missing file is reported when the reader is made, not at the first Read.
        XmlReader::FromFile(dir / "none.xml");
        FAIL();
    } catch (const XmlError& e) {
        EXPECT_STREQ(e.what(), "Unable to open file.");
    }
}

TEST(XmlWriter, WritesIndentedUtf8WithAttributesInOrder)
{
    XmlWriter w;
    // Declares the xsi prefix that XsiTypeAttribute relies on further down.
    w.StartRootWithSchemaNamespaces(L"KorvantelConfiguration");
    w.AttributeBool(L"repeatShows", false);
    w.AttributeDouble(L"scale", 0.25);
    w.AttributeInt(L"count", -3);
    w.ElementString(L"ILDAPath", L"/home/\u00e9 <&>");
    w.StartElement(L"Item");
    w.XsiTypeAttribute(L"DmxRamp");
    w.EndElement();
    // The root is still open here; Finish writes its end tag. Item got no content, so it comes out
    // self-closed.
    const std::string xml = w.Finish();
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<KorvantelConfiguration xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" repeatShows=\"false\" scale=\"0.250000\" count=\"-3\">\n"
              "  <ILDAPath>/home/\xC3\xA9 &lt;&amp;&gt;</ILDAPath>\n"
              "  <Item xsi:type=\"DmxRamp\"/>\n"
              "</KorvantelConfiguration>\n");
}

TEST(XmlWriter, RoundTripsThroughTheReaderAndReplacesFilesAtomically)
{
    TempDir dir;
    const auto path = dir / "a.xml";
    // The old content is not XML, so any of it left in the file would make the reading below fail.
    WriteBytes(path, {'o', 'l', 'd'});
    XmlWriter w;
    w.StartElement(L"A");
    w.Attribute(L"name", L"x\"y'z\u20ac");
    w.Text(L"line1\nline2");
    // Closes the open element A as well, as Finish does.
    w.SaveAtomically(path);

    auto reader = XmlReader::FromFile(path);
    ASSERT_EQ(reader->Read(), XmlReader::Status::Node);
    while (reader->NodeType() != XmlNodeType::Element) ASSERT_EQ(reader->Read(), XmlReader::Status::Node);
    EXPECT_EQ(reader->Attribute(L"name"), L"x\"y'z\u20ac");
    // Moves from the start tag to the text node, whose text is current from there on and not just
    // at the end tag.
    ASSERT_EQ(reader->Read(), XmlReader::Status::Node);
    EXPECT_EQ(reader->CurrentText(), L"line1\nline2");
}

// A character XML does not allow becomes one U+FFFD in its place, so the text around it and the
// number of characters stay as they were.
TEST(XmlWriter, WritesCharactersXmlCannotHoldAsTheReplacementCharacter)
{
    // A form feed pasted into a projector name once made the next load reject the whole file.
    const struct {
        const char* name;
        // Strings, not pointers, because the NUL case needs its length of 6 spelt out. Its literal
        // is split before the c, which would otherwise be read as part of the hex escape.
        std::wstring value;
        std::wstring expected;
    } cases[] = {
        {"form feed", L"Left\fBeam", L"Left\uFFFDBeam"},
        {"NUL and other controls", std::wstring(L"a\0b\x01\x1F" L"c", 6), L"a\uFFFDb\uFFFD\uFFFDc"},
        {"non-characters FFFE and FFFF", L"x\uFFFEy\uFFFF", L"x\uFFFDy\uFFFD"},
        {"lone surrogate", std::wstring(L"s") + wchar_t(0xD800) + L"t", L"s\uFFFDt"},
        {"allowed white space and characters kept", L"tab\tcr\rlf\n\u007F\u0085\uFFFD\U0001F600",
         L"tab\tcr\rlf\n\u007F\u0085\uFFFD\U0001F600"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir / "names.xml";
        XmlWriter w;
        w.StartRootWithSchemaNamespaces(L"Projectors");
        w.StartElement(L"Projector");
        // The same value goes through three ways of writing: attribute, ElementString and Text. In
        // an attribute a plain tab or line break would be read back as a space, and in text a
        // plain carriage return as a line feed, so the last case needs them written as character
        // references.
        w.Attribute(L"name", c.value);
        w.ElementString(L"Label", c.value);
        w.StartElement(L"Note");
        w.Text(c.value);
        w.EndElement();
        w.EndElement();
        w.StartElement(L"After");
        w.EndElement();
        w.SaveAtomically(path);

        auto reader = XmlReader::FromFile(path);
        std::vector<std::wstring> seen;
        XmlReader::Status status;
        while ((status = reader->Read()) == XmlReader::Status::Node) {
            if (reader->IsStart(L"Projector")) {
                EXPECT_EQ(reader->Attribute(L"name"), c.expected) << c.name;
            }
            // At these end tags CurrentText holds the complete text of the element just closed.
            if (reader->IsEnd(L"Label") || reader->IsEnd(L"Note")) {
                EXPECT_EQ(reader->CurrentText(), c.expected) << c.name;
            }
            if (reader->NodeType() == XmlNodeType::Element) seen.push_back(reader->LocalName());
        }
        // The checks in the loop run only for nodes that are reached, so the End status and the
        // list of names prove that the reader got through the whole file, After included.
        EXPECT_EQ(status, XmlReader::Status::End) << c.name << ": " << reader->ErrorText();
        EXPECT_EQ(seen, (std::vector<std::wstring>{L"Projectors", L"Projector", L"Label", L"Note", L"After"})) << c.name;
    }
}
