// Small helpers shared by the XML record readers and writers of core (internal header).
// Records read node by node and apply a value's text at its end tag; an empty element has no
// end tag, so it counts as the end of a value whose text is "".
#pragma once

#include <string_view>

#include "platform/Xml.h"

namespace xmlrecord {

// Exactly "true" reads as true; anything else (also "True") is false.
inline bool IsTrue(std::wstring_view text) { return text == L"true"; }

inline std::wstring_view BoolText(bool value) { return value ? L"true" : L"false"; }

// True on an end tag, or on an empty element (whose current text is "").
inline bool IsValueEnd(const XmlReader& reader)
{
    return reader.NodeType() == XmlNodeType::EndElement ||
           (reader.NodeType() == XmlNodeType::Element && reader.IsEmptyElement());
}

// Reads the next node; false at the end of the document or at an XML error, which end every
// record reader quietly with what was read so far.
inline bool Next(XmlReader& reader) { return reader.Read() == XmlReader::Status::Node; }

}  // namespace xmlrecord
