// A thin pull reader and writer over libxml2 for every XML file of the system.
// XmlReader reads node by node (like a text reader: node type, local name, prefix, value,
// attributes by name, empty-element test, back to the element). It never loads a DTD, never
// substitutes entities, never touches the network; a DOCTYPE node is an error. It keeps the
// current text: the last text node, cleared at every start tag, so <A></A> reads as "".
// XmlWriter writes UTF-8 with a declaration and indentation into memory; SaveAtomically
// replaces the target file. Text crosses as std::wstring. One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class XmlNodeType {
    None,
    Element,     // a start tag (or an empty element)
    EndElement,  // an end tag; empty elements have none
    Text,        // character data or CDATA
    Whitespace,  // white space between elements
    Other,       // comments, processing instructions, the declaration
};

inline constexpr std::wstring_view kXsiNamespace = L"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::wstring_view kXsdNamespace = L"http://www.w3.org/2001/XMLSchema";

class XmlReader {
public:
    enum class Status {
        Node,   // a node was read
        End,    // the end of the document
        Error,  // malformed XML or a DOCTYPE; ErrorText() tells
    };

    // Fails with XmlError("Unable to open file.") when the file cannot be read.
    static std::unique_ptr<XmlReader> FromFile(const std::filesystem::path& path);
    static std::unique_ptr<XmlReader> FromMemory(std::span<const uint8_t> bytes);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    Status Read();
    // Reads the next node and throws XmlError on malformed XML; false at the end.
    bool ReadOrThrow();

    XmlNodeType NodeType() const { return m_type; }
    std::wstring LocalName() const;
    std::wstring Prefix() const;
    std::wstring NamespaceUri() const;
    std::wstring Value() const;
    int Depth() const;
    bool IsEmptyElement() const;
    bool IsStart(std::wstring_view localName) const { return m_type == XmlNodeType::Element && LocalName() == localName; }
    bool IsEnd(std::wstring_view localName) const { return m_type == XmlNodeType::EndElement && LocalName() == localName; }

    // The last text read, cleared at every start tag.
    const std::wstring& CurrentText() const { return m_text; }

    // Attributes of the current element; the reader stays on the element.
    std::optional<std::wstring> Attribute(std::wstring_view localName) const;
    std::optional<std::wstring> Attribute(std::wstring_view localName, std::wstring_view namespaceUri) const;
    // The element's xsi:type, or empty.
    std::wstring XsiType() const { return Attribute(L"type", kXsiNamespace).value_or(L""); }

    // Attribute walking, as a text reader does it.
    bool MoveToFirstAttribute();
    bool MoveToNextAttribute();
    bool MoveToAttribute(std::wstring_view localName, std::wstring_view namespaceUri = {});
    bool MoveToElement();

    // Reads until the end tag that closes the current element (nothing for an empty element).
    void SkipElement();

    const std::string& ErrorText() const { return m_error; }

private:
    struct Impl;
    explicit XmlReader(std::unique_ptr<Impl> impl);
    void UpdateType();

    std::unique_ptr<Impl> m_impl;
    XmlNodeType m_type = XmlNodeType::None;
    std::wstring m_text;
    std::string m_error;
};

// Attribute readers of the records: each applies the attribute of the current element when it
// is present and keeps the field's default otherwise. Numbers go through the platform parsers
// (their conversion errors on bad text); exactly "true" reads as true, anything else as false.
void ReadIntAttribute(const XmlReader& reader, std::wstring_view name, int32_t& field);
void ReadFloatAttribute(const XmlReader& reader, std::wstring_view name, float& field);
void ReadDoubleAttribute(const XmlReader& reader, std::wstring_view name, double& field);
void ReadBoolAttribute(const XmlReader& reader, std::wstring_view name, bool& field);
void ReadTextAttribute(const XmlReader& reader, std::wstring_view name, std::wstring& field);

class XmlWriter {
public:
    XmlWriter();  // declaration written, indentation on
    ~XmlWriter();
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    void StartElement(std::wstring_view name);
    // The root of a document: declares the xsi and xsd prefixes.
    void StartRootWithSchemaNamespaces(std::wstring_view name);
    void Attribute(std::wstring_view name, std::wstring_view value);
    void AttributeBool(std::wstring_view name, bool value) { Attribute(name, std::wstring_view(value ? L"true" : L"false")); }
    void AttributeInt(std::wstring_view name, long long value);
    void AttributeDouble(std::wstring_view name, double value);  // six decimals
    void XsiTypeAttribute(std::wstring_view type);
    void Text(std::wstring_view text);
    void ElementString(std::wstring_view name, std::wstring_view text);
    void EndElement();

    // Closes every open element and returns the document's bytes.
    std::string Finish();
    // Finish, then replace the file through a temporary file in its folder.
    void SaveAtomically(const std::filesystem::path& path);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
