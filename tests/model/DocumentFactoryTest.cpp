/*
 * Tests the registry that finds a document reader by the end of a path or by an XML type name.
 * Kinds fills it with fake readers that open no file; each returns a FakeDocument whose name joins
 * its kind and what it was handed. A test can so call the reader it found and tell from the name
 * which one it was. The last test covers the empty registry and the registrations it must refuse.
 */
#include "model/DocumentFactory.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Text.h"
#include "platform/Xml.h"

namespace {

// A document that remembers which reader made it and from what.
class FakeDocument : public CKorvantelFile {
public:
    explicit FakeDocument(std::wstring madeBy) { name = std::move(madeBy); }
    void WriteXml(XmlWriter&) const override {}
};

DocumentFileReader FileKind(const std::wstring& kind)
{
    // The kind is captured by value, because the reader is called long after the string passed to
    // FileKind is gone.
    return [kind](const std::wstring& path) { return std::make_unique<FakeDocument>(kind + L":" + path); };
}

DocumentXmlReader XmlKind(const std::wstring& kind)
{
    // Takes the value of the node the reader stands on, so the caller must have moved it to the
    // type attribute first.
    return [kind](XmlReader& reader) { return std::make_unique<FakeDocument>(kind + L":" + reader.Value()); };
}

CDocumentKinds Kinds()
{
    CDocumentKinds kinds;
    kinds.RegisterExtension(L".ild", FileKind(L"ilda"));
    kinds.RegisterExtension(L".kvli", FileKind(L"desk"));
    // Types match exactly, so the two spellings Playlist and PlayList need a registration each.
    for (const wchar_t* type : {L"Project", L"Show", L"Playlist", L"PlayList", L"Drawing", L"Vision"})
        kinds.RegisterXmlType(type, XmlKind(type));
    return kinds;
}

TEST(DocumentKinds, ExtensionsMatchTheEndOfThePathInAnyCase)
{
    const CDocumentKinds kinds = Kinds();
    struct Case {
        const wchar_t* path;
        const wchar_t* kind;  // null: not an extension kind, the file must hold XML
    } cases[] = {
        {L"/shows/SHOW.ILD", L"ilda"},
        {L"/shows/a.show.ild", L"ilda"},
        {L".ild", L"ilda"},
        {L"/desks/desk.KVLI", L"desk"},
        {L"/projects/x.ild.xml", nullptr},
        {L"/projects/ild", nullptr},
        {L"/projects/party.kvproj", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        const DocumentFileReader* read = kinds.FindByPath(c.path);
        if (!c.kind) {
            EXPECT_EQ(read, nullptr) << WideToUtf8(c.path);
            continue;
        }
        ASSERT_NE(read, nullptr) << WideToUtf8(c.path);
        EXPECT_EQ((*read)(c.path)->name, std::wstring(c.kind) + L":" + c.path);
    }
}

TEST(DocumentKinds, XmlTypesMatchExactlyAndReadFromTheTypeAttribute)
{
    const CDocumentKinds kinds = Kinds();
    for (const wchar_t* type : {L"Project", L"Show", L"Playlist", L"PlayList", L"Drawing", L"Vision"}) {
        const std::string xml = "<KorvantelFile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"" +
                                WideToUtf8(type) + "\"/>";
        auto reader = XmlReader::FromMemory({reinterpret_cast<const uint8_t*>(xml.data()), xml.size()});
        ASSERT_TRUE(reader->ReadOrThrow());
        ASSERT_TRUE(reader->MoveToAttribute(L"type", kXsiNamespace));
        const DocumentXmlReader* read = kinds.FindByXmlType(reader->Value());
        ASSERT_NE(read, nullptr) << WideToUtf8(type);
        // For Show the name is "Show:Show": the first half comes from the registration, the second
        // from the attribute under the reader.
        EXPECT_EQ((*read)(*reader)->name, std::wstring(type) + L":" + type);
    }
    for (const wchar_t* type : {L"project", L"PROJECT", L"Project ", L"", L"KorvantelFile", L"playList"})
        EXPECT_EQ(kinds.FindByXmlType(type), nullptr) << WideToUtf8(type);
}

TEST(DocumentKinds, StartsEmptyAndRefusesDoubleOrMalformedRegistrations)
{
    CDocumentKinds kinds;
    EXPECT_TRUE(kinds.Empty());
    EXPECT_EQ(kinds.FindByPath(L"a.ild"), nullptr);
    EXPECT_EQ(kinds.FindByXmlType(L"Project"), nullptr);

    kinds = Kinds();
    EXPECT_FALSE(kinds.Empty());
    // Besides doubles, the registry refuses an extension with capitals or without its leading dot,
    // a null reader and an empty type name.
    EXPECT_THROW(kinds.RegisterExtension(L".ild", FileKind(L"again")), std::logic_error);
    EXPECT_THROW(kinds.RegisterXmlType(L"Show", XmlKind(L"again")), std::logic_error);
    EXPECT_THROW(kinds.RegisterExtension(L".ILD2", FileKind(L"upper")), std::logic_error);
    EXPECT_THROW(kinds.RegisterExtension(L"ild2", FileKind(L"no dot")), std::logic_error);
    EXPECT_THROW(kinds.RegisterExtension(L".x", nullptr), std::logic_error);
    EXPECT_THROW(kinds.RegisterXmlType(L"", XmlKind(L"unnamed")), std::logic_error);
    EXPECT_EQ((*kinds.FindByPath(L"a.ild"))(L"a.ild")->name, L"ilda:a.ild") << "the first registration stays";
}

}  // namespace
