/*
 * Reads and writes XML through libxml2's streaming reader and writer, converting between wide text
 * and UTF-8 at each call. The reader steps node by node with Read, which maps libxml2's node types
 * to a smaller set, refuses document type declarations and remembers the first error. The writer
 * builds the whole document in memory; Finish closes it and SaveAtomically passes the bytes to a
 * file. Failures to create a reader or writer, and failed writer calls, surface as XmlError.
 */
#include "platform/Xml.h"

#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <cstring>
#include <mutex>

#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

namespace {

// libxml2 reports errors through callbacks; a silent handler keeps them off standard error.
void SilentError(void*, const char*, ...) {}

// Parser setup runs once per process, but the error handler is set on each call because libxml2
// keeps it per thread.
void InitLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    xmlSetGenericErrorFunc(nullptr, SilentError);
}

// The pointer is valid only while s lives. A temporary passed to it lasts until the end of the
// full expression, long enough for the libxml2 call around it.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Null becomes empty text, so callers that must tell a missing value from an empty one check for
// null first.
std::wstring W(const xmlChar* s) { return s ? Utf8ToWide(reinterpret_cast<const char*>(s)) : std::wstring(); }

// Text for the writer: characters XML 1.0 cannot hold (controls but tab, LF and CR, lone
// surrogates, U+FFFE and U+FFFF) become U+FFFD, so a written file always reads back whole.
std::string XmlUtf8(std::wstring_view text)
{
    std::wstring safe(text);
    for (wchar_t& c : safe) {
        const auto u = static_cast<char32_t>(c);
        // The gap between 0xD7FF and 0xE000 is the surrogate range, so a lone surrogate is
        // replaced here.
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                             (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
        if (!allowed) c = static_cast<wchar_t>(0xFFFD);
    }
    return WideToUtf8(safe);
}

// Forbids network access and mutes reports. Entity substitution is not requested, so entity
// references arrive as nodes that Read can refuse.
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

}  // namespace

// The destructor's body runs before the members are destroyed, so the reader is freed while the
// bytes it points into still exist.
struct XmlReader::Impl {
    xmlTextReaderPtr reader = nullptr;
    std::vector<uint8_t> bytes;  // the document, kept alive while the reader reads it
    ~Impl()
    {
        if (reader) xmlFreeTextReader(reader);
    }
};

XmlReader::XmlReader(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
XmlReader::~XmlReader() = default;

// A file that cannot be read is reported as XmlError, so callers handle one exception type for
// opening and parsing.
std::unique_ptr<XmlReader> XmlReader::FromFile(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadWholeFile(path, uint64_t(1) << 30);
    } catch (const FileError&) {
        throw XmlError("Unable to open file.");
    }
    auto impl = std::make_unique<Impl>();
    // The bytes move into impl before their address is taken; the reader keeps that address and
    // does not copy the document.
    impl->bytes = std::move(bytes);
    InitLibxml();
    static const char kEmpty[] = "";
    // An empty vector may return a null data pointer, so a valid address goes with the length of
    // 0.
    const char* data = impl->bytes.empty() ? kEmpty : reinterpret_cast<const char*>(impl->bytes.data());
    impl->reader = xmlReaderForMemory(data, static_cast<int>(impl->bytes.size()), path.c_str(), nullptr, kReaderOptions);
    if (!impl->reader) throw XmlError("Unable to create XML reader.");
    // Swallows this reader's error reports; a parse failure still shows as a negative result in
    // Read.
    xmlTextReaderSetStructuredErrorHandler(impl->reader, [](void*, xmlErrorPtr) {}, nullptr);
    return std::unique_ptr<XmlReader>(new XmlReader(std::move(impl)));
}

std::unique_ptr<XmlReader> XmlReader::FromMemory(std::span<const uint8_t> bytes)
{
    auto impl = std::make_unique<Impl>();
    // Copied, so the caller's span may go away once this returns.
    impl->bytes.assign(bytes.begin(), bytes.end());
    InitLibxml();
    static const char kEmpty[] = "";
    const char* data = impl->bytes.empty() ? kEmpty : reinterpret_cast<const char*>(impl->bytes.data());
    impl->reader = xmlReaderForMemory(data, static_cast<int>(impl->bytes.size()), nullptr, nullptr, kReaderOptions);
    if (!impl->reader) throw XmlError("Unable to create XML reader.");
    xmlTextReaderSetStructuredErrorHandler(impl->reader, [](void*, xmlErrorPtr) {}, nullptr);
    return std::unique_ptr<XmlReader>(new XmlReader(std::move(impl)));
}

// Text and CDATA count as one type, as do both kinds of whitespace. Comments, processing
// instructions and the like become Other.
void XmlReader::UpdateType()
{
    switch (xmlTextReaderNodeType(m_impl->reader)) {
    case XML_READER_TYPE_ELEMENT: m_type = XmlNodeType::Element; break;
    case XML_READER_TYPE_END_ELEMENT: m_type = XmlNodeType::EndElement; break;
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA: m_type = XmlNodeType::Text; break;
    case XML_READER_TYPE_WHITESPACE:
    case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: m_type = XmlNodeType::Whitespace; break;
    default: m_type = XmlNodeType::Other; break;
    }
}

XmlReader::Status XmlReader::Read()
{
    // An error is final: later calls return it again without touching the reader.
    if (!m_error.empty()) return Status::Error;
    const int rc = xmlTextReaderRead(m_impl->reader);
    if (rc == 0) {
        m_type = XmlNodeType::None;
        return Status::End;
    }
    if (rc < 0) {
        m_type = XmlNodeType::None;
        m_error = "The XML is malformed.";
        return Status::Error;
    }
    // The raw type is tested because UpdateType would fold these nodes into Other.
    const int nodeType = xmlTextReaderNodeType(m_impl->reader);
    if (nodeType == XML_READER_TYPE_DOCUMENT_TYPE || nodeType == XML_READER_TYPE_ENTITY_REFERENCE ||
        nodeType == XML_READER_TYPE_ENTITY) {
        m_type = XmlNodeType::None;
        m_error = "DTD is prohibited.";
        return Status::Error;
    }
    UpdateType();
    // A start tag clears m_text and a text node replaces it, while an end tag leaves it alone. For
    // <a>12</a> it therefore still holds "12" at the end tag; with a comment between two runs of
    // text, only the second run remains.
    if (m_type == XmlNodeType::Element) {
        m_text.clear();
    } else if (m_type == XmlNodeType::Text) {
        m_text = Value();
    }
    return Status::Node;
}

// False means the document ended normally; an error leaves through the exception with the message
// Read stored.
bool XmlReader::ReadOrThrow()
{
    switch (Read()) {
    case Status::Node: return true;
    case Status::End: return false;
    case Status::Error: break;
    }
    throw XmlError(m_error);
}

std::wstring XmlReader::LocalName() const { return W(xmlTextReaderConstLocalName(m_impl->reader)); }
std::wstring XmlReader::Prefix() const { return W(xmlTextReaderConstPrefix(m_impl->reader)); }
std::wstring XmlReader::NamespaceUri() const { return W(xmlTextReaderConstNamespaceUri(m_impl->reader)); }
std::wstring XmlReader::Value() const { return W(xmlTextReaderConstValue(m_impl->reader)); }
int XmlReader::Depth() const { return xmlTextReaderDepth(m_impl->reader); }
bool XmlReader::IsEmptyElement() const { return xmlTextReaderIsEmptyElement(m_impl->reader) == 1; }

// Nothing means the attribute is absent or the node is not an element; an attribute that is
// present but empty gives empty text.
std::optional<std::wstring> XmlReader::Attribute(std::wstring_view localName) const
{
    if (m_type != XmlNodeType::Element) return std::nullopt;
    xmlChar* v = xmlTextReaderGetAttribute(m_impl->reader, X(WideToUtf8(localName)));
    if (!v) return std::nullopt;
    std::wstring out = W(v);
    // Libxml2 returns an allocated copy that the caller must free, after the text has been
    // converted.
    xmlFree(v);
    return out;
}

std::optional<std::wstring> XmlReader::Attribute(std::wstring_view localName, std::wstring_view namespaceUri) const
{
    if (m_type != XmlNodeType::Element) return std::nullopt;
    xmlChar* v = xmlTextReaderGetAttributeNs(m_impl->reader, X(WideToUtf8(localName)), X(WideToUtf8(namespaceUri)));
    if (!v) return std::nullopt;
    std::wstring out = W(v);
    xmlFree(v);
    return out;
}

// Moving onto an attribute changes what LocalName and Value report but leaves m_type as it was;
// MoveToElement goes back to the element.
bool XmlReader::MoveToFirstAttribute() { return xmlTextReaderMoveToFirstAttribute(m_impl->reader) == 1; }
bool XmlReader::MoveToNextAttribute() { return xmlTextReaderMoveToNextAttribute(m_impl->reader) == 1; }

bool XmlReader::MoveToAttribute(std::wstring_view localName, std::wstring_view namespaceUri)
{
    const std::string name = WideToUtf8(localName);
    // Without a namespace the lookup goes by name alone, through the call that takes no namespace.
    if (namespaceUri.empty()) return xmlTextReaderMoveToAttribute(m_impl->reader, X(name)) == 1;
    return xmlTextReaderMoveToAttributeNs(m_impl->reader, X(name), X(WideToUtf8(namespaceUri))) == 1;
}

bool XmlReader::MoveToElement()
{
    const bool moved = xmlTextReaderMoveToElement(m_impl->reader) == 1;
    UpdateType();
    return moved;
}

// Reads on to the end tag at the element's own depth, so the caller's next Read gives what follows
// the element. Nested elements of the same name end at a greater depth and do not stop it.
void XmlReader::SkipElement()
{
    // An empty element such as <a/> has no end tag node; waiting for one would run past its
    // siblings.
    if (m_type != XmlNodeType::Element || IsEmptyElement()) return;
    const int depth = Depth();
    while (ReadOrThrow()) {
        if (m_type == XmlNodeType::EndElement && Depth() == depth) return;
    }
}

// Like the other Read...Attribute helpers, leaves field untouched when the attribute is absent, so
// a default set beforehand survives.
void ReadIntAttribute(const XmlReader& reader, std::wstring_view name, int32_t& field)
{
    if (auto v = reader.Attribute(name)) field = ParseInt(*v);
}

void ReadFloatAttribute(const XmlReader& reader, std::wstring_view name, float& field)
{
    if (auto v = reader.Attribute(name)) field = ParseFloat(*v);
}

void ReadDoubleAttribute(const XmlReader& reader, std::wstring_view name, double& field)
{
    if (auto v = reader.Attribute(name)) field = ParseDouble(*v);
}

void ReadBoolAttribute(const XmlReader& reader, std::wstring_view name, bool& field)
{
    // Exact comparison: "True" or "1" sets the field to false.
    if (auto v = reader.Attribute(name)) field = *v == L"true";
}

void ReadTextAttribute(const XmlReader& reader, std::wstring_view name, std::wstring& field)
{
    if (auto v = reader.Attribute(name)) field = *v;
}

struct XmlWriter::Impl {
    xmlBufferPtr buffer = nullptr;
    xmlTextWriterPtr writer = nullptr;
    bool finished = false;
    ~Impl()
    {
        // The writer goes first because freeing it can still flush output into the buffer.
        if (writer) xmlFreeTextWriter(writer);
        if (buffer) xmlBufferFree(buffer);
    }
    // Writer calls return a byte count or -1, so zero and positive results are both success.
    void Check(int rc)
    {
        if (rc < 0) throw XmlError("Error creating file writer.");
    }
};

// If a step throws, m_impl is already a complete member, so its destructor frees what was created
// so far.
XmlWriter::XmlWriter() : m_impl(std::make_unique<Impl>())
{
    InitLibxml();
    m_impl->buffer = xmlBufferCreate();
    if (!m_impl->buffer) throw XmlError("Error creating file writer.");
    m_impl->writer = xmlNewTextWriterMemory(m_impl->buffer, 0);
    if (!m_impl->writer) throw XmlError("Error creating file writer.");
    m_impl->Check(xmlTextWriterSetIndent(m_impl->writer, 1));
    m_impl->Check(xmlTextWriterSetIndentString(m_impl->writer, BAD_CAST "  "));
    m_impl->Check(xmlTextWriterStartDocument(m_impl->writer, nullptr, "UTF-8", nullptr));
}

XmlWriter::~XmlWriter() = default;

void XmlWriter::StartElement(std::wstring_view name)
{
    m_impl->Check(xmlTextWriterStartElement(m_impl->writer, X(WideToUtf8(name))));
}

void XmlWriter::StartRootWithSchemaNamespaces(std::wstring_view name)
{
    StartElement(name);
    // The declarations are written as plain attributes, so they must follow the start tag before
    // any content is written.
    m_impl->Check(xmlTextWriterWriteAttribute(m_impl->writer, BAD_CAST "xmlns:xsi", X(WideToUtf8(kXsiNamespace))));
    m_impl->Check(xmlTextWriterWriteAttribute(m_impl->writer, BAD_CAST "xmlns:xsd", X(WideToUtf8(kXsdNamespace))));
}

// Valid only while the element's start tag is still open; after content libxml2 returns an error,
// which Check throws. Values pass through XmlUtf8 but names do not, so a name must already be
// legal XML.
void XmlWriter::Attribute(std::wstring_view name, std::wstring_view value)
{
    m_impl->Check(xmlTextWriterWriteAttribute(m_impl->writer, X(WideToUtf8(name)), X(XmlUtf8(value))));
}

void XmlWriter::AttributeInt(std::wstring_view name, long long value) { Attribute(name, FormatInt(value)); }

void XmlWriter::AttributeDouble(std::wstring_view name, double value) { Attribute(name, FormatFixed(value)); }

void XmlWriter::XsiTypeAttribute(std::wstring_view type)
{
    // The root declares the prefix; the attribute is written with it and no new declaration.
    m_impl->Check(xmlTextWriterWriteAttribute(m_impl->writer, BAD_CAST "xsi:type", X(WideToUtf8(type))));
}

void XmlWriter::Text(std::wstring_view text)
{
    m_impl->Check(xmlTextWriterWriteString(m_impl->writer, X(XmlUtf8(text))));
}

void XmlWriter::ElementString(std::wstring_view name, std::wstring_view text)
{
    m_impl->Check(xmlTextWriterWriteElement(m_impl->writer, X(WideToUtf8(name)), X(XmlUtf8(text))));
}

void XmlWriter::EndElement() { m_impl->Check(xmlTextWriterEndElement(m_impl->writer)); }

// Ending the document closes elements still open. The finished flag makes later calls return the
// same bytes without ending it twice.
std::string XmlWriter::Finish()
{
    if (!m_impl->finished) {
        m_impl->Check(xmlTextWriterEndDocument(m_impl->writer));
        m_impl->Check(xmlTextWriterFlush(m_impl->writer));
        m_impl->finished = true;
    }
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(m_impl->buffer)),
                       static_cast<size_t>(xmlBufferLength(m_impl->buffer)));
}

void XmlWriter::SaveAtomically(const std::filesystem::path& path)
{
    // The document is completed before the file writer is made, so an XML error throws without the
    // file being involved.
    const std::string bytes = Finish();
    AtomicFileWriter file(path);
    file.Write(bytes);
    file.Commit();
}
