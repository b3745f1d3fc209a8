#include "model/DocumentFactory.h"

#include <stdexcept>

#include "platform/FindFiles.h"

void CDocumentKinds::RegisterExtension(const std::wstring& extension, DocumentFileReader read)
{
    if (extension.size() < 2 || extension[0] != L'.' || ToLower(extension) != extension || !read)
        throw std::logic_error("A document extension is a lower-case \".ext\" with a reader.");
    for (const auto& kind : m_extensions)
        if (kind.first == extension) throw std::logic_error("Document extension registered twice.");
    m_extensions.emplace_back(extension, std::move(read));
}

void CDocumentKinds::RegisterXmlType(const std::wstring& xsiType, DocumentXmlReader read)
{
    if (xsiType.empty() || !read) throw std::logic_error("A document type is a name with a reader.");
    if (!m_xmlTypes.emplace(xsiType, std::move(read)).second)
        throw std::logic_error("Document type registered twice.");
}

const DocumentFileReader* CDocumentKinds::FindByPath(const std::wstring& path) const
{
    const std::wstring lower = ToLower(path);
    for (const auto& [extension, read] : m_extensions)
        if (lower.size() >= extension.size() && lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0)
            return &read;
    return nullptr;
}

const DocumentXmlReader* CDocumentKinds::FindByXmlType(const std::wstring& xsiType) const
{
    const auto it = m_xmlTypes.find(xsiType);
    return it == m_xmlTypes.end() ? nullptr : &it->second;
}
